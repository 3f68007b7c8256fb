#pragma once
// The local channel through which a second start asks the running gadget to
// show its panel: a stream socket in the abstract namespace, named after the
// user and the instance key (platform/files/InstanceLock.h). An abstract
// name leaves no file behind and vanishes with the process, so a crash
// needs no clean-up. Any local user can connect to it; only connections of
// the gadget's own user count. Connecting is the whole request: the gadget
// answers "ok" once it has been told.

#include "platform/FileDescriptor.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

// The socket name, without the leading NUL of the abstract namespace.
std::string InstanceChannelName(const std::string& key);

class InstanceServer : public QObject {
  Q_OBJECT

 public:
  InstanceServer();
  ~InstanceServer() override;

  // Listens under the key; false when the name cannot be had.
  bool Listen(const std::string& key);

 signals:
  void RaiseRequested();

 private:
  void OnReadable();

  FileDescriptor m_listener;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

// Asks the gadget listening under the key; true when it answered within
// timeoutMs. Blocks the caller for at most that long: it is meant for a
// start that has no window yet.
bool AskToRaise(const std::string& key, int timeoutMs);

}  // namespace platform
