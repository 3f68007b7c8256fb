#pragma once
// The primary screen's size in pixels, as the window placement needs it.

#include "platform/Service.h"

namespace platform {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual ScreenSize PrimarySize() const = 0;
};
template <> Screen& DefaultService<Screen>();

class FixedScreen final : public Screen {
 public:
  FixedScreen(int width, int height) : m_size{width, height} {}
  ScreenSize PrimarySize() const override { return m_size; }

 private:
  ScreenSize m_size;
};

}  // namespace platform
