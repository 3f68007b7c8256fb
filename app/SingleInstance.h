#pragma once
// One gadget per set of files. The first start holds the folders of its
// files (platform/files/InstanceLock.h) and listens for later starts on a
// local channel and under its own session-bus name; a later start on the
// same files asks it to show its panel and ends, writing nothing.

#include "platform/InstanceChannel.h"
#include "platform/files/InstanceLock.h"

#include <QObject>

#include <memory>
#include <string>

namespace platform {
class InstanceName;
}

enum class InstanceStart {
  First,      // this process runs the gadget
  Raised,     // the running gadget showed its panel: end with status 0
  Unanswered  // the files are in use, but their gadget could not be reached
};

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The local channel answers at once when the gadget is there; the bus may
  // first need its connection, whose handshake check alone may take 2 s.
  static constexpr int kChannelTimeoutMs = 2000;
  static constexpr int kBusTimeoutMs = 5000;

  SingleInstance();
  ~SingleInstance() override;

  // Needs the application object (the bus). Locks the folders of these
  // files and, when that succeeds, listens; otherwise asks their gadget to
  // show its panel.
  InstanceStart Claim(const std::string& settingsPath, const std::string& stateDirectory);

 signals:
  void RaiseRequested();

 private:
  platform::FolderLocks m_locks;
  platform::InstanceServer m_server;
  std::unique_ptr<platform::InstanceName> m_name;
};
