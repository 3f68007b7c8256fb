#pragma once
// A real X server for end-to-end tests: Xvfb on a display of its own, with or
// without the openbox window manager, and programs run against it (the
// gadget itself, xdotool for the pointer). Every child ends with this
// object, and gets SIGKILL when the test process dies.

#include "TestSupport.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class XServer {
 public:
  XServer(int width, int height, bool windowManager);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The server (and the window manager, when asked for) is up.
  bool Ready() const { return m_ready; }
  const std::string& Display() const { return m_display; }

  // Starts a program with DISPLAY set and `environment` (NAME=value) over
  // the inherited variables; its output goes to `log`. Ended with the server.
  pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& log);
  // Runs a program to its end; its standard output, empty when it failed.
  std::string Run(const std::vector<std::string>& argv) const;

  // Top-left corner on the screen of the visible window of that class (a
  // Qt program's is its executable's name); false when there is none.
  bool WindowPosition(const std::string& windowClass, int& x, int& y) const;
  // What the server and the window manager said, for failure messages.
  std::string Logs() const;
  // Left-button drag with xdotool, in small steps.
  void Drag(int fromX, int fromY, int toX, int toY) const;

 private:
  bool StartServer(int width, int height);

  TempDir m_dir;
  std::string m_display;
  bool m_ready = false;
  std::vector<pid_t> m_children;
};

// For a test that needs a real X server in its own process: true in the
// test's process, once the test has run again in a child on a private Xvfb
// (the xcb platform, `childMarker` set in its environment, and
// `environment` NAME=value) whose failure fails it; false in that child,
// where the test goes on. The child reports its failures on its own output.
bool RanOnXvfb(const char* childMarker, const std::vector<std::string>& environment = {});

// Polls `done` until it holds or `timeout` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace testsupport
