// A second start of the real gadget on the same files, on a real X server
// with openbox: it brings the first one's hidden panel back and ends with
// status 0, through the local channel or, from another network namespace
// (where the abstract socket is out of reach), through the session bus.

#include "platform/dbus/InstanceName.h"
#include "platform/files/InstanceLock.h"
#include "support/DbusRig.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr char kNoBus[] = "unix:path=/nonexistent/lumivex-test-bus";

// The exit status, once the process has ended within the time.
std::optional<int> ExitStatus(pid_t pid, std::chrono::milliseconds timeout) {
  int status = 0;
  pid_t ended = 0;
  testsupport::WaitFor([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) != 0; }, timeout);
  if (ended != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

int VisibleWindows(const testsupport::XServer& x) {
  std::istringstream ids(x.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "^lumivex$"}));
  int count = 0;
  for (std::string id; ids >> id;) ++count;
  return count;
}

TEST(SecondStart, BringsBackTheHiddenPanelAndEnds) {
  struct Case {
    const char* what;
    bool sessionBus;
    bool otherNetworkNamespace;
    int status;
    bool raised;
  };
  const Case cases[] = {
      {"local channel, no session bus", false, false, 0, true},
      {"session bus, from another network namespace", true, true, 0, true},
      {"neither reachable", false, true, 1, false},
  };
  std::optional<testsupport::DbusRig> rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sessionBus && !rig) rig.emplace();
    testsupport::TempDir dir;  // outlives the gadgets, which the server ends
    testsupport::XServer x(1280, 800, true);
    ASSERT_TRUE(x.Ready()) << x.Logs();
    const std::filesystem::path exe = dir / "lumivex";
    std::filesystem::copy_file(LUMIVEX_BINARY, exe);
    std::vector<std::string> env{"QT_QPA_PLATFORM=xcb", "HOME=" + dir.Path().string(),
                                 std::string("DBUS_SYSTEM_BUS_ADDRESS=") + kNoBus};
    if (!c.sessionBus) env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + kNoBus);
    const pid_t first = x.Start({exe.string()}, env, (dir / "first.log").string());
    int left = 0;
    int top = 0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return x.WindowPosition("lumivex", left, top); }, 20s))
        << testsupport::ReadFile(dir / "first.log") << x.Logs();
    if (c.sessionBus) {
      const std::string folder = dir.Path().string() + "/";
      const QString name =
          platform::InstanceBusName(platform::InstanceKey(platform::FoldersToLock(folder + "lumivex.ini", folder)));
      ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::DbusRig::SessionNameHasOwner(name); }, 10s))
          << name.toStdString();
    }
    // "_" hides the panel.
    x.Run({"/usr/bin/xdotool", "mousemove", std::to_string(left + 110), std::to_string(top + 12), "click", "1"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return VisibleWindows(x) == 0; }, 5s));
    const std::string settingsBefore = testsupport::ReadFile(dir / "lumivex.ini");

    std::vector<std::string> second{exe.string()};
    if (c.otherNetworkNamespace) second.insert(second.begin(), {"/usr/bin/unshare", "--net", "--"});
    const pid_t again = x.Start(second, env, (dir / "second.log").string());
    EXPECT_EQ(ExitStatus(again, 20s), c.status) << testsupport::ReadFile(dir / "second.log");
    if (c.raised) {
      EXPECT_TRUE(testsupport::WaitFor([&] { return VisibleWindows(x) == 1; }, 5s));
      EXPECT_EQ(testsupport::ReadFile(dir / "second.log"), "");
    } else {
      EXPECT_EQ(VisibleWindows(x), 0);
      // The hidden first gadget writes nothing either, so any change would
      // be the second start's.
      EXPECT_EQ(testsupport::ReadFile(dir / "lumivex.ini"), settingsBefore);
      EXPECT_NE(testsupport::ReadFile(dir / "second.log").find("already running"), std::string::npos)
          << testsupport::ReadFile(dir / "second.log");
    }
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first gadget runs on";
  }
}

// A session bus that accepts connections but never answers (a stopped
// daemon) costs the second start a bounded wait, not a hang. (The first
// gadget runs without a session bus: Qt's accessibility bridge would wait
// on a frozen one at start-up, which is not the second start's concern.)
TEST(SecondStart, AFrozenSessionBusIsAWaitNotAHang) {
  testsupport::TempDir dir;
  testsupport::XServer x(1280, 800, true);
  ASSERT_TRUE(x.Ready()) << x.Logs();
  const std::string bus = "unix:path=" + (dir / "session_bus").string();
  const pid_t daemon = x.Start(
      {"/usr/bin/dbus-daemon", "--config-file=" + std::string(LUMIVEX_TEST_SOURCE_DIR) + "/support/dbus/session.conf",
       "--address=" + bus, "--nofork", "--nopidfile"},
      {}, (dir / "bus.log").string());
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(dir / "session_bus"); }, 10s));
  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  const std::filesystem::path exe = dir / "lumivex";
  std::filesystem::copy_file(LUMIVEX_BINARY, exe);
  std::vector<std::string> env{"QT_QPA_PLATFORM=xcb", "HOME=" + dir.Path().string(),
                               std::string("DBUS_SYSTEM_BUS_ADDRESS=") + kNoBus,
                               std::string("DBUS_SESSION_BUS_ADDRESS=") + kNoBus};
  x.Start({exe.string()}, env, (dir / "first.log").string());
  int left = 0;
  int top = 0;
  ASSERT_TRUE(testsupport::WaitFor([&] { return x.WindowPosition("lumivex", left, top); }, 20s))
      << testsupport::ReadFile(dir / "first.log") << x.Logs();
  env.back() = "DBUS_SESSION_BUS_ADDRESS=" + bus;
  const pid_t again = x.Start({"/usr/bin/unshare", "--net", "--", exe.string()}, env, (dir / "second.log").string());
  EXPECT_EQ(ExitStatus(again, 30s), 1) << testsupport::ReadFile(dir / "second.log");
  EXPECT_EQ(VisibleWindows(x), 1);
  ::kill(daemon, SIGCONT);
}

}  // namespace
