// The real gadget on Xvfb with openbox, with and without a compositing
// manager (xcompmgr): where one runs the panel is a 32-bit ARGB window whose
// gaps are transparent pixels, drawn as such by the compositor, with the
// shape of its painted parts as well, so that the window manager's frame
// follows it; without one it is shaped as before. Either way a click in a
// gap reaches the window behind the panel, and a move that only the window
// system made is not stored as the user's position.

#include "monitor/Placement.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QRegion>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(PositionMemory, OnlyTheProgramsOwnMovesAndTheUsersDragAreStored) {
  struct Case {
    const char* what;
    bool visible;
    bool byWindowSystem;
    bool userMoving;
    bool stored;
  };
  const Case cases[] = {
      {"the program moved the visible panel", true, false, false, true},
      {"the window system placed it elsewhere", true, true, false, false},
      {"the window system moves it while the user drags the grip", true, true, true, true},
      {"hidden, by the program", false, false, false, false},
      {"hidden, by the window system during a drag", false, true, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StoresPosition(c.visible, c.byWindowSystem, c.userMoving), c.stored) << c.what;
}

// Gap and control points of a first start: all zones closed, so below the
// tab row everything is see-through; the title button is painted.
constexpr int kGapX = 200;
constexpr int kGapY = 80;
constexpr int kTitleX = 60;
constexpr int kTitleY = 12;
// The BATTERY tab's middle: a click there only opens its zone.
constexpr int kTabX = 160;
constexpr int kTabY = 12;

struct XcbDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, XcbDeleter>;

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

bool SelectionOwned(xcb_connection_t* c, const char* name) {
  auto atom = Owned(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
  if (!atom) return false;
  auto owner = Owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  return owner && owner->owner != XCB_NONE;
}

int Depth(xcb_connection_t* c, xcb_window_t window) {
  auto geometry = Owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  return geometry ? geometry->depth : 0;
}

QRegion Shape(xcb_connection_t* c, xcb_window_t window, xcb_shape_kind_t kind) {
  auto reply = Owned(xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr));
  QRegion region;
  if (!reply) return region;
  const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
    region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
  }
  return region;
}

// One pixel as the server holds it: 0xAARRGGBB for a 32-bit window.
std::optional<std::uint32_t> Pixel(xcb_connection_t* c, xcb_drawable_t drawable, int x, int y) {
  auto image = Owned(
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, 1, 1, 0xFFFFFFFFu), nullptr));
  if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, xcb_get_image_data(image.get()), sizeof value);
  return value;
}

constexpr std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }
constexpr std::uint32_t Rgb(std::uint32_t pixel) { return pixel & 0x00FFFFFFu; }
constexpr std::uint32_t kColorKeyRgb = 0x000203FFu;  // RGB(2,3,255)

// A window the size of the screen below everything, as a desktop's is, that
// records the presses that reach it.
class ProbeWindow {
 public:
  ProbeWindow(xcb_connection_t* c, int width, int height) : m_c(c), m_window(xcb_generate_id(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, m_window);
    Lower();
  }
  // Below every other window: the window manager keeps its own above it, but
  // a window it does not manage stays where it was mapped until it moves.
  void Lower() {
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(m_c);
  }
  // Presses that reached it since the last call, at their root positions.
  std::vector<QPoint> Presses() {
    std::vector<QPoint> presses;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
      if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS) {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (press->event == m_window) presses.emplace_back(press->root_x, press->root_y);
      }
      std::free(event);
    }
    return presses;
  }

 private:
  xcb_connection_t* m_c;
  xcb_window_t m_window;
};

// A left click at a point of the screen, through the server's test extension.
void Click(const testsupport::XServer& x, int rootX, int rootY) {
  x.Run({"/usr/bin/xdotool", "mousemove", std::to_string(rootX), std::to_string(rootY)});
  x.Run({"/usr/bin/xdotool", "click", "1"});
}

TEST(Compositor, TranslucentWhereACompositingManagerRunsShapedWhereNot) {
  for (const bool compositor : {true, false}) {
    SCOPED_TRACE(compositor ? "xcompmgr" : "no compositing manager");
    testsupport::TempDir dir;  // outlives the gadget, which the server ends
    testsupport::XServer x(1280, 800, true);
    ASSERT_TRUE(x.Ready()) << x.Logs();
    int screen = 0;
    Connection c(xcb_connect(x.Display().c_str(), &screen));
    ASSERT_EQ(xcb_connection_has_error(c.get()), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    ProbeWindow behind(c.get(), 1280, 800);
    if (compositor) {
      x.Start({"/usr/bin/xcompmgr"}, {}, (dir / "xcompmgr.log").string());
      ASSERT_TRUE(testsupport::WaitFor([&] { return SelectionOwned(c.get(), "_NET_WM_CM_S0"); }, 10s))
          << testsupport::ReadFile(dir / "xcompmgr.log");
    }
    const std::filesystem::path exe = dir / "lumivex";
    std::filesystem::copy_file(LUMIVEX_BINARY, exe);
    x.Start({exe.string()},
            {"QT_QPA_PLATFORM=xcb", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-bus",
             "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-bus", "HOME=" + dir.Path().string()},
            (dir / "lumivex.log").string());
    int left = 0;
    int top = 0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return x.WindowPosition("lumivex", left, top); }, 20s))
        << testsupport::ReadFile(dir / "lumivex.log") << x.Logs();
    const xcb_window_t window = static_cast<xcb_window_t>(std::strtoul(
        x.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "^lumivex$"}).c_str(), nullptr, 10));
    ASSERT_NE(window, 0u);
    behind.Lower();

    const QRegion bounding = Shape(c.get(), window, XCB_SHAPE_SK_BOUNDING);
    const QRegion input = Shape(c.get(), window, XCB_SHAPE_SK_INPUT) & bounding;
    EXPECT_TRUE(input.contains(QPoint(kTitleX, kTitleY)));
    EXPECT_FALSE(input.contains(QPoint(kGapX, kGapY))) << "clicks in the gaps reach the desktop";
    // The window manager's frame follows the bounding shape alone.
    EXPECT_FALSE(bounding.contains(QPoint(kGapX, kGapY))) << "the shape cuts the gaps out";
    EXPECT_TRUE(bounding.contains(QPoint(kTitleX, kTitleY)));
    if (compositor) {
      EXPECT_EQ(Depth(c.get(), window), 32);
      // The panel's painting may take a moment after the map.
      std::optional<std::uint32_t> gap;
      std::optional<std::uint32_t> title;
      EXPECT_TRUE(testsupport::WaitFor(
          [&] {
            gap = Pixel(c.get(), window, kGapX, kGapY);
            title = Pixel(c.get(), window, kTitleX, kTitleY);
            return gap && title && Alpha(*title) == 0xFF;
          },
          5s));
      ASSERT_TRUE(gap && title);
      EXPECT_EQ(*gap, 0u) << std::hex << *gap << ": a gap is fully transparent";
      // What the compositor put on the screen: the gap shows the desktop
      // behind it, as far from the panel does; the title does not.
      std::optional<std::uint32_t> desktop;
      std::optional<std::uint32_t> shownGap;
      std::optional<std::uint32_t> shownTitle;
      EXPECT_TRUE(testsupport::WaitFor(
          [&] {
            desktop = Pixel(c.get(), root, 5, 5);
            shownGap = Pixel(c.get(), root, left + kGapX, top + kGapY);
            shownTitle = Pixel(c.get(), root, left + kTitleX, top + kTitleY);
            return desktop && shownGap && shownTitle && Rgb(*shownTitle) != Rgb(*desktop);
          },
          5s));
      ASSERT_TRUE(desktop && shownGap && shownTitle);
      EXPECT_EQ(Rgb(*shownGap), Rgb(*desktop));
      EXPECT_NE(Rgb(*shownGap), kColorKeyRgb);
    } else {
      EXPECT_NE(Depth(c.get(), window), 32);
    }

    // Through a gap to the window behind, whatever the window manager's frame
    // round the panel takes; a control is the panel's own.
    behind.Presses();
    Click(x, left + kGapX, top + kGapY);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !behind.Presses().empty(); }, 2s))
        << "a click in a gap stops at the panel";
    Click(x, left + kTabX, top + kTabY);
    EXPECT_FALSE(testsupport::WaitFor([&] { return !behind.Presses().empty(); }, 300ms))
        << "a click on a tab went through the panel";

    // A move the window system makes on its own (xdotool asks openbox, as a
    // compositor would place the panel) is not the user's position.
    x.Run({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const std::string before = testsupport::ReadFile(dir / "lumivex.ini");
    x.Run({"/usr/bin/xdotool", "windowmove", std::to_string(window), "100", "100"});
    EXPECT_TRUE(testsupport::WaitFor([&] { return x.WindowPosition("lumivex", left, top) && left == 100; }, 5s))
        << left << "," << top;
    x.Run({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    EXPECT_EQ(testsupport::ReadFile(dir / "lumivex.ini"), before);
  }
}

}  // namespace
