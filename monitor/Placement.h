#pragma once
// Where the panel goes: at start, at the two set positions, and while it is
// dragged by hand; and the items of the title button's menu.

#include "gauges/Gdi.h"

#include <vector>

struct PanelOrigin {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const PanelOrigin&, const PanelOrigin&) = default;
};

// The stored origin where the panel's rectangle can be represented and at
// least one of its pixels lies on a screen; otherwise the panel centred on
// the primary screen (screens.front()). Without any screen, the stored
// origin where representable, else the origin of the desktop.
PanelOrigin PlaceAtStart(PanelOrigin stored, int width, int height, const std::vector<gdi::Rect>& screens);

// 4 pixels below the top of the primary screen, centred or 4 pixels from
// its right edge; divisions on signed integers, rounding toward zero.
PanelOrigin TopCentre(int screenWidth, int windowWidth);
PanelOrigin TopRight(int screenWidth, int windowWidth);

// Whether a move of the panel is the user's position to store: a move of
// the visible panel that the program made itself, or that the window system
// reports during the user's drag of the grip. A move that only the window
// system made (a compositor or window manager placing the panel elsewhere
// than asked) is its choice, not the user's.
bool StoresPosition(bool visible, bool byWindowSystem, bool userMoving);

// One item of a popup menu: a command, a submenu (id 0 with items) or a
// separator (id 0, no text).
struct MenuItem {
  int id = 0;
  const char* text = nullptr;  // UTF-8
  std::vector<MenuItem> submenu;
};

// The title button's menu, in its order.
std::vector<MenuItem> TitleMenu(bool canMove);

// Moving the panel with the pointer where the window manager does not do
// it: the panel keeps the offset of the press from its corner.
class PanelDrag {
 public:
  void Begin(int pointerX, int pointerY, PanelOrigin panel) {
    m_active = true;
    m_dx = pointerX - panel.x;
    m_dy = pointerY - panel.y;
  }
  bool Active() const { return m_active; }
  PanelOrigin Follow(int pointerX, int pointerY) const { return {pointerX - m_dx, pointerY - m_dy}; }
  void End() { m_active = false; }

 private:
  bool m_active = false;
  int m_dx = 0;
  int m_dy = 0;
};
