/*
 * Checks two decisions made from plain values, so no display is needed: whether the panel may be
 * translucent, and which screen a display name selects.
 */
#include "platform/desktop/Compositor.h"

#include <gtest/gtest.h>

namespace {

using platform::CompositorFacts;

TEST(Compositor, TranslucentOnXWaylandAlwaysAndOnX11WhileAManagerRuns) {
  struct Case {
    const char* what;
    // In order: an X server is there, it is XWayland, a compositing manager holds the selection.
    CompositorFacts facts;
    bool translucent;
  };
  const Case cases[] = {
      {"X11 without a compositing manager", {true, false, false}, false},
      {"X11 with a compositing manager", {true, false, true}, true},
      {"XWayland, even without the selection", {true, true, false}, true},
      {"XWayland with the selection", {true, true, true}, true},
      {"no X server (offscreen, native Wayland)", {false, false, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::UseTranslucentPanel(c.facts), c.translucent) << c.what;
}

// The screen is the number behind the dot that follows the display number. Dots and colons in a
// socket path or an IPv6 host do not count, and a missing, malformed or too large number gives 0.
TEST(Compositor, ScreenOfTheDisplayName) {
  struct Case {
    const char* display;
    int screen;
  };
  const Case cases[] = {
      {":0", 0},   {":0.1", 1},   {"localhost:10.2", 2}, {"unix:/tmp/.X11-unix/X0", 0}, {"", 0}, {":1.", 0},
      {":1.x", 0}, {":1.999", 0}, {"[::1]:0.3", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ScreenOfDisplay(c.display), c.screen) << c.display;
}

}  // namespace
