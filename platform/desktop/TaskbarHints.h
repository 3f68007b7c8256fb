#pragma once
// Window-manager hints beyond what Qt offers for a top-level window.

class QWidget;

namespace platform {

// Asks the window manager to keep the window off the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER). Call before the
// window is first shown; does nothing off X11.
void KeepOffTaskbar(QWidget& window);

}  // namespace platform
