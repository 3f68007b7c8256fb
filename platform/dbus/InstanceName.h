#pragma once
// The running gadget's own name on the session bus, one per set of files
// (platform/files/InstanceLock.h), with a Raise method that shows its panel.
// A second start that cannot reach the local channel (another network
// namespace, a sandbox) asks through the bus instead. Every bus call is
// asynchronous with a time limit, and the connection is made off the UI
// thread (Bus.h), so a frozen bus costs a wait, never a hang.

#include <QObject>
#include <QString>

#include <string>

namespace platform {

inline constexpr char kInstanceInterface[] = "org.lumivex.Lumivex";
inline constexpr char kInstancePath[] = "/org/lumivex/Lumivex";

// "org.lumivex.Lumivex.Files_<key>".
QString InstanceBusName(const std::string& key);

// The running gadget's side: claims the name, and claims it again whenever
// the session bus comes back.
class InstanceName : public QObject {
  Q_OBJECT

 public:
  explicit InstanceName(const std::string& key);

 signals:
  void RaiseRequested();

 private:
  void OnConnected();

  QString m_name;
};

// The second start's side: asks the gadget of the key to show its panel and
// reports once, within timeoutMs, whether it did.
class RaiseRequest : public QObject {
  Q_OBJECT

 public:
  RaiseRequest(const std::string& key, int timeoutMs);

 signals:
  void Finished(bool raised);

 private:
  void OnConnected();
  void Finish(bool raised);

  QString m_name;
  int m_timeoutMs;
  bool m_finished = false;
};

}  // namespace platform
