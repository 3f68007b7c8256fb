/*
 * Finds out over X11 whether window translucency can be relied on, and limits the part of a window
 * that takes pointer input. ProbeCompositor collects the facts with blocking round trips to the X
 * server, and UseTranslucentPanel decides from them without asking again. Both the probe and
 * SetInputShape use Qt's own X connection; where there is none, the probe returns its default
 * facts and the shape call does nothing.
 */
#include "platform/desktop/Compositor.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// The extension XWayland announces, whatever compositor it serves.
constexpr char kXWaylandExtension[] = "XWAYLAND";

// Null without an application object or when Qt runs on a platform other than X11. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t* Connection() {
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->connection();
}

bool HasExtension(xcb_connection_t* connection, const char* name) {
  const xcb_query_extension_cookie_t cookie =
      xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
  const bool present = reply != nullptr && reply->present != 0;
  // xcb replies are allocated with malloc and owned by the caller; free accepts the null of a
  // failed request.
  std::free(reply);
  return present;
}

bool SelectionHasOwner(xcb_connection_t* connection, const std::string& name) {
  const xcb_intern_atom_cookie_t atomCookie =
      xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
  // Asked with only_if_exists: no atom means nobody ever took the selection.
  if (atom == nullptr || atom->atom == XCB_ATOM_NONE) {
    std::free(atom);
    return false;
  }
  const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(connection, atom->atom);
  std::free(atom);
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(connection, ownerCookie, nullptr);
  const bool owned = owner != nullptr && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

}  // namespace

// Under X11 either sign is enough: XWayland counts even when nobody owns the manager selection.
bool UseTranslucentPanel(const CompositorFacts& facts) {
  return facts.x11 && (facts.xwayland || facts.managerSelection);
}

// The dot is looked for after the last colon, so dots in a host name do not count: "a.b:0.1" gives
// 1. ":0", ":0." and ":0.1x" all give 0.
int ScreenOfDisplay(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return 0;
  const std::size_t dot = display.find('.', colon);
  if (dot == std::string_view::npos || dot + 1 >= display.size()) return 0;
  int screen = 0;
  for (const char c : display.substr(dot + 1)) {
    if (c < '0' || c > '9') return 0;
    screen = screen * 10 + (c - '0');
    // Checked after every digit, so a long number ends here before it can overflow the int.
    if (screen > 255) return 0;
  }
  return screen;
}

CompositorFacts ProbeCompositor() {
  CompositorFacts facts;
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return facts;
  facts.x11 = true;
  facts.xwayland = HasExtension(connection, kXWaylandExtension);
  const char* display = std::getenv("DISPLAY");
  const int screen = ScreenOfDisplay(display != nullptr ? display : "");
  // Each screen has its own selection: ":0.1" asks for _NET_WM_CM_S1, and an unset DISPLAY for
  // _NET_WM_CM_S0.
  facts.managerSelection = SelectionHasOwner(connection, "_NET_WM_CM_S" + std::to_string(screen));
  return facts;
}

void SetInputShape(QWidget& window, const QRegion& region) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  std::vector<xcb_rectangle_t> rectangles;
  for (const QRect& r : region) {
    rectangles.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                          static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
  }
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Replaces the former input shape and leaves the drawn shape alone. An empty region sends no
  // rectangles, after which pointer input passes through the whole window.
  xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                       static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
  // xcb only queues the request; without the flush it could sit in the buffer until something else
  // is sent.
  xcb_flush(connection);
}

}  // namespace platform
