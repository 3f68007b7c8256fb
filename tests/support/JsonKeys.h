#pragma once
// The keys of a JSON object, to compare with the documented ones.

#include <QJsonObject>

#include <set>
#include <string>

namespace testsupport {

inline std::set<std::string> Keys(const QJsonObject& object) {
  std::set<std::string> keys;
  for (const QString& key : object.keys()) keys.insert(key.toStdString());
  return keys;
}

}  // namespace testsupport
