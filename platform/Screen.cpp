#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

class DesktopScreen final : public Screen {
 public:
  ScreenSize PrimarySize() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QRect g = screen->geometry();
    return {g.width(), g.height()};
  }
};

}  // namespace

template <>
Screen& DefaultService<Screen>() {
  static DesktopScreen screen;
  return screen;
}

}  // namespace platform
