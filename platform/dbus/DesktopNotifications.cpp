#include "platform/dbus/DesktopNotifications.h"

#include "platform/Log.h"
#include "platform/dbus/Bus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// A server that holds its name but does not answer delays the next balloon
// by this much at most; nothing waits for it meanwhile.
constexpr int kCallTimeoutMs = 3000;

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
  connect(&Bus::Session(), &Bus::Connected, this, &DesktopNotifications::SendNext);
  connect(&Bus::Session(), &Bus::Disconnected, this, [this] { m_subscribed = false; });
}

void DesktopNotifications::Show(const QString& title, const QString& text, int timeoutMs, Urgency urgency,
                                const QString& action) {
  Submit({false, title, text, timeoutMs, urgency, action});
}

void DesktopNotifications::Close() { Submit({true, {}, {}, kServerDefaultTimeout, Urgency::Normal, {}}); }

// Only a notification with an action listens for one.
void DesktopNotifications::Subscribe() {
  if (m_subscribed) return;
  m_subscribed = true;
  // No sender in the match: QtDBus would look its owner up with a call that
  // waits. The sender is checked on arrival instead.
  Bus::Session().Connection().connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                      QStringLiteral("ActionInvoked"), this,
                                      SLOT(OnActionInvoked(uint, QString, QDBusMessage)));
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& key, const QDBusMessage& message) {
  if (id == 0 || id != m_lastId || message.service() != m_server || key != QLatin1String(kActionKey)) return;
  LUMIVEX_LOG("notify", "action of notification %u chosen", id);
  emit ActionInvoked();
}

void DesktopNotifications::Submit(Request request) {
  m_pending = std::move(request);
  SendNext();
}

void DesktopNotifications::SendNext() {
  if (!m_pending || m_notifyInFlight) return;
  Bus& bus = Bus::Session();
  if (!bus.IsConnected()) {
    bus.Connect();
    return;
  }
  const Request request = std::move(*m_pending);
  m_pending.reset();
  QDBusConnection connection = bus.Connection();
  if (request.close) {
    if (m_lastId == 0) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << m_lastId;
    LUMIVEX_LOG("notify", "closing notification %u", m_lastId);
    m_lastId = 0;
    // Nothing depends on the answer; calls on one connection stay in order.
    connection.send(call);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QVariantMap hints{
      {QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry)},
      {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(request.urgency))},
  };
  QStringList actions;
  if (!request.action.isEmpty()) {
    actions << QString::fromLatin1(kActionKey) << request.action;
    Subscribe();
  }
  call << QString::fromLatin1(kAppName) << m_lastId << QString::fromLatin1(kAppIcon) << request.title << request.text
       << actions << hints << request.timeoutMs;
  m_notifyInFlight = true;
  LUMIVEX_LOG("notify", "\"%s\": %s (urgency %d, replacing %u)", qPrintable(request.title), qPrintable(request.text),
              static_cast<int>(request.urgency), m_lastId);
  auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    const QDBusPendingReply<std::uint32_t> reply = *finished;
    if (reply.isValid()) LUMIVEX_LOG("notify", "shown as %u", reply.value());
    else LUMIVEX_LOG("notify", "not shown: %s", qPrintable(reply.error().name()));
    if (reply.isValid()) m_server = reply.reply().service();
    OnNotifyFinished(reply.isValid() ? std::optional<std::uint32_t>(reply.value()) : std::nullopt);
  });
}

void DesktopNotifications::OnNotifyFinished(std::optional<std::uint32_t> id) {
  m_notifyInFlight = false;
  m_lastId = id.value_or(0);
  SendNext();
}

}  // namespace platform
