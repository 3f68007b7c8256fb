#include "monitor/NotifyIcon.h"

#include "platform/Clock.h"

#include <thread>

using platform::NotificationArea;
using platform::NotifyMessage;
using platform::Service;

platform::NotifyIconData NotifyIcon::Data() const {
  platform::NotifyIconData data;
  data.hWnd = Window;
  data.uID = IconId;
  return data;
}

bool NotifyIcon::Add(QWidget* window, const QIcon& icon) {
  Window = window;
  IconId = kIconId;
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_MESSAGE | platform::NIF_ICON;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon;
  NotificationArea& area = Service<NotificationArea>::Get();
  if (area.NotifyIcon(NotifyMessage::Add, data)) return true;
  // A shell that timed out may have added the icon all the same; keep asking
  // once a second until it answers one way or the other.
  while (area.LastError() == platform::ERROR_TIMEOUT) {
    if (area.NotifyIcon(NotifyMessage::Modify, data)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    if (area.NotifyIcon(NotifyMessage::Add, data)) return true;
  }
  return false;
}

void NotifyIcon::SetTip(const QString& text) {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_TIP;
  data.szTip = text;
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::ShowBalloon(const QString& text, const QString& title) {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_INFO;
  data.szInfo = text;
  data.szInfoTitle = title;
  data.uTimeout = 0;
  data.dwInfoFlags = 0;
  LastBalloonText = text;
  LastBalloonTime = platform::Now();
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::Remove() {
  platform::NotifyIconData data = Data();
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Delete, data);
}
