/*
 * Opens a D-Bus connection on a detached thread, so that a slow bus does not hold up the caller.
 * The outcome is queued to the application object's thread, where OnConnectFinished either records
 * the connection's name and emits Connected, or drops the failed connection so that a later
 * Connect can try again.
 */
#include "platform/Bus.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

namespace platform {

Bus::Bus(QDBusConnection::BusType type) : m_type(type) {}

Bus& Bus::System() {
  static Bus bus(QDBusConnection::SystemBus);
  return bus;
}

Bus& Bus::Session() {
  static Bus bus(QDBusConnection::SessionBus);
  return bus;
}

void Bus::Connect() {
  if (m_connected || m_connecting || QCoreApplication::instance() == nullptr) return;
  m_connecting = true;
  // Qt keeps connections by name, so the attempt number gives each try a new one.
  const QString name = QStringLiteral("lumivex-%1-%2").arg(m_type == QDBusConnection::SystemBus ? "system" : "session").arg(++m_attempt);
  const QDBusConnection::BusType type = m_type;
  QPointer<Bus> self(this);
  std::thread([self, type, name] {
    const bool connected = QDBusConnection::connectToBus(type, name).isConnected();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, name, connected] {
      if (self) self->OnConnectFinished(name, connected);
    }, Qt::QueuedConnection);
  }).detach();
}

void Bus::OnConnectFinished(const QString& name, bool connected) {
  m_connecting = false;
  if (!connected) {
    QDBusConnection::disconnectFromBus(name);
    return;
  }
  m_name = name;
  m_connected = true;
  emit Connected();
}

}  // namespace platform
