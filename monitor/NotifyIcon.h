#pragma once
// The program's one icon in the notification area, and its balloons.

#include "platform/desktop/NotificationArea.h"

#include <QIcon>
#include <QString>
#include <QTimer>

#include <cstdint>

class QWidget;

// What a mouse notification of the icon does to the monitor window.
enum class NotifyIconClick { None, BringToFront, PostRestore };
NotifyIconClick DecideNotifyIconClick(std::uint32_t callbackMessage, std::uint32_t mouseMessage, bool minimised,
                                      bool visible);

// Whether to bring the window to the front for a click now, once the
// hold-off after the last time has run out, or not at all. Any program of
// the user can click the icon over the bus as often as it likes; the window
// manager is asked at most once per hold-off, and not while the window is
// in front already.
enum class FrontRequest { None, Now, AfterHoldOff };
FrontRequest DecideFrontRequest(bool inFront, bool heldOff);

class NotifyIcon final : public platform::NotifyIconSink {
 public:
  static constexpr std::uint32_t kIconId = 1;
  static constexpr std::uint32_t kCallbackMessage = 0x0600;
  static constexpr int kAddRetryMilliseconds = 1000;
  static constexpr int kFrontHoldOffMilliseconds = 200;

  QWidget* Window = nullptr;
  std::uint32_t IconId = 0;
  QString LastBalloonText;
  std::int64_t LastBalloonTime = 0;

  NotifyIcon();
  ~NotifyIcon() override;
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  // True when the icon was added at once. A tray that timed out is asked
  // again every second from the event loop until it answers.
  bool Add(QWidget* window, const QIcon& icon);
  void SetTip(const QString& text);
  // The tip's second part (the estimate), kept apart from the tip itself.
  void SetTipDescription(const QString& text);
  // The tip with the estimate in one line, for a tray that shows only the
  // title of a tooltip; sent only when it changed.
  void SetTipLine(const QString& text);
  // An empty text takes the balloon shown away. infoFlags NIIF_ERROR makes
  // it a critical notification.
  void ShowBalloon(const QString& text, const QString& title = QString(), std::uint32_t infoFlags = 0);
  // A new picture for the icon, as the tray icon showing the charge needs.
  void SetIcon(const QIcon& icon);
  // The icon's menu, for a panel that shows it itself.
  void SetMenu(const platform::TrayMenu& menu);
  void Remove();

  // The icon's callback: the window receives it through the tray's sink.
  void OnNotifyIconMessage(std::uint32_t callbackMessage, std::uint32_t iconId, std::uint32_t mouseMessage) override;
  // The window pops its title menu there.
  void OnNotifyIconContextMenu(std::uint32_t iconId, int x, int y) override;
  // The command goes to the window's one command router.
  void OnNotifyIconCommand(std::uint32_t iconId, int command) override;

 private:
  platform::NotifyIconData Data() const;
  platform::NotifyIconData AddData() const;
  bool RetryAfterTimeout();
  void OnRetryTimer();
  void BringToFront();
  void PostRestore();

  QIcon m_icon;
  QTimer m_retry;
  QTimer m_frontHoldOff;
  bool m_frontWanted = false;
  // A restore command is on its way: more clicks add nothing to the queue.
  bool m_restorePosted = false;
  bool m_sinkInstalled = false;
  QString m_tipLine;
};
