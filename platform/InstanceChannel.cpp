#include "platform/InstanceChannel.h"

#include "platform/Log.h"
#include "platform/UnixAddress.h"

#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>

namespace platform {
namespace {

constexpr char kAnswer[] = "ok\n";

using SteadyClock = std::chrono::steady_clock;

std::optional<UnixAddress> ChannelAddress(const std::string& key) {
  return MakeUnixAddress(InstanceChannelName(key), UnixNamespace::Abstract);
}

// The peer's credentials as the kernel took them at its connect or listen;
// nullopt when they cannot be had.
std::optional<ucred> PeerOf(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer;
}

bool SameUser(int fd) {
  const std::optional<ucred> peer = PeerOf(fd);
  return peer && peer->uid == ::getuid();
}

// Never negative, since poll() would take a negative timeout as waiting without end.
int RemainingMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The answer may arrive in pieces, so they are gathered until three bytes are there. Retries share
// one deadline and do not extend the wait.
bool ReceiveAnswer(int fd, SteadyClock::time_point deadline) {
  std::string received;
  while (received.size() < sizeof kAnswer - 1) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[8];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received.compare(0, sizeof kAnswer - 1, kAnswer) == 0;
}

}  // namespace

std::string InstanceChannelName(const std::string& key) { return "lumivex/" + std::to_string(::getuid()) + "/" + key; }

InstanceServer::InstanceServer() {
  m_pause.setSingleShot(true);
  connect(&m_pause, &QTimer::timeout, this, [this] {
    if (m_notifier) m_notifier->setEnabled(true);
  });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const std::string& key) {
  m_notifier.reset();
  m_pause.stop();
  m_listener.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const std::optional<UnixAddress> address = ChannelAddress(key);
  if (!m_listener.IsOpen() || !address || ::bind(m_listener.Get(), address->Get(), address->length) != 0 ||
      ::listen(m_listener.Get(), kBacklog) != 0) {
    m_listenError = !address ? ENAMETOOLONG : errno;
    m_listener.Close();
    return false;
  }
  m_listenError = 0;
  m_notifier = std::make_unique<QSocketNotifier>(m_listener.Get(), QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &InstanceServer::OnReadable);
  return true;
}

// More connections than a burst's are a flood: while the listener pauses,
// the queue stays full and the kernel refuses the rest at once (a start
// refused then asks through the bus), and the event loop goes on.
void InstanceServer::OnReadable() {
  for (int accepted = 0; accepted < kAcceptsPerBurst; ++accepted) {
    FileDescriptor peer(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.IsOpen()) return;
    if (!SameUser(peer.Get())) continue;
    LUMIVEX_LOG("instance", "raise asked through the local channel");
    emit RaiseRequested();
    // A full buffer on a fresh socket cannot happen; a peer that has gone
    // only loses its answer.
    [[maybe_unused]] const ssize_t sent = ::send(peer.Get(), kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
  }
  m_notifier->setEnabled(false);
  m_pause.start(kBurstPauseMs);
}

bool AskToRaise(const std::string& key, int timeoutMs, const ListenerCheck& isGadget) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const std::optional<UnixAddress> address = ChannelAddress(key);
  if (!fd.IsOpen() || !address) return false;
  // A local connect completes at once or fails at once (EAGAIN: a full
  // backlog, as good as no answer).
  if (::connect(fd.Get(), address->Get(), address->length) != 0) return false;
  // Whoever bound the name first is the listener; its "ok" counts only when
  // it is the gadget.
  const std::optional<ucred> listener = PeerOf(fd.Get());
  if (!listener || listener->uid != ::getuid() || !isGadget(listener->pid)) return false;
  return ReceiveAnswer(fd.Get(), deadline);
}

}  // namespace platform
