/*
 * Answers the size and geometry queries from Qt's current list of screens and stores nothing, so a
 * screen added or removed shows in the next call.
 */
#include "platform/desktop/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

class DesktopScreen final : public Screen {
 public:
  ScreenSize PrimarySize() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without any screen the size is 0 by 0, and Geometries() gives an empty list.
    if (screen == nullptr) return {};
    const QRect g = screen->geometry();
    return {g.width(), g.height()};
  }
  std::vector<QRect> Geometries() const override {
    std::vector<QRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) screens.push_back(primary->geometry());
    for (const QScreen* screen : QGuiApplication::screens()) {
      if (screen != primary) screens.push_back(screen->geometry());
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
