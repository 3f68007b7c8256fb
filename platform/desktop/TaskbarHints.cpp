/*
 * Writes window properties straight to the X server over Qt's own xcb connection. Both functions
 * look up the atoms they need, replace the properties on the native window and flush, so that the
 * requests leave before the window is shown.
 */
#include "platform/desktop/TaskbarHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  // The 0 has the server create a missing atom, so XCB_ATOM_NONE means the request failed. Waiting
  // for the reply costs a round trip.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

xcb_connection_t* X11Connection() {
  // Null without an application object, and on platforms other than X11.
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->connection();
}

}  // namespace

void KeepOffTaskbar(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t values[] = {InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               InternAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  if (state == XCB_ATOM_NONE || values[0] == XCB_ATOM_NONE || values[1] == XCB_ATOM_NONE) return;
  // winId() creates the native window, so it comes after the checks that may still give up.
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Replaces the whole list: states already in the property are lost.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2, values);
  xcb_flush(connection);
}

void ClearWindowTitle(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  // internalWinId() gives 0 instead of creating a window.
  if (connection == nullptr || window.internalWinId() == 0) return;
  const xcb_atom_t netName = InternAtom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
    // Zero elements leave the property present but empty.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, nullptr);
  }
  // Both atoms are predefined, so this works even when the lookups failed.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(connection);
}

}  // namespace platform
