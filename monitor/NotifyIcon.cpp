/*
 * Puts the program's icon into the notification area, keeps its picture, tips, menu and balloon up
 * to date, and turns clicks on it into actions on the window. Add has to come first: it records
 * the window and icon number that Data() puts into later requests, and installs this object as the
 * area's sink. Clicks, menu requests and commands come back through that sink and go on to the
 * window if it is a CLumivexDlg. Two single-shot timers work from the event loop: one repeats an
 * add that timed out, the other spaces out requests to raise the window.
 */
#include "monitor/NotifyIcon.h"

#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "resources/ResourceIds.h"

#include <utility>

using platform::NotificationArea;
using platform::NotifyMessage;
using platform::Service;

NotifyIconClick DecideNotifyIconClick(std::uint32_t callbackMessage, std::uint32_t mouseMessage, bool minimised,
                                      bool visible) {
  // Acts on the press of the left button; its release and the other buttons give None.
  if (callbackMessage != NotifyIcon::kCallbackMessage || mouseMessage != platform::WM_LBUTTONDOWN)
    return NotifyIconClick::None;
  // A minimised window may still count as visible, so both are tested: minimised = true with
  // visible = true gives PostRestore, as raising alone would not open it.
  return !minimised && visible ? NotifyIconClick::BringToFront : NotifyIconClick::PostRestore;
}

FrontRequest DecideFrontRequest(bool inFront, bool heldOff) {
  if (inFront) return FrontRequest::None;
  return heldOff ? FrontRequest::AfterHoldOff : FrontRequest::Now;
}

NotifyIcon::NotifyIcon() {
  m_retry.setSingleShot(true);
  QObject::connect(&m_retry, &QTimer::timeout, [this] { OnRetryTimer(); });
  m_frontHoldOff.setSingleShot(true);
  // Clicks held back share one flag and so end in one request. After a raise at 0 ms, clicks at 50
  // and 120 ms give a single further try at 200 ms, which checks afresh whether the window is in
  // front by then.
  QObject::connect(&m_frontHoldOff, &QTimer::timeout, [this] {
    if (std::exchange(m_frontWanted, false)) BringToFront();
  });
}

NotifyIcon::~NotifyIcon() {
  // The area must not keep a pointer to a destroyed sink. After Remove the flag is false and
  // nothing is left to do here.
  if (m_sinkInstalled) Service<NotificationArea>::Get().SetSink(nullptr);
}

platform::NotifyIconData NotifyIcon::Data() const {
  platform::NotifyIconData data;
  data.hWnd = Window;
  data.uID = IconId;
  return data;
}

platform::NotifyIconData NotifyIcon::AddData() const {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_MESSAGE | platform::NIF_ICON;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = m_icon;
  return data;
}

bool NotifyIcon::Add(QWidget* window, const QIcon& icon) {
  Window = window;
  IconId = kIconId;
  m_icon = icon;
  NotificationArea& area = Service<NotificationArea>::Get();
  // The sink goes in before the add and stays when the add fails, since a retry may still put up
  // an icon whose clicks need it.
  area.SetSink(this);
  m_sinkInstalled = true;
  if (area.NotifyIcon(NotifyMessage::Add, AddData())) return true;
  return RetryAfterTimeout();
}

// A tray that timed out may have added the icon all the same: it is asked to
// modify it, and otherwise asked to add it again a second later. The event
// loop runs on meanwhile.
bool NotifyIcon::RetryAfterTimeout() {
  NotificationArea& area = Service<NotificationArea>::Get();
  if (area.LastError() != platform::ERROR_TIMEOUT) return false;
  // AddData rather than Data, so that an icon that did get in ends up with the same callback
  // message and picture as one added normally.
  if (area.NotifyIcon(NotifyMessage::Modify, AddData())) return true;
  // OnRetryTimer comes back to this method when its add fails, so single shots form the chain of
  // retries. An add that fails with another error than a timeout ends it.
  m_retry.start(kAddRetryMilliseconds);
  return false;
}

void NotifyIcon::OnRetryTimer() {
  if (Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Add, AddData())) return;
  RetryAfterTimeout();
}

void NotifyIcon::SetTip(const QString& text) {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_TIP;
  data.szTip = text;
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::SetTipDescription(const QString& text) {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_TIP_DESCRIPTION;
  data.szTipDescription = text;
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::SetTipLine(const QString& text) {
  if (text == m_tipLine) return;
  m_tipLine = text;
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_TIP_LINE;
  data.szTipLine = text;
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::SetIcon(const QIcon& icon) {
  // Kept for AddData as well: an add repeated later then carries this picture, not the one first
  // given to Add.
  m_icon = icon;
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_ICON;
  data.hIcon = icon;
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::SetMenu(const platform::TrayMenu& menu) {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_MENU;
  data.menu = menu;
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::ShowBalloon(const QString& text, const QString& title, std::uint32_t infoFlags) {
  platform::NotifyIconData data = Data();
  data.uFlags = platform::NIF_INFO;
  data.szInfo = text;
  data.szInfoTitle = title;
  data.uTimeout = 0;
  data.dwInfoFlags = infoFlags;
  // Recorded whatever the tray answers, and also for an empty text.
  LastBalloonText = text;
  LastBalloonTime = platform::Now();
  Service<NotificationArea>::Get().NotifyIcon(NotifyMessage::Modify, data);
}

void NotifyIcon::Remove() {
  // Stopped first, as a pending retry would add the icon again after its deletion.
  m_retry.stop();
  NotificationArea& area = Service<NotificationArea>::Get();
  area.NotifyIcon(NotifyMessage::Delete, Data());
  if (m_sinkInstalled) area.SetSink(nullptr);
  m_sinkInstalled = false;
}

void NotifyIcon::OnNotifyIconMessage(std::uint32_t callbackMessage, std::uint32_t, std::uint32_t mouseMessage) {
  auto* window = qobject_cast<CLumivexDlg*>(Window);
  if (window == nullptr) return;
  switch (DecideNotifyIconClick(callbackMessage, mouseMessage, window->isMinimized(), window->isVisible())) {
    case NotifyIconClick::None: break;
    case NotifyIconClick::BringToFront: BringToFront(); break;
    case NotifyIconClick::PostRestore: PostRestore(); break;
  }
}

void NotifyIcon::OnNotifyIconContextMenu(std::uint32_t, int x, int y) {
  if (auto* window = qobject_cast<CLumivexDlg*>(Window)) window->OnTrayMenu(QPoint(x, y));
}

void NotifyIcon::OnNotifyIconCommand(std::uint32_t, int command) {
  if (auto* window = qobject_cast<CLumivexDlg*>(Window)) window->OnTrayCommand(command);
}

void NotifyIcon::BringToFront() {
  auto* window = qobject_cast<CLumivexDlg*>(Window);
  if (window == nullptr) return;
  // The icon's menu up is the program in front: a click on the icon meanwhile
  // is no user's, whose click the menu would have taken.
  const bool inFront = window->isActiveWindow() || window->TrayMenuUp();
  switch (DecideFrontRequest(inFront, m_frontHoldOff.isActive())) {
    case FrontRequest::None: break;
    case FrontRequest::AfterHoldOff: m_frontWanted = true; break;
    case FrontRequest::Now:
      window->raise();
      window->activateWindow();
      // The hold-off starts only with a real request; a click that finds the window in front does
      // not extend it.
      m_frontHoldOff.start(kFrontHoldOffMilliseconds);
      break;
  }
}

void NotifyIcon::PostRestore() {
  auto* window = qobject_cast<CLumivexDlg*>(Window);
  if (window == nullptr || m_restorePosted) return;
  m_restorePosted = true;
  // Queued, so the sink's callback returns before the window handles the restore. With the window
  // as context, Qt drops the call if the window is destroyed first.
  QMetaObject::invokeMethod(
      window,
      [this, window] {
        // Cleared before the command, so that a click arriving while the restore runs can post the
        // next one.
        m_restorePosted = false;
        window->OnCommand(ID_RESTORE);
      },
      Qt::QueuedConnection);
}
