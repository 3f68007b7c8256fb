#pragma once
// Balloons as desktop notifications (org.freedesktop.Notifications on the
// session bus). One notification at a time: a new one replaces the one shown,
// and Close takes it away. Every call is asynchronous; without a
// notification server nothing is shown and nothing waits.

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  static constexpr char kAppName[] = "Lumivex";
  // The server's own time-out.
  static constexpr int kServerDefaultTimeout = -1;

  explicit DesktopNotifications(QObject* parent = nullptr);

  void Show(const QString& title, const QString& text, int timeoutMs = kServerDefaultTimeout);
  void Close();

  // The id the server gave the notification shown last; 0 when none is.
  std::uint32_t LastId() const { return m_lastId; }

 private:
  struct Request {
    bool close = false;
    QString title;
    QString text;
    int timeoutMs = kServerDefaultTimeout;
  };
  void Submit(Request request);
  void SendNext();
  void OnNotifyFinished(std::optional<std::uint32_t> id);

  // The latest request not yet sent; an older one it supersedes is dropped.
  std::optional<Request> m_pending;
  // A Notify whose id has not come back yet: what follows it must know that
  // id to replace or close its notification.
  bool m_notifyInFlight = false;
  std::uint32_t m_lastId = 0;
};

}  // namespace platform
