#pragma once
// Desktop notifications of their own, apart from the tray icon's one balloon:
// each slot holds at most one notification on the desktop and replaces or
// takes away only its own (a replaces_id of its own on
// org.freedesktop.Notifications), so that one kind of message never
// overwrites another. As the balloons: every call is asynchronous, nothing
// waits for the server and without one nothing shows.

#include "platform/Service.h"
#include "platform/dbus/DesktopNotifications.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The one button a notification may offer, where the server offers buttons:
// its label (none when empty), and what choosing it does, called on the UI
// thread while `context` lives. Only the slot's notification shown last
// offers it: one it replaced or took away is gone.
struct NotificationAction {
  QString label;
  QPointer<QObject> context;
  std::function<void()> chosen;
};

class NotificationSlots {
 public:
  virtual ~NotificationSlots() = default;
  // Shows the slot's notification, replacing what the slot showed before.
  virtual void Show(int slot, const QString& title, const QString& text, DesktopNotifications::Urgency urgency,
                    const NotificationAction& action) = 0;
  // Takes the slot's notification away, if it shows one.
  virtual void Close(int slot) = 0;
};
template <>
NotificationSlots& DefaultService<NotificationSlots>();

// Slots of their own over the session bus, as the default service's, with
// nothing shown yet.
std::unique_ptr<NotificationSlots> MakeBusNotificationSlots();

}  // namespace platform
