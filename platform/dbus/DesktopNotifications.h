#pragma once
// Balloons as desktop notifications (org.freedesktop.Notifications on the
// session bus). One notification at a time: a new one replaces the one shown,
// and Close takes it away. Every call is asynchronous; without a
// notification server nothing is shown and nothing waits. Each one names the
// program's icon and desktop entry, so that servers show ours.

#include <QObject>
#include <QString>

class QDBusMessage;

#include <cstdint>
#include <optional>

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

  explicit DesktopNotifications(QObject* parent = nullptr);

  // The key of the one action a notification may offer.
  static constexpr char kActionKey[] = "lumivex-action";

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

 private slots:
  void OnActionInvoked(uint id, const QString& key, const QDBusMessage& message);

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
  void OnNotifyFinished(std::optional<std::uint32_t> id);

  // The latest request not yet sent; an older one it supersedes is dropped.
  std::optional<Request> m_pending;
  // A Notify whose id has not come back yet: what follows it must know that
  // id to replace or close its notification.
  bool m_notifyInFlight = false;
  std::uint32_t m_lastId = 0;
  // The unique name that answered the last Notify: only its signals count.
  QString m_server;
  bool m_subscribed = false;
};

}  // namespace platform
