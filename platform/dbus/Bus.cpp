#include "platform/dbus/Bus.h"

#include "platform/Background.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QStringList>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// libdbus's built-in address of the system bus.
constexpr char kDefaultSystemAddress[] = "unix:path=/var/run/dbus/system_bus_socket";

// What the worker threads share with the rest of the process. Never
// destroyed: a worker may outlive everything else.
struct Workers {
  std::mutex mutex;
  bool closing = false;  // the attempts have ended, or the application object has gone
  int handingOver = 0;   // workers inside QtDBus's connect
  QCoreApplication* watched = nullptr;
};
Workers& Shared() {
  static Workers* workers = new Workers;
  return *workers;
}

void OnApplicationGone() {
  std::lock_guard lock(Shared().mutex);
  Shared().closing = true;
}

// A connect that QtDBus began and that still waits for a daemon which
// stopped answering after the handshake check would keep QtDBus's thread,
// and with it the process's exit, waiting for ever. Run after the
// application's own end, before QtDBus's teardown; the exit status is kept.
void EndWithoutWaitingForQtDbus(int status, void*) {
  bool stuck = false;
  {
    std::lock_guard lock(Shared().mutex);
    stuck = Shared().handingOver > 0;
  }
  if (!stuck) return;
  std::fflush(nullptr);
  std::_Exit(status);
}

// Once per application object: notice its end, and make sure QtDBus's
// manager exists before the exit guard is registered, so that the guard
// runs before the manager is torn down.
void WatchApplication() {
  QCoreApplication* app = QCoreApplication::instance();
  {
    std::lock_guard lock(Shared().mutex);
    if (Shared().watched == app) return;
    Shared().watched = app;
    Shared().closing = false;
  }
  qAddPostRoutine(OnApplicationGone);
  static const bool guarded = [] {
    const QDBusConnection none(QStringLiteral("lumivex-no-connection"));
    (void)none;
    return ::on_exit(EndWithoutWaitingForQtDbus, nullptr) == 0;
  }();
  (void)guarded;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Address values escape bytes as %XX; a '%' not followed by two hex digits
// stands for itself.
std::string Unescape(const QString& value) {
  const std::string bytes = value.toStdString();
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 && HexValue(bytes[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

BusEndpoint ParseEntry(const QString& entry) {
  BusEndpoint endpoint;
  endpoint.address = entry;
  const qsizetype colon = entry.indexOf(QLatin1Char(':'));
  if (colon <= 0 || entry.left(colon) != QLatin1String("unix")) return endpoint;
  for (const QString& pair : entry.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    const QString key = pair.left(equals);
    if (key == QLatin1String("path")) {
      endpoint.kind = BusEndpoint::Kind::Path;
      endpoint.socket = Unescape(pair.mid(equals + 1));
    } else if (key == QLatin1String("abstract")) {
      endpoint.kind = BusEndpoint::Kind::Abstract;
      endpoint.socket = Unescape(pair.mid(equals + 1));
    }
  }
  return endpoint;
}

// The bus's address as libdbus would find it; empty when libdbus would
// have to start a session bus itself (QtDBus is then left to do so).
QString AddressOf(QDBusConnection::BusType type) {
  if (type == QDBusConnection::SystemBus) {
    const char* set = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return QString::fromLocal8Bit(set != nullptr && *set != '\0' ? set : kDefaultSystemAddress);
  }
  if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set != nullptr && *set != '\0') {
    return QString::fromLocal8Bit(set);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    std::error_code error;
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    if (std::filesystem::is_socket(socket, error)) return QStringLiteral("unix:path=") + QString::fromStdString(socket);
  }
  return {};
}

int RemainingMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool ConnectSocket(int fd, const BusEndpoint& endpoint, SteadyClock::time_point deadline) {
  const std::optional<UnixAddress> address = SocketAddress(endpoint);
  if (!address) return false;
  for (;;) {
    if (::connect(fd, address->Get(), address->length) == 0) return true;
    // A full backlog: try again until the deadline.
    if (errno == EAGAIN && RemainingMs(deadline) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EINPROGRESS) return false;
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
}

bool SendAll(int fd, const std::string& bytes, SteadyClock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Any complete reply line (OK, REJECTED, ERROR) shows a daemon at work.
bool ReceiveLine(int fd, SteadyClock::time_point deadline) {
  std::string line;
  while (line.size() < 512) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    line.append(buffer, static_cast<std::size_t>(n));
    if (line.find("\r\n") != std::string::npos) return true;
  }
  return false;
}

std::string AuthExternal() {
  const std::string uid = std::to_string(::getuid());
  std::string hex;
  char digit[3];
  for (const char c : uid) {
    std::snprintf(digit, sizeof digit, "%02x", static_cast<unsigned char>(c));
    hex += digit;
  }
  return std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
}

// One attempt, off the UI thread: check the daemon, then let QtDBus connect.
std::optional<QDBusConnection> ConnectOnce(QDBusConnection::BusType type, const QString& name,
                                           const std::vector<BusEndpoint>& endpoints) {
  std::optional<QString> address;
  const bool byType = endpoints.empty();
  for (const BusEndpoint& e : endpoints) {
    if (e.kind == BusEndpoint::Kind::Unchecked || DaemonAnswers(e, Bus::kHandshakeTimeoutMs)) {
      address = e.address;
      break;
    }
  }
  if (!address && !byType) return std::nullopt;
  {
    std::lock_guard lock(Shared().mutex);
    if (Shared().closing) return std::nullopt;
    ++Shared().handingOver;
  }
  QDBusConnection made = byType ? QDBusConnection::connectToBus(type, name)
                                : QDBusConnection::connectToBus(*address, name);
  // The toolkit's accessibility bridge connects to the session bus as the
  // first text of a widget is set, on the UI thread, while the window is
  // still being made. Made here, where the daemon is known to answer, that
  // connection is already there when the bridge asks for it.
  if (made.isConnected() && type == QDBusConnection::SessionBus) QDBusConnection::sessionBus();
  {
    std::lock_guard lock(Shared().mutex);
    --Shared().handingOver;
  }
  if (made.isConnected()) return made;
  QDBusConnection::disconnectFromBus(name);
  return std::nullopt;
}

bool AttemptsStopped() {
  std::lock_guard lock(Shared().mutex);
  return Shared().closing;
}

}  // namespace

bool Bus::StopAttempts() {
  std::lock_guard lock(Shared().mutex);
  Shared().closing = true;
  return Shared().handingOver == 0;
}

std::vector<BusEndpoint> ParseBusAddress(const QString& addresses) {
  std::vector<BusEndpoint> endpoints;
  for (const QString& entry : addresses.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    endpoints.push_back(ParseEntry(entry));
  }
  return endpoints;
}

QString WithoutGuid(const QString& addresses) {
  QStringList entries;
  for (const QString& entry : addresses.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon < 0) {
      entries.push_back(entry);
      continue;
    }
    QStringList pairs;
    for (const QString& pair : entry.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (!pair.startsWith(QLatin1String("guid="))) pairs.push_back(pair);
    }
    entries.push_back(entry.left(colon + 1) + pairs.join(QLatin1Char(',')));
  }
  return entries.join(QLatin1Char(';'));
}

std::optional<UnixAddress> SocketAddress(const BusEndpoint& endpoint) {
  switch (endpoint.kind) {
    case BusEndpoint::Kind::Path: return MakeUnixAddress(endpoint.socket, UnixNamespace::Path);
    case BusEndpoint::Kind::Abstract: return MakeUnixAddress(endpoint.socket, UnixNamespace::Abstract);
    case BusEndpoint::Kind::Unchecked: break;
  }
  return std::nullopt;
}

bool DaemonAnswers(const BusEndpoint& endpoint, int timeoutMs) {
  if (endpoint.kind == BusEndpoint::Kind::Unchecked) return false;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool answers = ConnectSocket(fd, endpoint, deadline) && SendAll(fd, AuthExternal(), deadline) &&
                       ReceiveLine(fd, deadline);
  ::close(fd);
  return answers;
}

Bus::Bus(QDBusConnection::BusType type) : m_type(type) {
  m_retry.setSingleShot(true);
  connect(&m_retry, &QTimer::timeout, this, &Bus::Attempt);
}

// Never destroyed: an attempt abandoned at exit may still be under way.
Bus& Bus::System() {
  static Bus* bus = new Bus(QDBusConnection::SystemBus);
  return *bus;
}

Bus& Bus::Session() {
  static Bus* bus = new Bus(QDBusConnection::SessionBus);
  return *bus;
}

QDBusConnection Bus::Connection() const {
  // An empty name gives a connection that is not connected, without asking
  // QtDBus's manager.
  return m_connection ? *m_connection : QDBusConnection(QString());
}

void Bus::Connect() {
  if (m_connection || m_connecting || m_retry.isActive() || QCoreApplication::instance() == nullptr) return;
  Attempt();
}

void Bus::Attempt() {
  if (m_connection || m_connecting || QCoreApplication::instance() == nullptr) return;
  WatchApplication();
  m_connecting = true;
  const QString name =
      QStringLiteral("lumivex-%1-%2").arg(m_type == QDBusConnection::SystemBus ? "system" : "session").arg(++m_attempt);
  const QString address = m_withoutGuid ? WithoutGuid(AddressOf(m_type)) : AddressOf(m_type);
  LUMIVEX_LOG("bus", "%s: connecting to %s", qPrintable(name),
              address.isEmpty() ? "(libdbus's choice)" : qPrintable(address));
  // Abandoned at exit: a daemon that stopped answering after the check
  // holds the attempt inside QtDBus for ever.
  const Task attempt = RunInBackground(
      AtExit::Abandon(), this,
      [type = m_type, name, endpoints = ParseBusAddress(address)] { return ConnectOnce(type, name, endpoints); },
      [this, name](std::optional<QDBusConnection> connection) {
        if (!AttemptsStopped()) OnAttemptFinished(name, std::move(connection));
      });
  if (!attempt.Started()) {
    // No thread to be had (the process or user limit reached, as on a
    // loaded machine): the attempt fails as for a bus that is not there, and
    // is tried again later.
    LUMIVEX_LOG("bus", "%s: no thread to connect on", qPrintable(name));
    QMetaObject::invokeMethod(
        this, [this] { OnAttemptFinished(QString(), std::nullopt); }, Qt::QueuedConnection);
  }
}

void Bus::OnAttemptFinished(const QString& name, std::optional<QDBusConnection> connection) {
  m_connecting = false;
  m_unreachable = !connection.has_value();
  if (!connection) {
    // A daemon that answered the handshake but refused the connection may
    // be one started anew under another GUID.
    m_withoutGuid = true;
    LUMIVEX_LOG("bus", "%s bus not connected; next try in %d ms",
                m_type == QDBusConnection::SystemBus ? "system" : "session", m_retryMs);
    ScheduleRetry();
    emit Unreachable();
    return;
  }
  m_name = name;
  m_connection = connection;
  m_retryMs = kFirstRetryMs;
  m_connection->connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                        SLOT(OnBusLost()));
  // The bus may have gone between the connect and the subscription.
  if (!m_connection->isConnected()) {
    OnBusLost();
    return;
  }
  LUMIVEX_LOG("bus", "%s connected as %s", qPrintable(name), qPrintable(m_connection->baseService()));
  emit Connected();
}

void Bus::OnBusLost() {
  if (!m_connection) return;
  LUMIVEX_LOG("bus", "%s lost; connecting again", qPrintable(m_name));
  m_connection.reset();
  m_withoutGuid = true;
  QDBusConnection::disconnectFromBus(m_name);
  m_name.clear();
  m_retryMs = kFirstRetryMs;
  emit Disconnected();
  ScheduleRetry();
}

void Bus::ScheduleRetry() {
  m_retry.start(m_retryMs);
  m_retryMs = std::min(m_retryMs * 2, kLastRetryMs);
}

}  // namespace platform
