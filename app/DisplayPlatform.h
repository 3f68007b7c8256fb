#pragma once
// On a Wayland session the gadget runs through XWayland: Wayland lets no
// client place its own window or shape it against the desktop. The choice is
// made before the toolkit starts, and only when the user made none.

#include <string_view>

struct DisplayEnvironment {
  std::string_view waylandDisplay;  // WAYLAND_DISPLAY; empty when unset
  std::string_view display;         // DISPLAY
  std::string_view qpaPlatform;     // QT_QPA_PLATFORM
  bool platformArgument = false;    // -platform NAME on the command line
};

// True when QT_QPA_PLATFORM is to be set to "xcb".
bool ShouldUseXcb(const DisplayEnvironment& environment);
