#pragma once
// Window-manager hints beyond what Qt offers for a top-level window.

class QWidget;

namespace platform {

// Asks the window manager to keep the window off the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER). Call before the
// window is first shown; does nothing off X11. Makes the native window
// through winId(), which marks the widget native: for a window without a
// parent only (Qt makes every child of a marked window's parent native).
void KeepOffTaskbar(QWidget& window);

// Leaves the window's title empty (_NET_WM_NAME and WM_NAME of no text),
// where Qt would put the application's name in place of an empty one.
// Makes no native window: call once the window has one (QWidget::create)
// and before it is shown, and after every change of the title. Does
// nothing off X11 or before the native window exists.
void ClearWindowTitle(QWidget& window);

}  // namespace platform
