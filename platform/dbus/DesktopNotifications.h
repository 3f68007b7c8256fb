#pragma once
// Balloons as desktop notifications (org.freedesktop.Notifications on the
// session bus). One notification at a time: a new one replaces the one shown,
// and Close takes it away. Every call is asynchronous; without a
// notification server nothing is shown and nothing waits. Each one names the
// program's icon and desktop entry, so that servers show ours.
//
// A server that announces body-markup among its capabilities reads the
// body as markup: the text is escaped for it, so that a name such as
// "Mouse <b>X</b>" shows as written. The capabilities are asked once, before
// the first balloon, and again after the server's name changes hands.
//
// A notification may offer one action (a button). The user's choice counts
// only for the notification shown last, and only as told by the server that
// showed it: anyone on the session bus may send the signal.

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QDBusMessage;

namespace platform {

class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  static constexpr char kAppName[] = "Lumivex";
  // The icon's name in the icon theme and the desktop entry's base name.
  static constexpr char kAppIcon[] = "lumivex";
  static constexpr char kDesktopEntry[] = "lumivex";
  // The urgency hint of the notification protocol.
  enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };
  // The server's own time-out.
  static constexpr int kServerDefaultTimeout = -1;

  // The key of the one action a notification may offer.
  static constexpr char kActionKey[] = "lumivex-action";

  explicit DesktopNotifications(QObject* parent = nullptr);

  // `action`, when not empty, labels a button of the notification, where
  // the server offers actions (a server without them leaves it out).
  void Show(const QString& title, const QString& text, int timeoutMs = kServerDefaultTimeout,
            Urgency urgency = Urgency::Normal, const QString& action = QString());
  void Close();

  // The id the server gave the notification shown last; 0 when none is.
  std::uint32_t LastId() const { return m_lastId; }

 signals:
  // The user chose the action of the notification shown last, as its server
  // (the owner of the name that showed it) tells.
  void ActionInvoked();

 private:
  struct Request {
    bool close = false;
    QString title;
    QString text;
    int timeoutMs = kServerDefaultTimeout;
    Urgency urgency = Urgency::Normal;
    QString action;
  };
  void Subscribe();
  void Submit(Request request);
  void SendNext();
  void OnConnected();
  void AskCapabilities();
  void OnNotifyFinished(unsigned server, std::optional<std::uint32_t> id);
  void ForgetServer();

 private slots:
  void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);
  void OnActionInvoked(uint id, const QString& key, const QDBusMessage& message);

 private:
  // The latest request not yet sent; an older one it supersedes is dropped.
  std::optional<Request> m_pending;
  // A Notify whose id has not come back yet: what follows it must know that
  // id to replace or close its notification.
  bool m_notifyInFlight = false;
  std::uint32_t m_lastId = 0;
  // Whether the server reads the body as markup; unknown until it has
  // answered (a failed answer counts as no).
  std::optional<bool> m_bodyMarkup;
  bool m_askingCapabilities = false;
  // Counts the servers seen: answers of an earlier one are not this one's.
  unsigned m_server = 0;
  bool m_watchingOwner = false;
  // The unique name that answered the last Notify: only its signals count.
  QString m_serverName;
  bool m_subscribed = false;
};

}  // namespace platform
