/*
 * Brings up a private Xvfb, optionally with openbox, runs programs against it and ends them with
 * the object. The constructor must find a display first, because every later program gets its
 * DISPLAY from m_display. Start leaves a program running and records it in m_children for the
 * destructor, while Run waits for the end and hands back the output, on which the readiness checks
 * and WindowPosition rest. RanOnXvfb builds on the class to repeat the current test in a child
 * process on such a server.
 */
#include "XServer.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace testsupport {

using std::chrono::milliseconds;

bool RanOnXvfb(const char* childMarker, const std::vector<std::string>& environment) {
  // The marker is set only for the child, so this is where the second run turns off and goes on
  // with the test body instead of starting a further server.
  if (std::getenv(childMarker) != nullptr) return false;
  // Stays -1 when the server is not ready, or when fork or waitpid fails; WIFEXITED is false for
  // -1, so each of these fails the expectation below.
  int status = -1;
  XServer server(640, 480, false);
  if (server.Ready()) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> overrides = {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb",
                                          std::string(childMarker) + "=1"};
    overrides.insert(overrides.end(), environment.begin(), environment.end());
    std::vector<std::string> env = EnvironmentWith(overrides);
    // After the fork this link still names the test binary, and the filter narrows the child to
    // the one test.
    std::vector<std::string> args = {"/proc/self/exe", filter};
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (child <= 0 || ::waitpid(child, &status, 0) != child) status = -1;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << server.Logs();
  return true;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout. The
// deadline is not looked at while done runs, so a slow condition can overrun it.
bool WaitFor(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

XServer::XServer(int width, int height, bool windowManager) {
  if (!StartServer(width, height)) return;
  if (!windowManager) {
    m_ready = true;
    return;
  }
  // openbox keeps a cache in the home directory: ours is the temporary one.
  const std::string home = m_dir.Path().string();
  Start({"/usr/bin/openbox"}, {"HOME=" + home, "XDG_CACHE_HOME=" + home, "XDG_CONFIG_HOME=" + home},
        (m_dir / "openbox.log").string());
  // The root property names a window only once a window manager has announced itself; a running
  // openbox process alone is not enough.
  m_ready = WaitFor(
      [this] {
        return Run({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
      },
      milliseconds(10000));
}

// A display of our own, chosen by its lock file: a server that looks for a
// free display by trying them (-displayfd) takes no lock and, trying one in
// use, removes that server's socket. The high numbers stay clear of those.
bool XServer::StartServer(int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Numbers lie in 300 to 899, spread by process id so that parallel tests seldom meet. With pid
    // 1000 the first try is 300 + 31000 % 600 = 700, the next 707.
    const int number = 300 + (::getpid() * 31 + attempt * 7) % 600;
    const std::string n = std::to_string(number);
    if (std::filesystem::exists("/tmp/.X" + n + "-lock") || std::filesystem::exists("/tmp/.X11-unix/X" + n)) continue;
    // -noreset: the server would otherwise start over, refusing clients for
    // a moment, each time its last client leaves.
    const pid_t server = SpawnChild({"/usr/bin/Xvfb", ":" + n, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                                    EnvironmentWith({}), (m_dir / "xvfb.log").string());
    if (server == 0) return false;
    m_display = ":" + n;
    bool ended = false;
    // Any output will do here: xprop succeeds on a server without the property too, and Run gives
    // an empty string when it cannot connect.
    const bool answers = WaitFor(
        [&] {
          // Another server holds the display: this one gives up at once.
          ended = ::waitpid(server, nullptr, WNOHANG) != 0;
          return ended || !Run({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).empty();
        },
        milliseconds(10000));
    if (answers && !ended) {
      // The server goes in first: the destructor walks the list backwards and Logs takes entry 0
      // for its pid.
      m_children.push_back(server);
      return true;
    }
    // A server that ended was already reaped by the waitpid above, so its pid must not be used
    // again.
    if (!ended) EndChild(server);
  }
  m_display.clear();
  return false;
}

XServer::~XServer() {
  // The programs before the server they draw on.
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) EndChild(*it);
}

pid_t XServer::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const std::string& log) {
  std::vector<std::string> env = environment;
  env.push_back("DISPLAY=" + m_display);
  const pid_t pid = SpawnChild(argv, EnvironmentWith(env), log);
  m_children.push_back(pid);
  return pid;
}

std::string XServer::Run(const std::vector<std::string>& argv) const {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // Everything that allocates is built before the fork, leaving the child only system calls up to
  // execve.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = EnvironmentWith({"DISPLAY=" + m_display});
  std::vector<char*> a = Pointers(args);
  std::vector<char*> e = Pointers(env);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(fds[0]);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // Reading to the end comes before waitpid, since a child with more output than the pipe holds
  // would block and never exit. The end is seen only because the parent has closed its own write
  // end.
  std::string output;
  char buffer[256];
  ssize_t n = 0;
  while (pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  // Output already read is dropped when the program exits with anything but 0, so callers can take
  // empty as failure.
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return output;
}

bool XServer::WindowPosition(const std::string& windowClass, int& x, int& y) const {
  std::istringstream ids(Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "^" + windowClass + "$"}));
  std::string id;
  // When several windows match, the first id listed is used.
  if (!(ids >> id)) return false;
  const std::string geometry = Run({"/usr/bin/xdotool", "getwindowgeometry", id});
  const auto at = geometry.find("Position: ");
  return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y) == 2;
}

std::string XServer::Logs() const {
  // Without a display the "?" leads to a lock file that cannot be opened, which ReadFile turns
  // into empty text.
  const std::string n = m_display.empty() ? "?" : m_display.substr(1);
  return "== display " + m_display + " pid " + std::to_string(m_children.empty() ? 0 : m_children[0]) + " lock " +
         ReadFile("/tmp/.X" + n + "-lock") + " socket " +
         (std::filesystem::exists("/tmp/.X11-unix/X" + n) ? "yes" : "no") + "\n== xvfb\n" +
         ReadFile(m_dir / "xvfb.log") + "== openbox\n" + ReadFile(m_dir / "openbox.log");
}

void XServer::Drag(int fromX, int fromY, int toX, int toY) const {
  const auto pause = [] { std::this_thread::sleep_for(milliseconds(60)); };
  Run({"/usr/bin/xdotool", "mousemove", std::to_string(fromX), std::to_string(fromY)});
  pause();
  Run({"/usr/bin/xdotool", "mousedown", "1"});
  pause();
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing keeps the rounding from adding up, and the last step lands
    // exactly on the target: from 0 to 20 the stops are 2, 5, 7, 10, 12, 15, 17, 20.
    const int x = fromX + (toX - fromX) * i / kSteps;
    const int y = fromY + (toY - fromY) * i / kSteps;
    Run({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    pause();
  }
  Run({"/usr/bin/xdotool", "mouseup", "1"});
  pause();
}

}  // namespace testsupport
