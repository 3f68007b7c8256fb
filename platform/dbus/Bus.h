#pragma once
// Connections to the system and session message buses that never block the
// UI thread: the connection is made on a worker thread, and until it is
// there the adapters on top of it behave as if the peer were absent.
//
// QtDBus makes every connection on one thread of its own, and a bus daemon
// that accepts the socket but never answers (stopped, overloaded) keeps that
// thread, and with it every other connection of the process, waiting
// without a time limit. So before a connection is handed to QtDBus the
// worker first checks, with a time limit, that the daemon answers the
// authentication handshake. A bus that goes away is noticed (its
// connection reports Disconnected) and connected to again with a back-off.

#include "platform/UnixAddress.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The parts of a bus address that can be checked before connecting.
struct BusEndpoint {
  enum class Kind { Path, Abstract, Unchecked };
  Kind kind = Kind::Unchecked;
  std::string socket;  // file system path or abstract name (Path, Abstract)
  QString address;     // the address entry as QtDBus takes it
};

class Bus : public QObject {
  Q_OBJECT

 public:
  static Bus& System();
  static Bus& Session();

  // Starts connecting when not connected and not already trying or waiting
  // to try again; returns at once. Safe to call on every use.
  void Connect();
  bool IsConnected() const { return m_connection.has_value(); }
  // The latest attempt found no bus to connect to (tries again later).
  bool IsUnreachable() const { return m_unreachable && !m_connection; }
  // Only meaningful while IsConnected().
  QDBusConnection Connection() const;

  // Ends the connection attempts of the process: from now on none hands a
  // connection to QtDBus. False while one is still in QtDBus's hands: the
  // teardown of the toolkit and of the process's statics would race it, so
  // the caller then ends the process at once.
  static bool StopAttempts();

  // Limit of the handshake check of one attempt, and the waits between
  // failed attempts (doubling from the first to the last).
  static constexpr int kHandshakeTimeoutMs = 2000;
  static constexpr int kFirstRetryMs = 250;
  static constexpr int kLastRetryMs = 8000;

 signals:
  void Connected();
  void Disconnected();
  void Unreachable();

 private slots:
  void OnBusLost();

 private:
  explicit Bus(QDBusConnection::BusType type);
  void Attempt();
  void OnAttemptFinished(const QString& name, std::optional<QDBusConnection> connection);
  void ScheduleRetry();

  QDBusConnection::BusType m_type;
  QString m_name;
  std::optional<QDBusConnection> m_connection;
  bool m_connecting = false;
  bool m_unreachable = false;
  int m_attempt = 0;
  int m_retryMs = kFirstRetryMs;
  // The address's guid= names the daemon that was there; one that started
  // anew at the same address has another, which libdbus would refuse.
  bool m_withoutGuid = false;
  QTimer m_retry;
};

// The entries of a D-Bus address list ("unix:path=/a;unix:abstract=b"), in
// order, with %-escapes decoded.
std::vector<BusEndpoint> ParseBusAddress(const QString& addresses);
// The address list without the server GUID of any entry: an address that
// names the bus wherever its daemon has been started again.
QString WithoutGuid(const QString& addresses);
// The socket address of a Path or Abstract endpoint; none for another, or
// for a name that no socket address holds.
std::optional<UnixAddress> SocketAddress(const BusEndpoint& endpoint);
// True when a daemon listens at the socket and answers the authentication
// handshake within timeoutMs.
bool DaemonAnswers(const BusEndpoint& endpoint, int timeoutMs);

}  // namespace platform
