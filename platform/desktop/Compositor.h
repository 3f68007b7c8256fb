#pragma once
// Whether a compositing manager draws the panel, and the input shape for a
// translucent one.
//
// A compositing manager may draw a window's whole rectangle whatever its
// bounding shape says (the Wayland compositors behind XWayland do), so
// there the panel is a translucent ARGB window whose gaps are fully
// transparent pixels, still shaped (a window manager's frame follows the
// bounding shape only), with an input shape that keeps the gaps
// click-through where the server's shape is not what decides. Without one
// the X server itself honours the bounding shape, and the panel stays a
// shaped opaque window.

#include <QRegion>

#include <string_view>

class QWidget;

namespace platform {

struct CompositorFacts {
  bool x11 = false;               // the toolkit talks to an X server
  bool xwayland = false;          // ... which is XWayland
  bool managerSelection = false;  // _NET_WM_CM_S<screen> has an owner
};

// A translucent panel on XWayland always, on X11 while a compositing
// manager runs; never without an X server (offscreen, native Wayland).
bool UseTranslucentPanel(const CompositorFacts& facts);

// The screen number of an X display name (":0.1" is 1; none given is 0).
int ScreenOfDisplay(std::string_view display);

// Asks the X server the application is connected to, once, at start: two
// short round trips.
CompositorFacts ProbeCompositor();

// Limits where the window takes pointer input to the region, leaving its
// bounding shape alone. Without an X server, nothing.
void SetInputShape(QWidget& window, const QRegion& region);

}  // namespace platform
