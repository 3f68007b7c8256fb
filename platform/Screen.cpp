/*
 * Answers from Qt's current screen list on every call and caches nothing, so a monitor plugged in
 * or removed shows up in the next answer.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

class DesktopScreen final : public Screen {
 public:
  ScreenSize PrimarySize() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the size is 0 by 0.
    if (screen == nullptr) return {};
    const QRect g = screen->geometry();
    return {g.width(), g.height()};
  }
  std::vector<gdi::Rect> Geometries() const override {
    std::vector<gdi::Rect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The primary goes first, and the loop below skips it so that it isn't listed twice.
    if (primary != nullptr) screens.push_back(gdi::Rect::FromQRect(primary->geometry()));
    for (const QScreen* screen : QGuiApplication::screens()) {
      if (screen != primary) screens.push_back(gdi::Rect::FromQRect(screen->geometry()));
    }
    return screens;
  }
};

}  // namespace

template <>
Screen& DefaultService<Screen>() {
  static DesktopScreen screen;
  return screen;
}

}  // namespace platform
