/*
 * Lets a second start of the program ask the running one, over the session bus, to come forward.
 * The running side exports an object with a Raise method and requests a bus name built from a key;
 * the asking side builds the same name from the same key and calls Raise there. Both wait for the
 * shared session Bus to connect, and the asking side reports one result.
 */
#include "platform/dbus/InstanceName.h"

#include "platform/Log.h"
#include "platform/dbus/Bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace platform {
namespace {

constexpr char kNamePrefix[] = "org.lumivex.Lumivex.Files_";
// RequestName flag: fail rather than wait in the queue for the name.
constexpr unsigned kDoNotQueue = 4;
constexpr int kCallTimeoutMs = 2000;

// The object behind the path: its one scriptable slot is the method.
class RaiseTarget : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.lumivex.Lumivex")

 public:
  explicit RaiseTarget(InstanceName* owner) : QObject(owner), m_owner(owner) {}

 public slots:
  Q_SCRIPTABLE void Raise() {
    LUMIVEX_LOG("instance", "raise asked on the session bus");
    // Queued, so the D-Bus call returns before anything reacts to the request, and the caller's
    // time limit isn't spent on that work.
    QMetaObject::invokeMethod(m_owner, &InstanceName::RaiseRequested, Qt::QueuedConnection);
  }

 private:
  InstanceName* m_owner;
};

}  // namespace

QString InstanceBusName(const std::string& key) {
  return QString::fromLatin1(kNamePrefix) + QString::fromStdString(key);
}

InstanceName::InstanceName(const std::string& key) : m_name(InstanceBusName(key)) {
  // Owned by this object as its child; OnConnected finds it again by type.
  new RaiseTarget(this);
  Bus& bus = Bus::Session();
  // Stays connected for good: after a lost bus, the new connection has neither the object nor the
  // name, and OnConnected sets up both again.
  connect(&bus, &Bus::Connected, this, &InstanceName::OnConnected);
  if (bus.IsConnected()) {
    OnConnected();
  } else {
    bus.Connect();
  }
}

void InstanceName::OnConnected() {
  QDBusConnection connection = Bus::Session().Connection();
  auto* target = findChild<RaiseTarget*>(QString(), Qt::FindDirectChildrenOnly);
  // Exported before the name is requested, so that whoever reaches the name finds the object
  // already there.
  connection.registerObject(QString::fromLatin1(kInstancePath), target, QDBusConnection::ExportScriptableSlots);
  QDBusMessage request =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
  request << m_name << kDoNotQueue;
  // The answer does not matter: without the name the gadget still runs, and
  // a second start still has the local channel.
  connection.asyncCall(request, kCallTimeoutMs);
}

RaiseRequest::RaiseRequest(const std::string& key, int timeoutMs)
    : m_name(InstanceBusName(key)), m_timeoutMs(timeoutMs) {
  // Started before connecting, so the limit covers the wait for the bus as well as the call.
  QTimer::singleShot(timeoutMs, this, [this] { Finish(false); });
  Bus& bus = Bus::Session();
  connect(&bus, &Bus::Connected, this, &RaiseRequest::OnConnected);
  connect(&bus, &Bus::Unreachable, this, [this] { Finish(false); });
  if (bus.IsConnected()) {
    OnConnected();
  } else {
    bus.Connect();
  }
}

void RaiseRequest::OnConnected() {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      m_name, QString::fromLatin1(kInstancePath), QString::fromLatin1(kInstanceInterface), QStringLiteral("Raise"));
  auto* watcher = new QDBusPendingCallWatcher(Bus::Session().Connection().asyncCall(call, m_timeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // An error reply, such as for a name without an owner, counts as not raised.
    Finish(!done->isError());
  });
}

void RaiseRequest::Finish(bool raised) {
  // Time-out, unreachable bus and reply can each end up here; the first decides.
  if (m_finished) return;
  m_finished = true;
  emit Finished(raised);
}

}  // namespace platform

#include "InstanceName.moc"
