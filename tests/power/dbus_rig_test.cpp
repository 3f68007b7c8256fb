// The private D-Bus rig itself: what it starts answers, and nothing it
// started outlives it.

#include "support/DbusRig.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using testsupport::DbusRig;
using testsupport::MockCall;
using testsupport::MockPeer;

bool Running(pid_t pid) { return ::kill(pid, 0) == 0; }

QDBusMessage CallOn(QDBusConnection bus, const char* service, const char* path, const char* interface,
                    const char* method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  call.setArguments(args);
  return bus.call(call, QDBus::Block, 2000);
}

TEST(DbusRig, EndsEveryProcessItStarted) {
  std::vector<pid_t> pids;
  {
    DbusRig rig;
    ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
    ASSERT_TRUE(rig.StartLogind()) << rig.Logs();
    ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
    ASSERT_TRUE(rig.PausePowerProfiles());  // must end even while stopped
    pids = rig.Pids();
    ASSERT_EQ(pids.size(), 4u);
    for (pid_t pid : pids) EXPECT_TRUE(Running(pid)) << pid;
  }
  for (pid_t pid : pids) EXPECT_FALSE(Running(pid)) << pid;
}

// The death-test child runs the test body again in a fresh process. It keeps
// its files, and the PIDs it started, in a directory named after its parent,
// which the parent removes: a killed child cannot.
std::filesystem::path CrashDirOf(pid_t testProcess) {
  return std::filesystem::temp_directory_path() / ("lumivex-rig-crash-" + std::to_string(testProcess));
}

// Reaps a child that this process has adopted; false if it does not end.
bool EndsKilled(pid_t pid) {
  // SIGKILL from the kernel is immediate; the bound only keeps a regression
  // from hanging the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return reaped == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(DbusRig, ChildrenDieWithACrashedTestProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Orphans come to us, so that we can see them end and reap them.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::filesystem::path crashDir = CrashDirOf(::getpid());
  EXPECT_EXIT(
      {
        const std::filesystem::path dir = CrashDirOf(::getppid());
        std::filesystem::create_directories(dir);
        ::setenv("TMPDIR", dir.c_str(), 1);
        DbusRig rig;
        if (rig.StartPowerProfiles()) {
          std::ofstream out(dir / "pids");
          for (pid_t pid : rig.Pids()) out << pid << '\n';
          for (pid_t pid : DbusRig::BusPids()) out << pid << '\n';
        }
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  std::vector<pid_t> pids;
  {
    std::ifstream in(crashDir / "pids");
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  }
  std::error_code ignored;
  std::filesystem::remove_all(crashDir, ignored);
  ASSERT_EQ(pids.size(), 4u) << "polkit, the daemon and the two buses";
  for (pid_t pid : pids) EXPECT_TRUE(EndsKilled(pid)) << pid;
}

// A test that ends its process before its rig goes, as a failed check in a
// death-test child does with std::exit, leaves no folder behind: neither
// the rig's (with the logs and the daemon's folder owned by nobody), nor
// the buses', nor its own.
TEST(DbusRig, AProcessEndedEarlyLeavesNoFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path exitDir =
      std::filesystem::temp_directory_path() / ("lumivex-rig-exit-" + std::to_string(::getpid()));
  EXPECT_EXIT(
      {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("lumivex-rig-exit-" + std::to_string(::getppid()));
        std::filesystem::create_directories(dir);
        ::setenv("TMPDIR", dir.c_str(), 1);
        testsupport::TempDir own;
        testsupport::WriteFile(own / "note", "kept until exit");
        DbusRig rig;
        std::exit(rig.StartPowerProfiles() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<std::string> left;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(exitDir, error)) {
    // Qt's own fallback runtime folder is not the suite's.
    const std::string name = entry.path().filename().string();
    if (name.starts_with("lumivex-test-")) left.push_back(name);
  }
  std::filesystem::remove_all(exitDir, error);
  EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << (left.empty() ? "" : left.front());
}

TEST(DbusRig, PointsTheProcessBusesAtItsOwn) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartPolkit()) << rig.Logs();
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  const QDBusMessage system = CallOn(QDBusConnection::systemBus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner", {"org.freedesktop.PolicyKit1"});
  const QDBusMessage session = CallOn(QDBusConnection::sessionBus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner", {"org.freedesktop.Notifications"});
  EXPECT_TRUE(system.arguments().value(0).toBool()) << system.errorMessage().toStdString();
  EXPECT_TRUE(session.arguments().value(0).toBool()) << session.errorMessage().toStdString();
}

TEST(DbusRig, RecordsTheCallsOfItsMockPeers) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartLogind()) << rig.Logs();
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();

  CallOn(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager", "Suspend", {false});
  const QVariantList notify{QStringLiteral("lumivex"),
                            0u,
                            QString(),
                            QStringLiteral("電源"),
                            QStringLiteral("50%"),
                            QStringList(),
                            QVariantMap(),
                            -1};
  CallOn(QDBusConnection::sessionBus(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
         "org.freedesktop.Notifications", "Notify", notify);

  const std::vector<MockCall> logind = rig.Calls(MockPeer::Logind);
  ASSERT_EQ(logind.size(), 1u);
  EXPECT_EQ(logind[0].method, "Suspend");
  EXPECT_EQ(logind[0].args, QVariantList{false});

  const std::vector<MockCall> notifications = rig.Calls(MockPeer::Notifications);
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].method, "Notify");
  ASSERT_EQ(notifications[0].args.size(), 8);
  EXPECT_EQ(notifications[0].args[3].toString(), QStringLiteral("電源"));
  EXPECT_EQ(rig.CountCalls(MockPeer::Notifications, "Notify"), 1);

  ASSERT_TRUE(rig.ClearCalls(MockPeer::Logind));
  EXPECT_TRUE(rig.Calls(MockPeer::Logind).empty());
  EXPECT_EQ(rig.Calls(MockPeer::Notifications).size(), 1u);
}

TEST(DbusRig, PolkitAnswerDecidesWhetherTheDaemonSwitches) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartPolkit(false)) << rig.Logs();
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  EXPECT_FALSE(rig.SetActiveProfile("performance"));
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
  ASSERT_TRUE(rig.SetPolkitAllowed(true));
  EXPECT_TRUE(rig.SetActiveProfile("performance"));
  EXPECT_EQ(rig.ActiveProfile(), "performance");
  EXPECT_EQ(rig.CountCalls(MockPeer::Polkit, "CheckAuthorization"), 2);
}

// A daemon that died on its own is started afresh, not taken as running.
TEST(DbusRig, RestartsADaemonThatDied) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  const pid_t first = rig.PowerProfilesPid();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Gone from the bus and reaped: its name goes with its sockets, a moment
  // before the process itself has ended.
  while ((!rig.ActiveProfile().empty() || rig.PowerProfilesPid() != 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  EXPECT_NE(rig.PowerProfilesPid(), first);
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
}

}  // namespace
