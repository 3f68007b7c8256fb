// The monitor window on the display of the environment, over the monitor
// harness's fixtures, for the test that looks at the panel from the X
// server's side: once the panel is shown, then after each command that opens
// something over it, prints a line
//   <name>\t<answered 0|1>\t<native descendants in Qt>\t<child windows on the server>
// and "end" when done.

#include "PanelOpenings.h"
#include "support/MonitorHarness.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The children the server lists under the panel's window, asked on Qt's own
// connection so that every window Qt has asked for is counted.
int ServerChildren(const QWidget& panel) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || panel.internalWinId() == 0) return -1;
  xcb_connection_t* connection = x11->connection();
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection, xcb_query_tree(connection, static_cast<xcb_window_t>(panel.internalWinId())), nullptr);
  if (tree == nullptr) return -1;
  const int children = xcb_query_tree_children_length(tree);
  std::free(tree);
  return children;
}

void Report(const char* name, bool answered, const QWidget& panel) {
  std::printf("%s\t%d\t%d\t%d\n", name, answered ? 1 : 0, panelopenings::NativeDescendants(panel),
              ServerChildren(panel));
  std::fflush(stdout);
}

}  // namespace

int main() {
  testsupport::MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  QElapsedTimer clock;
  clock.start();
  while (!(window->windowHandle() != nullptr && window->windowHandle()->isExposed()) && clock.elapsed() < 5000) {
    panelopenings::RunEventsFor(10);
  }
  panelopenings::RunEventsFor(100);
  Report("shown", true, *window);
  for (const panelopenings::Opening& opening : panelopenings::kOpenings) {
    const bool answered = panelopenings::OpenAndAnswer(*window, opening);
    Report(opening.name, answered, *window);
  }
  std::printf("end\n");
  std::fflush(stdout);
  return 0;
}
