/*
 * Checks the monitor's window at three depths: built directly by the harness, run by the
 * application object with its event loop, and as the real executable in a child process. Settings
 * come from the harness's settings file, which has to be written before the window is created,
 * since the tests compare the state after start-up. The tests of the executable first wait for a
 * sign of readiness, a signal handler or a visible window, then end the child with SIGTERM and
 * reap it. Helpers gather the evidence from outside: pixels, /proc files and X window properties.
 */
#include "support/MonitorHarness.h"
#include "support/XServer.h"

#include "app/LumivexApp.h"
#include "monitor/LumivexDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // The panel is 484 by 124. A screen of 1365 by 767 gives 881 / 2 = 440 and 643 / 2 = 321; one of
  // 300 by 101 gives -184 / 2 = -92 and -23 / 2 = -11, where rounding down would give -12.
  for (const Case& c : cases) {
    MonitorHarness harness(c.screenWidth, c.screenHeight);
    auto window = harness.Create();
    SCOPED_TRACE(c.screenWidth);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(c.x, c.y, 484, 124));
    EXPECT_FALSE(window->Model().Settings().AutoMesure);
    EXPECT_FALSE(window->Model().Settings().AutoChange);
    EXPECT_TRUE(window->Model().Settings().CanMove);
    EXPECT_EQ(window->TitleRect, (gdi::Rect{15, 0, 103, 24}));
    EXPECT_EQ(window->TitleButton.geometry(), QRect(15, 0, 88, 24));
    EXPECT_EQ(window->Model().Settings().Group.BatteryCapacity, 5);
    EXPECT_EQ(window->Model().State().CapacityPercent, -1.0);
    EXPECT_FALSE(std::filesystem::exists(harness.IniPath())) << "start-up must not create the settings file";
  }
}

// Wholly off-screen positions are centred instead (placement tests).
TEST(MonitorStartup, StoredPositionIsUsedUnchangedWhilePartlyOnScreen) {
  // On the 1280 by 800 screen, 84 columns (484 - 400) and 100 rows (800 - 700) of the panel still
  // show, which is enough to keep the position.
  MonitorHarness harness;
  harness.WriteIni("[MAIN_WINDOW]\nXPosition=-400\nYPosition=700\n");
  const std::string before = harness.ReadIni();
  auto window = harness.Create();
  EXPECT_EQ(window->pos(), QPoint(-400, 700));
  EXPECT_EQ(harness.ReadIni(), before);
}

// What the window paints itself, without its controls, inside its shape
// (black outside it).
QImage OwnPicture(CLumivexDlg& window) {
  QImage image(window.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  // render() puts the top left of the shape's bounds at the offset given.
  const QRect bounds = window.mask().isEmpty() ? window.rect() : window.mask().boundingRect() & window.rect();
  // Leaving DrawChildren out of the flags is what keeps the controls out of the picture.
  window.render(&image, bounds.topLeft(), QRegion(), QWidget::DrawWindowBackground);
  return image;
}

TEST(MonitorStartup, CanMoveOffPutsTitleAtZeroAndDrawsNoGrip) {
  struct Case {
    const char* ini;
    int titleLeft;
    bool grip;
  };
  const Case cases[] = {{"", 15, true}, {"[MAIN_WINDOW]\nCanMove=0\n", 0, false}};
  for (const Case& c : cases) {
    MonitorHarness harness;
    harness.WriteIni(c.ini);
    auto window = harness.Create();
    EXPECT_EQ(window->Model().Settings().CanMove, c.grip);
    EXPECT_EQ(window->TitleRect.left, c.titleLeft);
    // The right edge stays at 103, so the title grows from 88 to 103 wide when its left edge moves
    // to 0.
    EXPECT_EQ(window->TitleButton.geometry(), QRect(c.titleLeft, 0, 103 - c.titleLeft, 24));
    window->show();
    const QImage own = OwnPicture(*window);
    // Whether show() activates the window depends on the platform, so the expected colour follows
    // the state the window reports.
    const gdi::COLORREF caption =
        gdi::GetSysColor(window->WindowActive ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION);
    // Row 11 of the grip is the unshifted caption colour of its shading;
    // (1,1) is the corner of its edge.
    EXPECT_EQ(testsupport::PixelAt(own, 5, 11), c.grip ? caption : CLumivexDlg::kColorKey) << c.ini;
    EXPECT_EQ(testsupport::PixelAt(own, 1, 1) == CLumivexDlg::kColorKey, !c.grip) << c.ini;
    window->hide();
  }
}

TEST(MonitorStartup, ReadsFlagsAndGroupFromTheSettingsFile) {
  MonitorHarness harness;
  harness.WriteIni("[POWER_PLAN]\nAutoChange=1\nLimitCapacityOnBT0=40\n[MESURE_BATTERY]\nAutoMesure=2\n");
  auto window = harness.Create();
  EXPECT_TRUE(window->Model().Settings().AutoChange);
  EXPECT_TRUE(window->Model().Settings().AutoMesure);
  EXPECT_EQ(window->Model().Settings().Group.LimitCapacityOnBT0, 40);
  EXPECT_EQ(window->AutoPlanButton().m_value, 1.0) << "AUTO.P lit from AutoChange";
  // Compares addresses: the group refers to the model's own settings object, not to a copy.
  EXPECT_EQ(window->Model().Settings().Group.File, &window->Model().Ini());
}

TEST(MonitorStartup, AddsTheProcessorCounterAndTheNotifyIcon) {
  MonitorHarness harness;
  auto window = harness.Create();
  EXPECT_EQ(window->Model().Counters().Counters().count("CPU_A"), 1u);
  EXPECT_EQ(window->Notify.IconId, 1u);
  EXPECT_EQ(harness.log.front(), "tray-add");
  EXPECT_EQ(window->Model().State().MemoryStatus.ullTotalPhys, 8000000ull * 1024);
  EXPECT_EQ(window->Model().State().CurrentPlan, kPlanNone) << "no power-profiles-daemon on the bus";
}

// Records the key presses that reach a widget.
class KeyRecorder : public QObject {
 public:
  // Qt calls the filter installed last on an object first, so a key missing from keys was taken
  // before any filter of the target saw it.
  explicit KeyRecorder(QObject& target) { target.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    // False lets the event go on to the target, so recording changes nothing.
    return false;
  }
  std::vector<int> keys;
};

TEST(MonitorKeys, EscapeAndEnterAreConsumedAndDoNotClose) {
  MonitorHarness harness;
  CLumivexApp app;
  ASSERT_TRUE(app.InitInstance());
  // A QPointer turns null when the window is deleted, so the test can still ask after each key
  // whether the window lives.
  QPointer<CLumivexDlg> window = app.MainWindow();
  QWidget* targets[] = {window.data(), &window->PlanLamp(0), window->BatteryList};
  for (QWidget* target : targets) {
    KeyRecorder reached(*target);
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_A}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &press);
      QCoreApplication::sendEvent(target, &release);
      QCoreApplication::processEvents();
      ASSERT_FALSE(window.isNull());
      EXPECT_TRUE(window->isVisible()) << key;
    }
    // Only the key the panel does not take reaches the control.
    EXPECT_EQ(reached.keys, std::vector<int>{Qt::Key_A}) << target->metaObject()->className();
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
  // A zero timer fires once the loop runs, so the close request arrives inside Run and not before
  // it.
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
  // 400 attempts 25 ms apart: it gives up after about 10 s. Text without the SigCgt line counts as
  // not yet.
  for (int attempt = 0; attempt < 400; ++attempt) {
    const std::string text = testsupport::ReadFile(status);
    const auto at = text.find("SigCgt:");
    if (at != std::string::npos) {
      // The mask is hexadecimal, and signal n has bit n - 1: SIGTERM, 15, is bit 14, or 4000. The
      // 7 skipped characters are the label.
      const unsigned long long mask = std::stoull(text.substr(at + 7), nullptr, 16);
      if (mask & (1ull << (sig - 1))) return true;
    }
    ::usleep(25000);
  }
  return false;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts the real executable, copied into dir where no settings file is,
// with no system bus to reach, the variables given and its standard error
// in dir/stderr. The PID, or -1.
pid_t StartGadget(const testsupport::TempDir& dir, const Environment& environment) {
  const std::filesystem::path exe = dir / "lumivex";
  // The copy puts the program in a folder of the test's own. copy_file throws if the target is
  // already there, so a folder serves for one start.
  std::filesystem::copy_file(LUMIVEX_BINARY, exe);
  const pid_t pid = ::fork();
  // The parent leaves here with the child's PID, or with -1 if the fork failed. The rest runs in
  // the child, so the changed environment and standard error do not touch the test. The caller has
  // to reap the child; a failed exec shows as exit status 127.
  if (pid != 0) return pid;
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  const int err = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(err, 2);
  ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

// The real executable: it starts, runs, and a termination request closes it
// with status 0, writing nothing.
TEST(MonitorProcess, TerminationClosesWithStatusZero) {
  testsupport::TempDir dir;
  const pid_t pid = StartGadget(dir, {{"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_GE(pid, 0);
  // Before its handler is in place, SIGTERM would kill the process by default, and WIFEXITED would
  // be false.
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
  // Set by hand on the hidden window, so that the second picture follows this flag and not the
  // platform's activation.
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
  EXPECT_TRUE(window->Model().Settings().CanMove);
  EXPECT_EQ(window->geometry(), QRect(398, 338, 484, 124));
  window->ToggleZone(monitor::Zone::Battery);
  EXPECT_EQ(window->ZoneTab(monitor::Zone::Battery).m_value, 1.0);
  EXPECT_TRUE(std::filesystem::is_directory(harness.IniPath()));
  EXPECT_TRUE(std::filesystem::is_empty(harness.IniPath()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(harness.dir.Path()), {}), 3)
      << "lumivex.ini, proc, power_supply";
}

// Bytes this process has read through read(2) and its kind so far.
long long BytesRead() {
  // rchar also counts bytes served from the page cache, so a file already cached cannot be read
  // unnoticed. The label's 7 characters are skipped before the number; -1 means there is no such
  // line.
  const std::string io = testsupport::ReadFile("/proc/self/io");
  const std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// A settings file of a sparse gigabyte: the gadget starts from the
// defaults, a zone tab toggles in memory at once, without reading the file,
// the file keeps its holes, and standard error says why, once.
TEST(MonitorSettingsFault, AnOversizedSettingsFileIsNeitherReadNorWritten) {
  MonitorHarness harness;
  // None of these are the defaults: had the file been read, CanMove would be off and the panel at
  // 10, 20.
  harness.WriteIni("[MAIN_WINDOW]\nCanMove=0\nXPosition=10\nYPosition=20\n");
  // Growing the file with truncate adds a hole, so the gigabyte takes hardly any disk space and
  // the lines above stay as written.
  ASSERT_EQ(::truncate(harness.IniPath().c_str(), off_t{1} << 30), 0);
  struct stat before {};
  ASSERT_EQ(::stat(harness.IniPath().c_str(), &before), 0);

  ::testing::internal::CaptureStderr();
  const long long readBefore = BytesRead();
  auto window = harness.Create();
  EXPECT_TRUE(window->Model().Settings().CanMove);
  EXPECT_EQ(window->geometry(), QRect(398, 338, 484, 124));
  window->ToggleZone(monitor::Zone::Battery);
  window->ToggleZone(monitor::Zone::Battery);
  window->ToggleZone(monitor::Zone::Battery);
  EXPECT_EQ(window->ZoneTab(monitor::Zone::Battery).m_value, 1.0);
  EXPECT_LT(BytesRead() - readBefore, 1 << 20) << "the settings file was read";
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(said, "lumivex: " + harness.IniPath().string() +
                      " is larger than 1024 KiB; settings are neither read from it nor written to it\n");
  struct stat after {};
  ASSERT_EQ(::stat(harness.IniPath().c_str(), &after), 0);
  // The same inode rules out a new file renamed into place; the blocks and times below would show
  // a write in place.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_blocks, before.st_blocks) << "the holes were filled";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace

namespace {

// Atom of name on connection; XCB_ATOM_NONE when it cannot be had.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // The 0 is only_if_exists: the server creates an atom it does not know, so a new name is no
  // error. The reply is allocated by xcb and belongs to the caller, so the atom is copied out
  // before the free, which accepts a null.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The 32-bit items of a window property; empty when it is not set.
std::vector<std::uint32_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type) {
  // At most 64 items are fetched. An unset property comes back with format 0 and gives an empty
  // list. The value length is in bytes, hence the division: 8 bytes make two items. The values lie
  // inside the reply, so they are copied before it is freed.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr);
  std::vector<std::uint32_t> items;
  if (reply != nullptr && reply->format == 32) {
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    items.assign(values, values + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return items;
}

// The viewable top-level window whose WM_CLASS names the gadget.
std::optional<xcb_window_t> GadgetWindow(xcb_connection_t* connection, xcb_window_t root) {
  // Looks at the direct children of root, so a window that a window manager has put inside a frame
  // would not be found.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (tree == nullptr) return std::nullopt;
  std::optional<xcb_window_t> found;
  // children points into tree, which therefore has to stay allocated until the loop is done.
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) continue;
    xcb_get_property_reply_t* wmClass = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    if (wmClass != nullptr) {
      // WM_CLASS holds two strings, each ended by a null byte. Building the text by length keeps
      // both, where a plain C string would stop after the first.
      const std::string text(static_cast<const char*>(xcb_get_property_value(wmClass)),
                             static_cast<std::size_t>(xcb_get_property_value_length(wmClass)));
      if (text.find("lumivex") != std::string::npos) found = children[i];
    }
    std::free(wmClass);
  }
  std::free(tree);
  return found;
}

// The real executable on a real X server: the window manager learns from
// the window itself to keep it off the taskbar and the pager.
TEST(MonitorProcess, AsksTheWindowManagerToKeepItOffTheTaskbar) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  testsupport::XServer server(1280, 800, false);
  ASSERT_TRUE(server.Ready()) << server.Logs();
  testsupport::TempDir dir;
  const pid_t pid = StartGadget(dir, {{"QT_QPA_PLATFORM", "xcb"},
                                      {"DISPLAY", server.Display()},
                                      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-session"}});
  ASSERT_GE(pid, 0);
  xcb_connection_t* connection = xcb_connect(server.Display().c_str(), nullptr);
  const bool connected = xcb_connection_has_error(connection) == 0;
  std::optional<xcb_window_t> window;
  std::vector<std::uint32_t> states;
  xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
  xcb_atom_t skipPager = XCB_ATOM_NONE;
  if (connected) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Allows about 10 s (400 times 25 ms) for the window to be mapped, and ends as soon as it is
    // found.
    for (int attempt = 0; attempt < 400 && !window; ++attempt) {
      window = GadgetWindow(connection, root);
      if (!window) ::usleep(25000);
    }
    // A client sets _NET_WM_STATE before mapping its window, so it is there to read once the
    // window is viewable.
    if (window) states = Property(connection, *window, Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    skipPager = Atom(connection, "_NET_WM_STATE_SKIP_PAGER");
  }
  xcb_disconnect(connection);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);

  // An ASSERT returns from the test at once, so these come after the child has been ended and
  // reaped.
  ASSERT_TRUE(connected) << "cannot reach the X server";
  ASSERT_TRUE(window) << "no window of the gadget appeared";
  EXPECT_NE(std::find(states.begin(), states.end(), skipTaskbar), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), skipPager), states.end());
}

}  // namespace
