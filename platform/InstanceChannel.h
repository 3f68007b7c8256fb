#pragma once
// The local channel through which a second start asks the running gadget to
// show its panel: a stream socket in the abstract namespace, named after the
// user and the instance key (platform/files/InstanceLock.h). An abstract
// name leaves no file behind and vanishes with the process, so a crash
// needs no clean-up. Connecting is the whole request: the gadget answers
// "ok" once it has been told.
//
// Abstract names have no owner and no permissions: any local process can
// connect, and any can bind the name first. So a connection counts only
// from the gadget's own user, and an answer only from a listener of that
// user that the asker has checked to be the gadget itself (the holder of
// the files' lock, platform/files/InstanceLock.h). Floods cost little: the
// queue of connections not yet accepted is short (a full one refuses at
// once, at the connecting side's cost), each is answered and closed as it
// is accepted, and a burst larger than any number of starts would make has
// the listener pause before it takes more.

#include "platform/FileDescriptor.h"

#include <QObject>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

// The socket name, without the leading NUL of the abstract namespace.
std::string InstanceChannelName(const std::string& key);

class InstanceServer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kBacklog = 8;
  // Taken in one go; with more still queued the listener pauses.
  static constexpr int kAcceptsPerBurst = 16;
  static constexpr int kBurstPauseMs = 50;

  InstanceServer();
  ~InstanceServer() override;

  // Listens under the key; false when the name cannot be had (another
  // process has bound it), with the error kept for ListenError().
  bool Listen(const std::string& key);
  int ListenError() const { return m_listenError; }

 signals:
  void RaiseRequested();

 private:
  void OnReadable();

  FileDescriptor m_listener;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QTimer m_pause;
  int m_listenError = 0;
};

// Whether the process listening under the key (its PID as the kernel gave
// it at connect) is the gadget.
using ListenerCheck = std::function<bool(pid_t)>;

// Asks the gadget listening under the key; true when a listener of this
// user that `isGadget` accepts answered within timeoutMs. Any other
// listener is not asked at all. Blocks the caller for at most timeoutMs: it
// is meant for a start that has no window yet.
bool AskToRaise(const std::string& key, int timeoutMs, const ListenerCheck& isGadget);

}  // namespace platform
