// Placing, moving and restoring the panel, and the title button's menu.

#include "support/EventLoop.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"
#include "support/XServer.h"

#include "app/LumivexApp.h"
#include "history/HistoryStore.h"
#include "monitor/LumivexDlg.h"
#include "monitor/Placement.h"
#include "platform/Clock.h"
#include "report/ReportFixture.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

using testsupport::MonitorHarness;

namespace {

// Every expected position below follows from this size. On a 1280x800 screen the centre is ((1280
// - 484) / 2, (800 - 124) / 2) = (398, 338), so changing either number means recomputing the
// tables.
constexpr int kPanelWidth = 484;
constexpr int kPanelHeight = 124;

// A stored origin is kept when at least one pixel of the panel lands on some screen. Otherwise the
// panel is centred on the first screen of the list, which is the primary one. These rectangles are
// left, top, right, bottom with right and bottom exclusive, unlike the x, y, width, height of
// QRect further down.
TEST(PlaceAtStart, UsesTheStoredOriginOnlyWhereThePanelCanBeSeenAndRepresented) {
  const std::vector<gdi::Rect> one{{0, 0, 1280, 800}};
  const std::vector<gdi::Rect> two{{0, 0, 1280, 800}, {1280, 0, 3200, 1080}};
  const std::vector<gdi::Rect> primaryRight{{1920, 0, 3200, 1024}, {0, 0, 1920, 1080}};
  const std::vector<gdi::Rect> none;
  struct Case {
    const char* what;
    // A reference, so the vectors above must outlive the table.
    const std::vector<gdi::Rect>& screens;
    PanelOrigin stored, expected;
  };
  // The edge cases sit one pixel either side of visibility: at x = -483 the right edge is -483 +
  // 484 = 1 and column 0 still shows, while at -484 it is 0 and nothing does. INT_MAX -
  // kPanelHeight + 1 is the smallest y whose bottom edge no longer fits an int. With no screens
  // there is nothing to centre on, so a representable origin is kept and any other becomes (0, 0).
  const Case cases[] = {
      {"partly visible, left", one, {-50, 10}, {-50, 10}},
      {"one pixel in the bottom-right corner", one, {1279, 799}, {1279, 799}},
      {"one pixel in the top-left corner", one, {-483, -123}, {-483, -123}},
      {"just off the left edge", one, {-484, 0}, {398, 338}},
      {"just off the right edge", one, {1280, 0}, {398, 338}},
      {"just below", one, {0, 800}, {398, 338}},
      {"far away", one, {-1500, 5000}, {398, 338}},
      {"x at the integer limit", one, {INT_MAX, 4}, {398, 338}},
      {"y near the integer limit", one, {4, INT_MAX - kPanelHeight + 1}, {398, 338}},
      {"both at the lower limit", one, {INT_MIN, INT_MIN}, {398, 338}},
      {"on the second screen", two, {2000, 500}, {2000, 500}},
      {"right of the second screen", two, {3300, 0}, {398, 338}},
      {"primary away from the origin", primaryRight, {-5000, 0}, {2318, 450}},
      {"no screen known", none, {5, 5}, {5, 5}},
      {"no screen known, not representable", none, {INT_MAX, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceAtStart(c.stored, kPanelWidth, kPanelHeight, c.screens), c.expected) << c.what;
  }
}

// The same rule seen through the real window. The ini must come back byte for byte, because a
// correction made at start is not a move by the user.
TEST(PanelAtStart, StoredPositionsOffEveryScreenAreCentredAndNothingIsWritten) {
  struct Case {
    const char* ini;
    QPoint expected;
  };
  const Case cases[] = {
      {"[MAIN_WINDOW]\nXPosition=2147483647\nYPosition=2147483647\n", {398, 338}},
      {"[MAIN_WINDOW]\nXPosition=-1500\nYPosition=5000\n", {398, 338}},
      {"[MAIN_WINDOW]\nXPosition=-50\nYPosition=10\n", {-50, 10}},
  };
  for (const Case& c : cases) {
    MonitorHarness harness;
    // The ini has to exist before Create(), since the window takes its stored position from it.
    harness.WriteIni(c.ini);
    auto window = harness.Create();
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(c.expected, QSize(kPanelWidth, kPanelHeight))) << c.ini;
    EXPECT_EQ(harness.ReadIni(), c.ini) << "the stored position stays until the user moves the panel";
  }
}

TEST(PanelAtStart, FirstStartCentresOnThePrimaryScreenWhereverItIs) {
  // QRect takes x, y, width, height, so the first screen spans x 1920 to 3199. It comes first and
  // is therefore the primary one, though it lies right of the other.
  platform::FixedScreen primaryRight({QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)});
  MonitorHarness harness;
  // Declared after the harness so that its screens are the ones in force, and before the window so
  // that they still exist while the window is created and destroyed.
  platform::ScopedService<platform::Screen> screens(primaryRight);
  auto window = harness.Create();
  EXPECT_EQ(window->pos(), QPoint(1920 + (1280 - kPanelWidth) / 2, (1024 - kPanelHeight) / 2));
  // Centring on a first start leaves no ini behind.
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath()));
}

// Both commands keep a gap of 4 pixels: top right is 1280 - 484 - 4 = 792, top centre is (1280 -
// 484) / 2 = 398, and y is 4 for both.
TEST(SetPositions, TopCentreAndTopRightOfThePrimaryScreenAreStored) {
  struct Case {
    int screenWidth;
    int command;
    bool canMove;
    QPoint expected;
  };
  const Case cases[] = {
      {1280, ID_MENU_TOP_CENTRE, true, {398, 4}},
      {1280, ID_MENU_TOP_RIGHT, true, {792, 4}},
      {1365, ID_MENU_TOP_CENTRE, true, {440, 4}},  // 440.5 toward zero
      {1280, ID_MENU_TOP_RIGHT, false, {792, 4}},  // a fixed panel still goes there
  };
  for (const Case& c : cases) {
    MonitorHarness harness(c.screenWidth, 800);
    if (!c.canMove) harness.WriteIni("[MAIN_WINDOW]\nCanMove=0\n");
    auto window = harness.Create();
    window->show();
    window->OnCommand(c.command);
    SCOPED_TRACE(c.screenWidth);
    EXPECT_EQ(window->geometry(), QRect(c.expected, QSize(kPanelWidth, kPanelHeight)));
    // Searched in parts rather than compared whole, because the fixed-panel case also has a
    // CanMove line. The newline in each pattern stops a longer number from matching, such as 3980
    // for 398.
    const std::string ini = harness.ReadIni();
    EXPECT_NE(ini.find("XPosition=" + std::to_string(c.expected.x()) + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("YPosition=4\n"), std::string::npos) << ini;
  }

  // A primary screen right of another one: the set positions are on it.
  platform::FixedScreen primaryRight({QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)});
  // The first element names the pair type and the second is converted to it. Expected x values are
  // offset by the primary's left edge: 1920 + 398 = 2318 and 1920 + 1280 - 484 - 4 = 2712.
  for (const auto& [command, expected] :
       {std::pair{ID_MENU_TOP_CENTRE, QPoint(2318, 4)}, {ID_MENU_TOP_RIGHT, QPoint(2712, 4)}}) {
    MonitorHarness harness;
    platform::ScopedService<platform::Screen> screens(primaryRight);
    auto window = harness.Create();
    window->show();
    window->OnCommand(command);
    EXPECT_EQ(window->pos(), expected) << command;
  }
}

TEST(PositionMemory, OnlyMovesOfTheVisiblePanelAreStored) {
  MonitorHarness harness;
  auto window = harness.Create();
  // Qt holds back the move event of a hidden widget and delivers it just before the widget is
  // shown, so both the move and the show must leave the ini unwritten.
  window->move(10, 20);
  QCoreApplication::processEvents();
  window->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath())) << "moved while hidden, then shown";
  // No events are processed before the ini is read, so each move must be stored by the time move()
  // returns.
  window->move(30, 40);
  window->move(50, 60);
  EXPECT_EQ(harness.ReadIni(), "[MAIN_WINDOW]\nXPosition=50\nYPosition=60\n") << "the last move stays";
  // Minimising hides the panel, so the following move counts as one of a hidden panel and the
  // stored 50, 60 must survive.
  window->OnCommand(IDC_MINIMISE);
  window->move(70, 80);
  QCoreApplication::processEvents();
  EXPECT_EQ(harness.ReadIni(), "[MAIN_WINDOW]\nXPosition=50\nYPosition=60\n");
}

// Flattens a menu into one list of labels: an item without text is a separator and becomes "-",
// and submenu entries follow their parent with a "> " prefix. Submenu entries must have text, as
// theirs is appended without a null check.
std::vector<std::string> Texts(const std::vector<MenuItem>& items) {
  std::vector<std::string> texts;
  for (const MenuItem& item : items) {
    texts.push_back(item.text == nullptr ? "-" : item.text);
    for (const MenuItem& sub : item.submenu) texts.push_back(std::string("> ") + sub.text);
  }
  return texts;
}

// Positions matter as much as labels here, because other tests pick items by index. The flattened
// list has 12 entries, but the menu itself has 10: the two places belong to the submenu of item 1.
TEST(TitleMenu, ItemsInTheirOrder) {
  const std::vector<std::string> expected{"位置を固定する",
                                          "定位置へ移動",
                                          "> 中上",
                                          "> 右上",
                                          "-",
                                          "設定(&S)",
                                          "-",
                                          "テスト(&T)",
                                          "-",
                                          "バッテリー レポート...",
                                          "-",
                                          "終了(&X)"};
  EXPECT_EQ(Texts(TitleMenu(true)), expected);
  // Kept in a variable because the reference to its second item, taken below, must stay valid.
  const std::vector<MenuItem> fixed = TitleMenu(false);
  EXPECT_STREQ(fixed.front().text, "位置移動を可能にする");
  EXPECT_EQ(fixed.front().id, ID_MENU_ALLOW_MOVE);
  EXPECT_EQ(TitleMenu(true).front().id, ID_MENU_FIX_POSITION);
  const MenuItem& places = fixed[1];
  ASSERT_EQ(places.submenu.size(), 2u);
  EXPECT_EQ(places.submenu[0].id, ID_MENU_TOP_CENTRE);
  EXPECT_EQ(places.submenu[1].id, ID_MENU_TOP_RIGHT);
  EXPECT_EQ(fixed[3].id, ID_MENU_SETTINGS);
  EXPECT_EQ(fixed[5].id, ID_MENU_TEST);
  EXPECT_EQ(fixed[7].id, ID_MENU_BATTERY_REPORT);
  EXPECT_EQ(fixed[9].id, ID_MENU_EXIT);
  EXPECT_EQ(fixed.back().id, ID_MENU_EXIT);
}

// Opens the title menu through its button and picks an item once it is up:
// `path` gives the item's index in the menu, then in its submenu.
std::vector<QString> PickFromTitleMenu(CLumivexDlg& window, std::vector<int> path) {
  std::vector<QString> shown;
  // Queued before the menu opens and run by the menu's own event loop while OnCommand is still
  // waiting below. Capturing `shown` by reference relies on that: the callback has to finish
  // before this function returns. If no popup is up, the result stays empty and nothing is picked.
  QTimer::singleShot(0, &window, [&shown, path] {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    // Labels are collected before the pick, so the caller sees the menu as it was before the
    // command took effect. Submenu entries are not included.
    for (const QAction* a : menu->actions()) shown.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
    // value() gives null for an index past the end, so a wrong path picks nothing instead of
    // failing here. `path` itself must not be empty.
    QAction* action = menu->actions().value(path[0]);
    if (path.size() > 1 && action != nullptr && action->menu() != nullptr)
      action = action->menu()->actions().value(path[1]);
    if (action != nullptr) action->trigger();
    // trigger() does not dismiss the popup, so it is closed here to let OnCommand return.
    menu->close();
  });
  window.OnCommand(IDC_TITLE);
  return shown;
}

TEST(TitleMenu, InEnglish) {
  // Stays in force for the whole test. The other menu tests expect the Japanese labels.
  const testsupport::InLanguage english(language::Language::English);
  MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  const std::vector<QString> expected{"Lock position",     "Move to", "-",    "&Settings", "-", "&Test", "-",
                                      "Battery report...", "-",       "E&xit"};
  EXPECT_EQ(PickFromTitleMenu(*window, {0}), expected);
  // The first pick locked the position, so reopening the menu must offer the opposite item.
  EXPECT_EQ(PickFromTitleMenu(*window, {0}).front(), QStringLiteral("Allow moving"));
}

// A locked panel has no grip, so the title starts at x = 0 and is 103 wide. When moving is allowed
// it starts at 15 and is 103 - 15 = 88 wide, its right edge staying in place.
TEST(TitleMenu, FirstItemAlternatesAndMovesTheTitleOverTheGrip) {
  MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  struct Step {
    const char* firstItem;
    bool canMoveAfter;
    int titleLeftAfter;
    const char* iniAfter;
  };
  const Step steps[] = {
      {"位置を固定する", false, 0, "[MAIN_WINDOW]\nCanMove=0\n"},
      {"位置移動を可能にする", true, 15, "[MAIN_WINDOW]\nCanMove=1\n"},
      {"位置を固定する", false, 0, "[MAIN_WINDOW]\nCanMove=0\n"},
  };
  for (const Step& s : steps) {
    const std::vector<QString> shown = PickFromTitleMenu(*window, {0});
    // An ASSERT, because shown[0] below would be out of range if the menu had not opened.
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], QString::fromUtf8(s.firstItem));
    EXPECT_EQ(window->Model().Settings().CanMove, s.canMoveAfter);
    EXPECT_EQ(window->TitleRect.left, s.titleLeftAfter);
    EXPECT_EQ(window->TitleButton.geometry(), QRect(s.titleLeftAfter, 0, 103 - s.titleLeftAfter, 24));
    EXPECT_EQ(harness.ReadIni(), s.iniAfter);
  }
}

TEST(TitleMenu, SubmenuItemArrivesAsItsCommand) {
  MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  // Item 1 is the submenu of places and its entry 1 is top right, hence x = 792 below.
  const std::vector<QString> shown = PickFromTitleMenu(*window, {1, 1});
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown[1], QStringLiteral("定位置へ移動"));
  EXPECT_EQ(window->pos(), QPoint(792, 4));
}

TEST(TitleMenu, ExitClosesThePanelThroughItsClosePath) {
  MonitorHarness harness;
  CLumivexApp app;
  ASSERT_TRUE(app.InitInstance());
  // A QPointer turns null when the window is destroyed, which is how the end of the test can tell
  // that it is gone.
  QPointer<CLumivexDlg> window = app.MainWindow();
  // Runs once Run() has started its event loop. PickFromTitleMenu then queues its own timer for
  // the menu's nested loop, and index 9 is the exit item.
  QTimer::singleShot(0, window.data(), [&] { PickFromTitleMenu(*window, {9}); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(window.isNull());
  // The order counts: the tray entry is deleted before the close query is logged.
  const std::vector<std::string> expected{"tray-add", "tray-delete", "close-query"};
  EXPECT_EQ(harness.log, expected);
}

TEST(Restore, ShowsAHiddenPanelAndRestoresAMinimisedOne) {
  MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  window->OnCommand(IDC_MINIMISE);
  ASSERT_FALSE(window->isVisible());
  window->OnCommand(ID_RESTORE);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());

  // The panel's own minimise command hides it, whereas this puts the window into Qt's minimised
  // state while it still counts as shown. ID_RESTORE has to undo either one.
  window->showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->isMinimized());
  window->OnCommand(ID_RESTORE);
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());
}

// Without a window manager's move (none here) the panel follows the pointer
// itself, from a press on the grip only, and only while moving is allowed.
TEST(PanelDrag, ByHandFromTheGripOnlyWhileMovingIsAllowed) {
  struct Case {
    const char* ini;
    QPoint press;
    bool moves;
  };
  const Case cases[] = {
      {"", {8, 12}, true},
      {"", {14, 22}, true},   // the grip's last pixel
      {"", {15, 12}, false},  // just right of it
      {"[MAIN_WINDOW]\nCanMove=0\n", {8, 12}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ini << c.press.x() << "," << c.press.y());
    MonitorHarness harness;
    harness.WriteIni(c.ini);
    auto window = harness.Create();
    window->show();
    const QPoint start = window->pos();
    // The local and global points of each event must describe the same spot, as a drag may be
    // computed from either.
    const QPoint global = start + c.press;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.press), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &press);
    // A move event has no button of its own, so NoButton comes first, and the held left button is
    // given in the second argument.
    QMouseEvent motion(QEvent::MouseMove, QPointF(c.press + QPoint(30, 40)), QPointF(global + QPoint(30, 40)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &motion);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.press + QPoint(30, 40)), QPointF(global + QPoint(30, 40)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &release);
    // A further move with no button held. Had the release not ended the drag, the panel would
    // follow to start + (90, 90).
    QMouseEvent after(QEvent::MouseMove, QPointF(c.press + QPoint(90, 90)), QPointF(global + QPoint(90, 90)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &after);
    EXPECT_EQ(window->pos(), c.moves ? start + QPoint(30, 40) : start) << "the release ends the drag";
    // The position is stored exactly when the panel moved. A refused drag must not add an
    // XPosition line.
    EXPECT_EQ(harness.ReadIni().find("XPosition") != std::string::npos, c.moves);
  }
}

// The real gadget on a real X server: a drag of the grip moves the panel,
// by the window manager's own move where there is one, and the last
// position is stored; starting and showing store nothing.
TEST(PanelDrag, GripDragMovesThePanelAndStoresTheLastPosition) {
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    testsupport::TempDir dir;  // outlives the gadget, which the server ends
    testsupport::XServer x(1280, 800, windowManager);
    ASSERT_TRUE(x.Ready()) << x.Logs();
    const std::filesystem::path exe = dir / "lumivex";
    // The executable runs from a fresh directory that is also its HOME, so each pass begins
    // without a stored position and lumivex.ini can be looked for there.
    std::filesystem::copy_file(LUMIVEX_BINARY, exe);
    // The bus addresses name a socket that does not exist, so the gadget cannot reach the host's
    // D-Bus services and the run does not depend on them.
    x.Start({exe.string()},
            {"QT_QPA_PLATFORM=xcb", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-bus",
             "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-bus", "HOME=" + dir.Path().string()},
            (dir / "lumivex.log").string());
    int left = 0;
    int top = 0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return x.WindowPosition("lumivex", left, top); }, std::chrono::seconds(20)))
        << x.Display() << "\n"
        << testsupport::ReadFile(dir / "lumivex.log") << x.Logs();
    EXPECT_EQ(left, 398);
    EXPECT_EQ(top, 338);
    // Whatever the window manager reports about the new window has come by
    // the time it answers a query of ours.
    x.Run({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    EXPECT_FALSE(std::filesystem::exists(dir / "lumivex.ini"));

    // Presses at (8, 12) inside the grip and lets go 200 right and 100 down, so the panel goes
    // from (398, 338) to (598, 438).
    x.Drag(left + 8, top + 12, left + 208, top + 112);
    const std::string expected = "[MAIN_WINDOW]\nXPosition=598\nYPosition=438\n";
    // The gadget is another process and may store positions along the way, so the file is polled
    // until it holds the final one.
    EXPECT_TRUE(testsupport::WaitFor([&] { return testsupport::ReadFile(dir / "lumivex.ini") == expected; },
                                     std::chrono::seconds(5)))
        << testsupport::ReadFile(dir / "lumivex.ini");
    ASSERT_TRUE(x.WindowPosition("lumivex", left, top));
    EXPECT_EQ(QPoint(left, top), QPoint(598, 438));
  }
}

// Without a history the report cannot be made: the balloon says so, and
// nothing is written or opened.
TEST(TitleMenu, BatteryReportWithoutHistorySaysSo) {
  MonitorHarness harness;
  auto window = harness.Create();
  const testsupport::TempDir state;
  // Set before the command, so that the report looks for its history in this empty directory.
  window->Model().Ini().StateDirectory = state.Path().string() + "/";
  window->show();
  window->OnCommand(ID_MENU_BATTERY_REPORT);
  const QString said = QStringLiteral("バッテリーの記録がまだないため、レポートを作れません");
  // Looks through all balloons for the text, so others shown meanwhile do not matter.
  const auto shown = [&] {
    for (const auto& balloon : harness.Tray().balloons) {
      if (balloon.first == said) return true;
    }
    return false;
  };
  EXPECT_TRUE(testsupport::RunEventsUntil(shown));
  EXPECT_FALSE(std::filesystem::exists(state / "battery-report.html"));
}

// A report written and no browser to show it (the offscreen platform starts
// none): the balloon names the file. With one (here Qt's own, handed the
// file's address), nothing is said.
TEST(TitleMenu, BatteryReportWithoutABrowserSaysWhereItIs) {
  MonitorHarness harness;
  auto window = harness.Create();
  const testsupport::TempDir state;
  const std::int64_t now = platform::Now();
  {
    history::Store store(state / history::kHistoryFileName);
    ASSERT_EQ(store.Open(now), history::OpenOutcome::Ready);
    ASSERT_EQ(store.Write({reportfixture::Discharge(now - 120, 40000, 8000, "balanced"),
                           reportfixture::Discharge(now - 60, 39900, 8000, "balanced")}),
              history::WriteOutcome::Written);
  }
  window->Model().Ini().StateDirectory = state.Path().string() + "/";
  window->show();
  const std::string report = (state / "battery-report.html").string();
  const QString said = QString::fromUtf8("ブラウザーを起動できませんでした。レポートは %1 にあります")
                           .arg(QString::fromStdString(report));
  // Counts afresh on each call, since the list grows while events run.
  const auto balloons = [&] { return harness.Tray().balloons.size(); };

  QTextBrowser browser;
  // Qt now hands file: addresses to the browser's setSource slot instead of starting a program.
  // `browser` must live until the handler is removed. The checks in between are EXPECTs, which do
  // not leave the test, so the removal is always reached.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "setSource");
  window->OnCommand(ID_MENU_BATTERY_REPORT);
  EXPECT_TRUE(testsupport::RunEventsUntil([&] { return !browser.source().isEmpty(); }));
  EXPECT_EQ(browser.source().toLocalFile().toStdString(), report);
  EXPECT_EQ(balloons(), 0u);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

  // The same command with the handler gone: opening fails and exactly one balloon must appear. The
  // wait is an ASSERT because front() needs a non-empty list.
  window->OnCommand(ID_MENU_BATTERY_REPORT);
  ASSERT_TRUE(testsupport::RunEventsUntil([&] { return balloons() == 1; }));
  EXPECT_EQ(harness.Tray().balloons.front().first, said);
  EXPECT_TRUE(std::filesystem::exists(report));
}

}  // namespace
