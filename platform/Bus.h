#pragma once
// Connections to the system and session message buses that never block the
// UI thread: the connection is made on a worker thread, and until it is
// there the adapters on top of it behave as if the peer were absent.

#include <QDBusConnection>
#include <QObject>

namespace platform {

class Bus : public QObject {
  Q_OBJECT

 public:
  static Bus& System();
  static Bus& Session();

  // Starts connecting when not connected and not already trying; returns at
  // once. Safe to call on every use.
  void Connect();
  bool IsConnected() const { return m_connected; }
  // Only meaningful while IsConnected().
  QDBusConnection Connection() const { return QDBusConnection(m_name); }

 signals:
  void Connected();
  void Disconnected();

 private:
  explicit Bus(QDBusConnection::BusType type);
  void OnConnectFinished(const QString& name, bool connected);

  QDBusConnection::BusType m_type;
  QString m_name;
  bool m_connected = false;
  bool m_connecting = false;
  int m_attempt = 0;
};

}  // namespace platform
