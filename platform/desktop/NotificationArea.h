#pragma once
// The desktop's notification area (tray), shaped after the shell call the
// notify icon is written against: add, modify and delete one icon by its
// owner and id, with the members named by flags. On this desktop the icon is
// a StatusNotifierItem or an XEmbed tray icon, and its balloons are desktop
// notifications; none of it waits for the desktop, so adding never times
// out: the icon shows whenever a tray is there.

#include "platform/Service.h"
#include "platform/desktop/DbusMenu.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>

class QWidget;

namespace platform {

enum : std::uint32_t {
  NIF_MESSAGE = 0x1,
  NIF_ICON = 0x2,
  NIF_TIP = 0x4,
  NIF_INFO = 0x10,
  // Our own: a second part of the tip (the StatusNotifierItem's tooltip
  // description, the second line of the XEmbed tooltip).
  NIF_TIP_DESCRIPTION = 0x1000,
  // Our own: the icon's menu, which the StatusNotifierItem exports for the
  // panel to show itself.
  NIF_MENU = 0x2000,
  // Our own: the tip and what matters of its second part in one line, the
  // StatusNotifierItem's tooltip title, since many hosts show only that.
  NIF_TIP_LINE = 0x4000,
};

// Balloon icons (dwInfoFlags); an error balloon is a critical notification.
enum : std::uint32_t {
  NIIF_NONE = 0x0,
  NIIF_INFO = 0x1,
  NIIF_WARNING = 0x2,
  NIIF_ERROR = 0x3,
};

enum class NotifyMessage { Add, Modify, Delete };

struct NotifyIconData {
  QWidget* hWnd = nullptr;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  QIcon hIcon;
  QString szTip;
  QString szTipDescription;
  QString szTipLine;
  QString szInfo;
  QString szInfoTitle;
  std::uint32_t uTimeout = 0;
  std::uint32_t dwInfoFlags = 0;
  TrayMenu menu;
};

// Receives the icon's mouse notifications, as the callback message would.
class NotifyIconSink {
 public:
  virtual ~NotifyIconSink() = default;
  virtual void OnNotifyIconMessage(std::uint32_t callbackMessage, std::uint32_t iconId, std::uint32_t mouseMessage) = 0;
  // The icon's menu is wanted at a point of the screen: a right click on
  // the icon, or a panel that shows no menu of its own.
  virtual void OnNotifyIconContextMenu(std::uint32_t iconId, int x, int y) = 0;
  // A command of the icon's menu, chosen in the panel's own copy of it.
  virtual void OnNotifyIconCommand(std::uint32_t iconId, int command) = 0;
};

class NotificationArea {
 public:
  virtual ~NotificationArea() = default;
  // Returns success; on failure LastError() tells why (ERROR_TIMEOUT 1460
  // when the shell did not answer in time).
  virtual bool NotifyIcon(NotifyMessage message, const NotifyIconData& data) = 0;
  virtual std::uint32_t LastError() const = 0;
  virtual void SetSink(NotifyIconSink* sink) = 0;
};
template <>
NotificationArea& DefaultService<NotificationArea>();

// A tray of the desktop of its own, as the default one is.
std::unique_ptr<NotificationArea> MakeDesktopNotificationArea();

inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_NOT_FOUND = 1168;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;

// Capacities of the record's texts in UTF-16 units, the terminator included.
inline constexpr int kTipCapacity = 64;
inline constexpr int kInfoTitleCapacity = 64;
inline constexpr int kInfoCapacity = 256;

// The text as a record of that capacity holds it: at most capacity - 1
// units, never ending in half of a surrogate pair.
QString FitToCapacity(const QString& text, int capacity);

}  // namespace platform
