// A second start of the real gadget on the same files, on a real X server
// with openbox: it brings the first one's hidden panel back and ends with
// status 0, through the local channel or, from another network namespace
// (where the abstract socket is out of reach), through the session bus, and
// through the bus again when another process holds the socket's name.

#include "platform/InstanceChannel.h"
#include "platform/dbus/InstanceName.h"
#include "platform/files/InstanceLock.h"
#include "support/ChannelSquatter.h"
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
using testsupport::ChannelSquatter;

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

// The first gadget on an X server of its own, its panel hidden with "_".
struct HiddenPanel {
  testsupport::TempDir dir;  // outlives the gadgets, which the server ends
  testsupport::XServer x{1280, 800, true};
  std::filesystem::path exe = dir / "lumivex";
  std::vector<std::string> env;
  pid_t first = 0;
  std::string settingsBefore;

  std::string Key() const {
    const std::string folder = dir.Path().string() + "/";
    return platform::InstanceKey(platform::FoldersToLock(folder + "lumivex.ini", folder));
  }
  std::string Log(const char* name) const { return testsupport::ReadFile(dir / name); }
  pid_t StartSecond(bool otherNetworkNamespace) {
    std::vector<std::string> second{exe.string()};
    if (otherNetworkNamespace) second.insert(second.begin(), {"/usr/bin/unshare", "--net", "--"});
    return x.Start(second, env, (dir / "second.log").string());
  }
};

// Call through ASSERT_NO_FATAL_FAILURE.
void StartHidden(HiddenPanel& p, bool sessionBus) {
  ASSERT_TRUE(p.x.Ready()) << p.x.Logs();
  std::filesystem::copy_file(LUMIVEX_BINARY, p.exe);
  p.env = {"QT_QPA_PLATFORM=xcb", "HOME=" + p.dir.Path().string(), std::string("DBUS_SYSTEM_BUS_ADDRESS=") + kNoBus};
  if (!sessionBus) p.env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + kNoBus);
  p.first = p.x.Start({p.exe.string()}, p.env, (p.dir / "first.log").string());
  int left = 0;
  int top = 0;
  ASSERT_TRUE(testsupport::WaitFor([&] { return p.x.WindowPosition("lumivex", left, top); }, 20s))
      << p.Log("first.log") << p.x.Logs();
  if (sessionBus) {
    const QString name = platform::InstanceBusName(p.Key());
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::DbusRig::SessionNameHasOwner(name); }, 10s))
        << name.toStdString();
  }
  // "_" hides the panel.
  p.x.Run({"/usr/bin/xdotool", "mousemove", std::to_string(left + 110), std::to_string(top + 12), "click", "1"});
  ASSERT_TRUE(testsupport::WaitFor([&] { return VisibleWindows(p.x) == 0; }, 5s));
  p.settingsBefore = p.Log("lumivex.ini");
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
    HiddenPanel p;
    ASSERT_NO_FATAL_FAILURE(StartHidden(p, c.sessionBus));
    EXPECT_EQ(p.Log("first.log"), "");

    const pid_t again = p.StartSecond(c.otherNetworkNamespace);
    EXPECT_EQ(ExitStatus(again, 20s), c.status) << p.Log("second.log");
    if (c.raised) {
      EXPECT_TRUE(testsupport::WaitFor([&] { return VisibleWindows(p.x) == 1; }, 5s));
      EXPECT_EQ(p.Log("second.log"), "");
    } else {
      EXPECT_EQ(VisibleWindows(p.x), 0);
      // The hidden first gadget writes nothing either, so any change would
      // be the second start's.
      EXPECT_EQ(p.Log("lumivex.ini"), p.settingsBefore);
      EXPECT_NE(p.Log("second.log").find("already running"), std::string::npos) << p.Log("second.log");
    }
    EXPECT_EQ(::waitpid(p.first, nullptr, WNOHANG), 0) << "the first gadget runs on";
  }
}

// Any local process can bind the channel's name before the gadget starts
// and answer "ok" to every connection: another user's (as nobody here), or
// one of the user's own programs. The gadget says that it cannot listen;
// a second start connects to the squatter, does not believe it, and shows
// the panel through the session bus, ending with status 0 as ever.
TEST(SecondStart, ASquatterOfTheLocalChannelIsNotBelieved) {
  struct Case {
    const char* what;
    ChannelSquatter::User user;
  };
  const Case cases[] = {
      {"another user's", ChannelSquatter::User::Nobody},
      {"the user's own", ChannelSquatter::User::Same},
  };
  testsupport::DbusRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!ChannelSquatter::CanRunAs(c.user)) {
      ADD_FAILURE() << "needs root to run a process as another user";
      continue;
    }
    HiddenPanel p;
    ChannelSquatter squatter(platform::InstanceChannelName(p.Key()), c.user);
    ASSERT_TRUE(squatter.Ready()) << squatter.Log();
    ASSERT_NO_FATAL_FAILURE(StartHidden(p, true));
    EXPECT_NE(p.Log("first.log").find("cannot listen on the local channel @" + platform::InstanceChannelName(p.Key())),
              std::string::npos)
        << p.Log("first.log");

    const pid_t again = p.StartSecond(false);
    EXPECT_EQ(ExitStatus(again, 20s), 0) << p.Log("second.log");
    EXPECT_TRUE(testsupport::WaitFor([&] { return VisibleWindows(p.x) == 1; }, 5s)) << "the real panel is shown";
    EXPECT_EQ(p.Log("second.log"), "");
    EXPECT_TRUE(testsupport::WaitFor([&] { return squatter.Answered() >= 1; }, 2s))
        << "the second start did meet the squatter first";
    EXPECT_EQ(::waitpid(p.first, nullptr, WNOHANG), 0) << "the first gadget runs on";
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
