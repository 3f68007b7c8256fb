#pragma once
// Window-manager hints beyond what Qt offers for a top-level window.

class QWidget;

namespace platform {

// Asks the window manager to keep the window off the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER). Call before the
// window is first shown; does nothing off X11.
void KeepOffTaskbar(QWidget& window);

// Leaves the window's title empty (_NET_WM_NAME and WM_NAME of no text),
// where Qt would put the application's name in place of an empty one.
// Creates the native window; call before it is shown and after every
// change of the title. Does nothing off X11.
void ClearWindowTitle(QWidget& window);

}  // namespace platform
