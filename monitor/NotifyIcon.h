#pragma once
// The program's one icon in the notification area.

#include "platform/NotificationArea.h"

#include <QIcon>
#include <QString>

#include <cstdint>

class QWidget;

class NotifyIcon {
 public:
  static constexpr std::uint32_t kIconId = 1;
  static constexpr std::uint32_t kCallbackMessage = 0x0600;

  QWidget* Window = nullptr;
  std::uint32_t IconId = 0;
  QString LastBalloonText;
  std::int64_t LastBalloonTime = 0;

  bool Add(QWidget* window, const QIcon& icon);
  void SetTip(const QString& text);
  void ShowBalloon(const QString& text, const QString& title = QString());
  void Remove();

 private:
  platform::NotifyIconData Data() const;
};
