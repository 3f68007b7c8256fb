#pragma once
// Desktop notifications of their own, apart from the tray icon's one balloon:
// each slot holds at most one notification on the desktop and replaces or
// takes away only its own (a replaces_id of its own on
// org.freedesktop.Notifications), so that one kind of message never
// overwrites another. As the balloons: every call is asynchronous, nothing
// waits for the server and without one nothing shows.

#include "platform/Service.h"
#include "platform/dbus/DesktopNotifications.h"

#include <QString>

#include <memory>

namespace platform {

class NotificationSlots {
 public:
  virtual ~NotificationSlots() = default;
  // Shows the slot's notification, replacing what the slot showed before.
  virtual void Show(int slot, const QString& title, const QString& text, DesktopNotifications::Urgency urgency) = 0;
  // Takes the slot's notification away, if it shows one.
  virtual void Close(int slot) = 0;
};
template <>
NotificationSlots& DefaultService<NotificationSlots>();

// Slots of their own over the session bus, as the default service's, with
// nothing shown yet.
std::unique_ptr<NotificationSlots> MakeBusNotificationSlots();

}  // namespace platform
