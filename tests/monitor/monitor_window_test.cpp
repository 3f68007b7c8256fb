#include "support/MonitorHarness.h"

#include "monitor/LumivexApp.h"
#include "monitor/LumivexDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

using testsupport::MonitorHarness;

namespace {

TEST(MonitorStartup, WithoutSettingsFileUsesDefaultsAndCentresByIntegerFormula) {
  struct Case {
    int screenWidth, screenHeight, x, y;
  };
  // (screen - panel) / 2 on signed integers, truncated toward zero.
  const Case cases[] = {
      {1280, 800, 398, 338},
      {1365, 767, 440, 321},
      {300, 101, -92, -11},
  };
  for (const Case& c : cases) {
    MonitorHarness harness(c.screenWidth, c.screenHeight);
    auto window = harness.Create();
    SCOPED_TRACE(c.screenWidth);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(c.x, c.y, 484, 124));
    EXPECT_FALSE(window->Settings.AutoMesure);
    EXPECT_FALSE(window->Settings.AutoChange);
    EXPECT_TRUE(window->Settings.CanMove);
    EXPECT_EQ(window->TitleRect, (gdi::Rect{15, 0, 103, 24}));
    EXPECT_EQ(window->TitleButton.geometry(), QRect(15, 0, 88, 24));
    EXPECT_EQ(window->Settings.Group.BatteryCapacity, 5);
    EXPECT_EQ(window->CapacityPercent, -1.0);
    EXPECT_FALSE(std::filesystem::exists(harness.IniPath())) << "start-up must not create the settings file";
  }
}

TEST(MonitorStartup, IsAFramelessToolWindowWithoutTaskbarEntry) {
  MonitorHarness harness;
  auto window = harness.Create();
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
}

// Wholly off-screen positions are centred instead (placement tests).
TEST(MonitorStartup, StoredPositionIsUsedUnchangedWhilePartlyOnScreen) {
  MonitorHarness harness;
  harness.WriteIni("[MAIN_WINDOW]\nXPosition=-400\nYPosition=700\n");
  const std::string before = harness.ReadIni();
  auto window = harness.Create();
  EXPECT_EQ(window->pos(), QPoint(-400, 700));
  EXPECT_EQ(harness.ReadIni(), before);
}

TEST(MonitorStartup, CanMoveOffPutsTitleAtZeroAndDrawsNoGrip) {
  MonitorHarness harness;
  harness.WriteIni("[MAIN_WINDOW]\nCanMove=0\n");
  auto window = harness.Create();
  EXPECT_FALSE(window->Settings.CanMove);
  EXPECT_EQ(window->TitleRect.left, 0);
  EXPECT_EQ(window->TitleButton.geometry(), QRect(0, 0, 103, 24));
}

TEST(MonitorStartup, ReadsFlagsAndGroupFromTheSettingsFile) {
  MonitorHarness harness;
  harness.WriteIni("[POWER_PLAN]\nAutoChange=1\nLimitCapacityOnBT0=40\n[MESURE_BATTERY]\nAutoMesure=2\n");
  auto window = harness.Create();
  EXPECT_TRUE(window->Settings.AutoChange);
  EXPECT_TRUE(window->Settings.AutoMesure);
  EXPECT_EQ(window->Settings.Group.LimitCapacityOnBT0, 40);
  EXPECT_EQ(window->PlanButtons[0].m_value, 1.0) << "AUTO.P lit from AutoChange";
  EXPECT_EQ(window->Settings.Group.File, &window->Ini);
}

TEST(MonitorStartup, AddsTheProcessorCounterAndTheNotifyIcon) {
  MonitorHarness harness;
  auto window = harness.Create();
  EXPECT_EQ(window->Counters.Counters().count("CPU_A"), 1u);
  EXPECT_EQ(window->Notify.IconId, 1u);
  EXPECT_EQ(harness.log.front(), "tray-add");
  EXPECT_EQ(window->MemoryStatus.ullTotalPhys, 8000000ull * 1024);
  EXPECT_EQ(window->CurrentPlan, kPlanNone) << "no power-profiles-daemon on the bus";
}

TEST(MonitorKeys, EscapeAndEnterDoNotClose) {
  MonitorHarness harness;
  CLumivexApp app;
  ASSERT_TRUE(app.InitInstance());
  QPointer<CLumivexDlg> window = app.MainWindow();
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window.data(), &press);
    QCoreApplication::sendEvent(window.data(), &release);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible()) << key;
  }
  window->close();
  EXPECT_EQ(app.Run(), 0);
}

TEST(MonitorShutdown, CloseRequestEndsTheLoopInShutdownOrder) {
  MonitorHarness harness;
  CLumivexApp app;
  ASSERT_TRUE(app.InitInstance());
  QPointer<CLumivexDlg> window = app.MainWindow();
  ASSERT_TRUE(window->isVisible());
  QTimer::singleShot(0, window.data(), [&] { window->close(); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(window.isNull()) << "the window object is deleted";
  EXPECT_EQ(app.MainWindow(), nullptr);
  const std::vector<std::string> expected{"tray-add", "tray-delete", "close-query"};
  EXPECT_EQ(harness.log, expected);
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath()));
}

// True once the process has its handler for sig installed (SigCgt).
bool WaitUntilCatching(pid_t pid, int sig) {
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  for (int attempt = 0; attempt < 400; ++attempt) {
    const std::string text = testsupport::ReadFile(status);
    const auto at = text.find("SigCgt:");
    if (at != std::string::npos) {
      const unsigned long long mask = std::stoull(text.substr(at + 7), nullptr, 16);
      if (mask & (1ull << (sig - 1))) return true;
    }
    ::usleep(25000);
  }
  return false;
}

// The real executable, copied where no settings file is: it starts, runs,
// and a termination request closes it with status 0, writing nothing.
TEST(MonitorProcess, TerminationClosesWithStatusZero) {
  testsupport::TempDir dir;
  const std::filesystem::path exe = dir / "lumivex";
  std::filesystem::copy_file(LUMIVEX_BINARY, exe);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    const int err = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signalled: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "lumivex.ini"));
  EXPECT_EQ(testsupport::ReadFile(dir / "stderr"), "") << "the program reports nothing";
}

}  // namespace

namespace {

TEST(MonitorActivation, GripTakesTheActiveCaptionColourWhileActive) {
  MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  window->activateWindow();
  QCoreApplication::processEvents();
  if (!window->isActiveWindow()) GTEST_SKIP() << "this platform does not activate windows";
  EXPECT_TRUE(window->WindowActive);
  // Row 11 of the grip is the unshifted caption colour of the shading.
  EXPECT_EQ(testsupport::PixelAt(window->RenderPanel(), 5, 11), gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION));
  window->hide();
  QCoreApplication::processEvents();
  window->WindowActive = false;
  EXPECT_EQ(testsupport::PixelAt(window->RenderPanel(), 5, 11), gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION));
}

}  // namespace

namespace {

// A directory where the settings file belongs: the gadget starts from the
// defaults, keeps a toggled zone in memory and leaves the directory alone.
TEST(MonitorSettingsFault, SettingsPathTakenByADirectory) {
  MonitorHarness harness;
  std::filesystem::create_directory(harness.IniPath());
  auto window = harness.Create();
  EXPECT_TRUE(window->Settings.CanMove);
  EXPECT_EQ(window->geometry(), QRect(398, 338, 484, 124));
  window->ToggleZone(0);
  EXPECT_EQ(window->ZoneTabs[0].m_value, 1.0);
  EXPECT_TRUE(std::filesystem::is_directory(harness.IniPath()));
  EXPECT_TRUE(std::filesystem::is_empty(harness.IniPath()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(harness.dir.Path()), {}), 3) << "lumivex.ini, proc, power_supply";
}

}  // namespace
