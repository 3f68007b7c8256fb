#include "app/SingleInstance.h"

#include "platform/Log.h"
#include "platform/dbus/InstanceName.h"

#include <QEventLoop>

#include <cstdio>
#include <cstring>

namespace {

// Waits in a loop of its own: there is no window yet to keep responsive.
bool RaiseThroughBus(const std::string& key) {
  QEventLoop loop;
  bool raised = false;
  platform::RaiseRequest request(key, SingleInstance::kBusTimeoutMs);
  QObject::connect(&request, &platform::RaiseRequest::Finished, &loop, [&](bool answered) {
    raised = answered;
    loop.quit();
  });
  loop.exec();
  return raised;
}

}  // namespace

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

InstanceStart SingleInstance::Claim(const std::string& settingsPath, const std::string& stateDirectory) {
  const std::vector<std::string> folders = platform::FoldersToLock(settingsPath, stateDirectory);
  // Without files there is nothing to share, and no name to be found by.
  if (folders.empty()) return InstanceStart::First;
  const platform::LockOutcome outcome = m_locks.Acquire(folders);
  const std::string key = platform::InstanceKey(folders);
  if (outcome == platform::LockOutcome::TakenElsewhere) {
    LUMIVEX_LOG("instance", "another gadget holds the files: asking it to show its panel");
    // The gadget on these files is the process that holds their lock.
    const auto isGadget = [&folders](pid_t pid) { return platform::HoldsFolderLock(pid, folders); };
    if (platform::AskToRaise(key, kChannelTimeoutMs, isGadget) || RaiseThroughBus(key)) return InstanceStart::Raised;
    return InstanceStart::Unanswered;
  }
  connect(&m_server, &platform::InstanceServer::RaiseRequested, this, &SingleInstance::RaiseRequested);
  if (!m_server.Listen(key)) {
    // Another process holds the name (any local one can bind it): later
    // starts then have only the bus to ask through, which the user should
    // be able to find out.
    std::fprintf(stderr,
                 "lumivex: cannot listen on the local channel @%s (%s); later starts ask through the session bus\n",
                 platform::InstanceChannelName(key).c_str(), std::strerror(m_server.ListenError()));
  }
  m_name = std::make_unique<platform::InstanceName>(key);
  connect(m_name.get(), &platform::InstanceName::RaiseRequested, this, &SingleInstance::RaiseRequested);
  return InstanceStart::First;
}
