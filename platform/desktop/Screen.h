#pragma once
// The primary screen's size in pixels, as the window placement needs it,
// and where every screen lies on the desktop.

#include "platform/Service.h"

#include <QRect>

#include <utility>
#include <vector>

namespace platform {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual ScreenSize PrimarySize() const = 0;
  // Desktop rectangles of all screens, the primary first. By default the
  // primary alone, at the origin.
  virtual std::vector<QRect> Geometries() const {
    const ScreenSize s = PrimarySize();
    return {QRect(0, 0, s.width, s.height)};
  }
};
template <>
Screen& DefaultService<Screen>();

class FixedScreen final : public Screen {
 public:
  FixedScreen(int width, int height) : m_size{width, height}, m_screens{{0, 0, width, height}} {}
  // Several screens, the primary first.
  explicit FixedScreen(std::vector<QRect> screens)
      : m_size{screens.empty() ? 0 : screens.front().width(), screens.empty() ? 0 : screens.front().height()},
        m_screens(std::move(screens)) {}
  ScreenSize PrimarySize() const override { return m_size; }
  std::vector<QRect> Geometries() const override { return m_screens; }

 private:
  ScreenSize m_size;
  std::vector<QRect> m_screens;
};

}  // namespace platform
