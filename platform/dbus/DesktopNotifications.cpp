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
constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kBodyMarkup[] = "body-markup";

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
  connect(&Bus::Session(), &Bus::Connected, this, &DesktopNotifications::OnConnected);
  connect(&Bus::Session(), &Bus::Disconnected, this, [this] {
    // The match went with the connection; the next bus may have another
    // server.
    m_watchingOwner = false;
    m_subscribed = false;
    ForgetServer();
  });
}

void DesktopNotifications::OnConnected() {
  if (!m_watchingOwner) {
    // No sender in the match: naming the bus would make QtDBus look its
    // owner up with a call that waits. The sender is checked in the slot.
    m_watchingOwner = Bus::Session().Connection().connect(
        QString(), QString::fromLatin1(kBusPath), QString::fromLatin1(kBusService), QStringLiteral("NameOwnerChanged"),
        {QString::fromLatin1(kService)}, QString(), this,
        SLOT(OnNameOwnerChanged(QString, QString, QString, QDBusMessage)));
  }
  SendNext();
}

void DesktopNotifications::OnNameOwnerChanged(const QString& name, const QString&, const QString&,
                                              const QDBusMessage& message) {
  if (name != QLatin1String(kService) || message.service() != QLatin1String(kBusService)) return;
  ForgetServer();
  SendNext();
}

// Another server (or none): its capabilities are asked anew, and the id of
// the old one's notification names nothing there.
void DesktopNotifications::ForgetServer() {
  ++m_server;
  m_bodyMarkup.reset();
  m_askingCapabilities = false;
  m_notifyInFlight = false;
  m_lastId = 0;
  m_serverName.clear();
}

void DesktopNotifications::AskCapabilities() {
  if (m_askingCapabilities) return;
  m_askingCapabilities = true;
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(Bus::Session().Connection().asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, server = m_server](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (server != m_server) return;
            const QDBusPendingReply<QStringList> reply = *finished;
            m_askingCapabilities = false;
            m_bodyMarkup = reply.isValid() && reply.value().contains(QLatin1String(kBodyMarkup));
            SendNext();
          });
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
  if (id == 0 || id != m_lastId || message.service() != m_serverName || key != QLatin1String(kActionKey)) return;
  LUMIVEX_LOG("notify", "action of notification %u chosen", id);
  emit ActionInvoked();
}

void DesktopNotifications::Submit(Request request) {
  // A newer request overwrites one still waiting: Show A, Show B, then Close during a Notify
  // leaves only the Close.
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
  if (!m_pending->close && !m_bodyMarkup) {
    AskCapabilities();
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
  // The title is plain text in every server; only the body may be markup.
  const QString body = *m_bodyMarkup ? request.text.toHtmlEscaped() : request.text;
  call << QString::fromLatin1(kAppName) << m_lastId << QString::fromLatin1(kAppIcon) << request.title << body << actions
       << hints << request.timeoutMs;
  m_notifyInFlight = true;
  LUMIVEX_LOG("notify", "\"%s\": %s (urgency %d, replacing %u)", qPrintable(request.title), qPrintable(request.text),
              static_cast<int>(request.urgency), m_lastId);
  auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, server = m_server](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<std::uint32_t> reply = *finished;
            if (reply.isValid()) LUMIVEX_LOG("notify", "shown as %u", reply.value());
            else LUMIVEX_LOG("notify", "not shown: %s", qPrintable(reply.error().name()));
            if (reply.isValid() && server == m_server) m_serverName = reply.reply().service();
            OnNotifyFinished(server, reply.isValid() ? std::optional<std::uint32_t>(reply.value()) : std::nullopt);
          });
}

void DesktopNotifications::OnNotifyFinished(unsigned server, std::optional<std::uint32_t> id) {
  // The answer of a server that has gone since: what waits goes to the new
  // one, which has its own ids.
  if (server != m_server) return;
  m_notifyInFlight = false;
  m_lastId = id.value_or(0);
  SendNext();
}

}  // namespace platform
