// The fold-out battery panel of the monitor window: opening and closing,
// the list, the measurement commands, the record file and COPY.

#include "support/InLanguage.h"
#include "support/MonitorHarness.h"
#include "support/XServer.h"

#include "battery/MesureFile.h"
#include "battery/fixtures/MesureFixtures.h"
#include "battery/fixtures/SupplyTree.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "resources/ResourceIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

using mesuretest::LocalTime;
using testsupport::MonitorHarness;

namespace {

// Lays the attributes out as the kernel's sysfs does: one file per attribute under BAT0, holding
// the value and a line end. An attribute written again replaces the earlier value, and the others
// stay as they were.
void AddBattery(const MonitorHarness& harness, const batterytest::Attributes& attributes) {
  const std::filesystem::path supply = harness.dir / "power_supply" / "BAT0";
  std::filesystem::create_directories(supply);
  for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(supply / a.name, a.value + "\n");
}

// A window built as at start-up, on a fixture battery and a settable clock
// (12:00:05 local time on a day in May).
class BatteryPanelTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the harness folder exists and the settable clock
  // is already installed when the battery is written. No window exists yet: each test may still
  // change the battery, the settings file or the clock before it calls Window().
  BatteryPanelTest() : clock(LocalTime(2026, 5, 12, 12, 0, 5)), installed(clock) {
    AddBattery(harness, batterytest::EnergyBattery());
  }

  // The window takes up the settings and a saved record while it is built, so anything a test
  // wants it to find at start-up must be on disk before this call.
  std::unique_ptr<CLumivexDlg> Window() {
    auto window = harness.Create();
    return window;
  }
  std::filesystem::path RecordPath() const { return harness.dir / kMesureFileName; }
  // An energy of the fixture battery ("energy_now", "energy_full") in mWh,
  // as the kernel tells it; the window reads it at its next tick.
  void SetEnergy(const char* attribute, std::uint64_t milliwattHours) const {
    // The file counts in thousandths of a mWh: 37000 mWh is written as 37000000. The 64-bit
    // parameter matters for the widest value used here, 2000000000 mWh, whose product no longer
    // fits 32 bits.
    testsupport::WriteFile(harness.dir / "power_supply" / "BAT0" / attribute,
                           std::to_string(milliwattHours * 1000) + "\n");
  }
  // A tick `seconds` on, with the battery at `capacity` mWh.
  void TickLater(CLumivexDlg& w, std::int64_t seconds, std::uint64_t capacity) {
    // Clock and battery file are both changed before the tick, so that the tick sees the new time
    // together with the new charge. OnTimer is called directly, so no event loop has to run. The
    // list follows only if the new time is due for a refresh; otherwise just the model has the new
    // reading.
    clock.Advance(seconds);
    SetEnergy("energy_now", capacity);
    w.OnTimer(0);
  }
  // START, with the panel open, on a full battery of 45000 mWh at 12:00:00:
  // the ticks of whole tens of seconds later refresh the list.
  std::unique_ptr<CLumivexDlg> MeasuringFromFull() {
    // The battery and the clock are set before the window is built, so the start reading is 45000
    // of 45000 mWh. Starting at second 0 makes the later ticks land on refresh seconds: 30 s on is
    // 12:00:30, and 5400 s on is 13:30:00.
    SetEnergy("energy_full", 45000);
    SetEnergy("energy_now", 45000);
    clock.Set(LocalTime(2026, 5, 12, 12, 0, 0));
    auto w = Window();
    w->OnCommand(IDC_REST);
    w->OnCommand(IDC_MESURE_START);
    return w;
  }

  // Numbers the fixed rows 0 to 5 across the first two groups, as the list's own captions do: rows
  // 0 and 1 are children of group 0, and row 4, for example, is child 2 of group 1. The estimate's
  // group is out of reach from here.
  static QTreeWidgetItem* Row(CLumivexDlg& w, int row) {
    QTreeWidget& list = *w.BatteryList;
    return row < 2 ? list.topLevelItem(0)->child(row) : list.topLevelItem(1)->child(row - 2);
  }
  static QString Cell(CLumivexDlg& w, int row, int column) { return Row(w, row)->text(column); }
  static QString MesureHeader(CLumivexDlg& w) { return w.BatteryList->topLevelItem(1)->text(0); }

  // The order of these members matters: the clock is declared before the service that installs it,
  // so it is built first and is destroyed only after the installation has ended.
  MonitorHarness harness;
  platform::SettableClock clock;
  platform::ScopedService<platform::Clock> installed;
};

// The growth is downwards only, from 124 to 288 pixels, with the top left corner fixed. REST only
// opens and the arrow only closes, so each of them, pressed twice, must leave the geometry alone
// the second time.
TEST_F(BatteryPanelTest, RestGrowsTheWindowInPlaceAndTheArrowShrinksIt) {
  auto w = Window();
  const QRect collapsed = w->geometry();
  ASSERT_EQ(collapsed.size(), QSize(484, 124));
  w->OnCommand(IDC_REST);
  EXPECT_EQ(w->geometry(), QRect(collapsed.topLeft(), QSize(484, 288)));
  EXPECT_EQ(w->PanelOpen, 1);
  EXPECT_TRUE(w->PanelExpanded);
  // The points are in window coordinates and lie below the collapsed height of 124, so they can be
  // inside the shape only while the panel is open. A resize that forgot to renew the mask would
  // show up here.
  EXPECT_TRUE(w->mask().contains(QPoint(10, 200))) << "the list is inside the shape";
  EXPECT_TRUE(w->mask().contains(QPoint(370, 265))) << "COPY is inside the shape";
  EXPECT_FALSE(w->mask().contains(QPoint(420, 200))) << "beside the buttons is see-through";

  w->OnCommand(IDC_REST);
  EXPECT_EQ(w->geometry(), QRect(collapsed.topLeft(), QSize(484, 288))) << "REST while open changes nothing";

  w->OnCommand(IDC_PANEL_TOGGLE);
  EXPECT_EQ(w->geometry(), collapsed);
  EXPECT_EQ(w->PanelOpen, 0);
  EXPECT_FALSE(w->PanelExpanded);
  EXPECT_FALSE(w->mask().contains(QPoint(10, 200)));
  w->OnCommand(IDC_PANEL_TOGGLE);
  EXPECT_EQ(w->geometry(), collapsed) << "the arrow while closed changes nothing";
}

// The same growth on a mapped window, where the platform takes part in the resize. Events are
// processed after each step so that the position and size are compared after the platform's answer
// has arrived.
TEST_F(BatteryPanelTest, ShownWindowKeepsItsPlaceWhenItGrows) {
  auto w = Window();
  w->show();
  QCoreApplication::processEvents();
  const QPoint place = w->pos();
  w->OnCommand(IDC_REST);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->pos(), place);
  EXPECT_EQ(w->size(), QSize(484, 288));
  EXPECT_TRUE(w->mask().contains(QPoint(10, 200)));
  w->OnCommand(IDC_PANEL_TOGGLE);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->pos(), place);
  EXPECT_EQ(w->size(), QSize(484, 124));
  w->hide();
}

// The two groups of fixed rows, then the estimate's group.
TEST_F(BatteryPanelTest, ListIsCentredGroupsOfFixedRowsThenTheEstimate) {
  auto w = Window();
  w->OnCommand(IDC_REST);
  QTreeWidget& list = *w->BatteryList;
  ASSERT_EQ(list.topLevelItemCount(), 3);
  EXPECT_EQ(list.topLevelItem(2)->text(0), QString::fromUtf8("見積もり"));
  EXPECT_EQ(list.topLevelItem(2)->child(0)->text(0), QStringLiteral("6."));
  EXPECT_EQ(list.columnCount(), 8);
  EXPECT_TRUE(list.isHeaderHidden());
  EXPECT_EQ(list.indentation(), 0);
  EXPECT_FALSE(list.rootIsDecorated());
  EXPECT_FALSE(list.itemsExpandable());
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
  // Column 0 has no width, which hides the row numbers \"0.\" to \"6.\". The group captions are in
  // column 0 too and stay visible only because their rows span all the columns, as checked below.
  EXPECT_EQ(list.columnWidth(0), 0);
  const char* const headers[2] = {"バッテリー 基本情報", "放充電量"};
  for (int g = 0; g < 2; ++g) {
    QTreeWidgetItem* group = list.topLevelItem(g);
    EXPECT_EQ(group->text(0), QString::fromUtf8(headers[g]));
    EXPECT_TRUE(group->isFirstColumnSpanned());
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(group->textAlignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(group->childCount(), g == 0 ? 2 : 4);
  }
  // A nullptr marks a figure that depends on the battery or the measurement and is not compared
  // here; an empty string is compared, and the cell must really be empty.
  const char* const fixed[6][8] = {
      {"0.", "最大/設計", nullptr, "/", nullptr, "mWh", nullptr, "%"},
      {"1.", "現在容量", nullptr, "mWh", nullptr, "%", "", ""},
      {"2.", "開始/経過", nullptr, "/", nullptr, "", "", ""},
      {"3.", "開始時容量", nullptr, "mWh", nullptr, "%", "", ""},
      {"4.", "総変化量", nullptr, "mWh", nullptr, "%", "", ""},
      {"5.", "変化率/時", nullptr, "mWh/h", nullptr, "%/h", "", ""},
  };
  // The figures in columns 2, 4 and 6 and the captions in column 1 are set to the right, next to
  // the separators and units that follow them on the left.
  const bool right[8] = {false, true, true, false, true, false, true, false};
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 8; ++column) {
      SCOPED_TRACE(testing::Message() << row << "," << column);
      if (fixed[row][column] != nullptr) {
        EXPECT_EQ(Cell(*w, row, column), QString::fromUtf8(fixed[row][column]));
      }
      EXPECT_EQ(Row(*w, row)->textAlignment(column) & Qt::AlignHorizontal_Mask,
                right[column] ? Qt::AlignRight : Qt::AlignLeft);
    }
  }
  // Column 0 is left out, because its zero width could not hold the row number it contains.
  const QFontMetrics metrics(list.font());
  for (int column = 1; column < 8; ++column) {
    for (int row = 0; row < 6; ++row) {
      EXPECT_GE(list.columnWidth(column), metrics.horizontalAdvance(Cell(*w, row, column))) << row << "," << column;
    }
  }
  // Both widths are noted before the figures change, to show that a refresh refits the value
  // column to its text while the unit column, whose text is the same, keeps its width.
  const int valueWidth = list.columnWidth(2);
  const int unitWidth = list.columnWidth(3);
  // Ten digits instead of five make the text wider without leaving the range of a 32-bit unsigned
  // number of mWh.
  SetEnergy("energy_full", 2000000000);
  clock.Set(LocalTime(2026, 5, 12, 12, 0, 10));  // the list's timed refresh is due
  w->OnTimer(0);
  EXPECT_GT(list.columnWidth(2), valueWidth) << "value columns fitted at every refresh";
  EXPECT_EQ(list.columnWidth(3), unitWidth);
  EXPECT_GE(list.columnWidth(2), metrics.horizontalAdvance(QStringLiteral("2000000000")));
  EXPECT_LT(list.columnWidth(2), metrics.horizontalAdvance(QStringLiteral("2000000000")) + 40) << "and not wider";
}

TEST_F(BatteryPanelTest, CommandButtonsAreCaptionedAndAutoShowsItsSetting) {
  // The settings file is written first, so the window comes up with AUTO already on and the button
  // has to show it without a press.
  harness.WriteIni("[MESURE_BATTERY]\nAutoMesure=1\n");
  auto w = Window();
  // The captions are set when the panel opens: before REST the first button still has its initial
  // text.
  EXPECT_EQ(w->MesureButtons[0].GetWindowText(), QStringLiteral("CMD1"));
  w->OnCommand(IDC_REST);
  const char* const captions[5] = {"START", "STOP", "RESET", "AUTO", "COPY"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(w->MesureButtons[i].GetWindowText(), QString::fromLatin1(captions[i]));
    EXPECT_TRUE(w->MesureButtons[i].isVisibleTo(w.get()));
  }
  CButtonBar& autoButton = w->MesureButtons[3];
  EXPECT_EQ(autoButton.m_faceColor, 0x00808080u);
  EXPECT_EQ(autoButton.m_textColor, 0u);
  EXPECT_EQ(autoButton.m_barColor, 0x00A0FFFFu);
  EXPECT_EQ(autoButton.m_barTextColor, 0u);
  // The button's bar stands for the setting: m_value is 1.0 while AutoMesure is on and 0.0 while
  // it is off. START, which is no switch, stays at 0.0.
  EXPECT_EQ(autoButton.m_value, 1.0);
  EXPECT_EQ(w->MesureButtons[0].m_value, 0.0);

  // Each press must change three things together: the setting in the model, the bar of the button
  // and the line in the settings file, which is read back from disk here.
  w->OnCommand(IDC_MESURE_AUTO);
  EXPECT_FALSE(w->Model().Settings().AutoMesure);
  EXPECT_EQ(autoButton.m_value, 0.0);
  EXPECT_NE(harness.ReadIni().find("AutoMesure=0"), std::string::npos);
  w->OnCommand(IDC_MESURE_AUTO);
  EXPECT_TRUE(w->Model().Settings().AutoMesure);
  EXPECT_NE(harness.ReadIni().find("AutoMesure=1"), std::string::npos);
}

// With the panel folded, the command ids must be ignored even when they arrive. All five are sent,
// and the two files show that nothing was saved either: START would have created the record and
// AUTO the settings file.
TEST_F(BatteryPanelTest, CommandsWhileClosedDoNothing) {
  auto w = Window();
  for (int id : {IDC_MESURE_START, IDC_MESURE_STOP, IDC_MESURE_RESET, IDC_MESURE_AUTO, IDC_MESURE_COPY}) {
    w->OnCommand(id);
  }
  EXPECT_EQ(w->Model().State().Mesure.State, Idle);
  EXPECT_FALSE(w->Model().Settings().AutoMesure);
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath()));
  // The second half goes through open and closed again, since a panel that was once open could
  // leave the commands enabled.
  w->OnCommand(IDC_REST);
  w->OnCommand(IDC_PANEL_TOGGLE);
  w->OnCommand(IDC_MESURE_START);
  EXPECT_EQ(w->Model().State().Mesure.State, Idle) << "nor after the panel was closed again";
}

TEST_F(BatteryPanelTest, NoRecordAtStartShowsPlaceholdersAndTheBatteryFigures) {
  auto w = Window();
  EXPECT_EQ(w->Model().State().Mesure.State, Idle);
  w->OnCommand(IDC_REST);
  // The figures of the fixture battery: 50160 of 57020 mWh is 87.97 %, the full charge against the
  // design. In the next row 37620 of 50160 mWh is 75.00 %, the present charge against the full
  // charge, not against the design.
  EXPECT_EQ(Cell(*w, 0, 2), QStringLiteral("50160"));
  EXPECT_EQ(Cell(*w, 0, 4), QStringLiteral("57020"));
  EXPECT_EQ(Cell(*w, 0, 6), QStringLiteral("87.97"));
  EXPECT_EQ(Cell(*w, 1, 2), QStringLiteral("37620"));
  EXPECT_EQ(Cell(*w, 1, 4), QStringLiteral("75.00"));
  for (int row = 2; row < 6; ++row) {
    EXPECT_EQ(Cell(*w, row, 2), QStringLiteral("-")) << row;
    EXPECT_EQ(Cell(*w, row, 4), QStringLiteral("-")) << row;
  }
  EXPECT_EQ(MesureHeader(*w), QStringLiteral("放充電量"));
}

TEST_F(BatteryPanelTest, NoBatteryShowsNoPerCentRatherThanADivisionByZero) {
  // The folder goes before the window is built, so no battery is found from the first reading on.
  // The capacities then read 0, and every percentage that would divide by them must be a dash.
  std::filesystem::remove_all(harness.dir / "power_supply" / "BAT0");
  auto w = Window();
  w->OnCommand(IDC_REST);
  EXPECT_EQ(Cell(*w, 0, 2), QStringLiteral("0"));
  EXPECT_EQ(Cell(*w, 0, 6), QStringLiteral("-"));
  EXPECT_EQ(Cell(*w, 1, 4), QStringLiteral("-"));
  // START is accepted without a battery too, so the percentages of the start capacity and of the
  // total change also have a zero to divide by.
  w->OnCommand(IDC_MESURE_START);
  EXPECT_EQ(Cell(*w, 3, 4), QStringLiteral("-"));
  EXPECT_EQ(Cell(*w, 4, 4), QStringLiteral("-"));
}

TEST_F(BatteryPanelTest, StartTwiceSamplesAgainWithoutRewritingTheFile) {
  auto w = Window();
  w->OnCommand(IDC_REST);
  w->OnCommand(IDC_MESURE_START);
  EXPECT_EQ(w->Model().State().Mesure.State, Measuring);
  EXPECT_EQ(w->Model().State().Mesure.StartTime, clock.NowUtcSeconds());
  EXPECT_EQ(w->Model().State().Mesure.LastTime, clock.NowUtcSeconds());
  // The start reading is the fixture's charge as read when the window was built or at START; the
  // later samples are compared with it.
  EXPECT_EQ(w->Model().State().Mesure.StartReading.Capacity, 37620u);
  EXPECT_EQ(MesureHeader(*w), QStringLiteral("放充電量 （測定中）"));
  EXPECT_EQ(Cell(*w, 2, 2), QStringLiteral("12:00"));
  ASSERT_TRUE(std::filesystem::exists(RecordPath()));
  // The file is removed so that a second write would be noticed: if START wrote again, even with
  // the same bytes, the file would be back.
  std::filesystem::remove(RecordPath());

  // The tick falls on 12:01:34, which is no refresh second, so the list still shows the old
  // figures. One second later START takes a sample of its own: LastTime moves on to that second
  // and the list is brought up to date.
  TickLater(*w, 89, 37000);
  clock.Advance(1);
  w->OnCommand(IDC_MESURE_START);
  EXPECT_FALSE(std::filesystem::exists(RecordPath())) << "the second START writes nothing";
  EXPECT_EQ(w->Model().State().Mesure.LastTime, clock.NowUtcSeconds());
  EXPECT_EQ(w->Model().State().Mesure.StartReading.Capacity, 37620u);
  // The 90 seconds since the first START show as one full minute, and the change is 37000 - 37620
  // = -620 mWh.
  EXPECT_EQ(Cell(*w, 2, 4), QStringLiteral("00:01"));
  EXPECT_EQ(Cell(*w, 4, 2), QStringLiteral("-620"));
}

TEST_F(BatteryPanelTest, StopFiveMinutesStartKeepsTheStartAndCountsTheStop) {
  auto w = Window();
  w->OnCommand(IDC_REST);
  w->OnCommand(IDC_MESURE_START);
  // The start time and the bytes of the record are kept from the first START, so that both STOP
  // and the resume can be compared with them.
  const std::int64_t start = w->Model().State().Mesure.StartTime;
  const std::string record = testsupport::ReadFile(RecordPath());
  clock.Advance(60);
  w->OnCommand(IDC_MESURE_STOP);
  EXPECT_EQ(w->Model().State().Mesure.State, Stopped);
  EXPECT_EQ(MesureHeader(*w), QStringLiteral("放充電量 （停止）"));
  EXPECT_EQ(testsupport::ReadFile(RecordPath()), record) << "STOP leaves the file";
  clock.Advance(5 * 60);
  w->OnCommand(IDC_MESURE_START);
  EXPECT_EQ(w->Model().State().Mesure.State, Measuring);
  EXPECT_EQ(w->Model().State().Mesure.StartTime, start);
  // The time spent stopped counts as elapsed: 60 s of measuring and 300 s of pause make 360 s, or
  // six minutes.
  EXPECT_EQ(Cell(*w, 2, 4), QStringLiteral("00:06"));
  EXPECT_EQ(testsupport::ReadFile(RecordPath()), record) << "the resume writes the same start again";
}

// Walks RESET through the three states: nothing happens when idle or measuring, and only from
// stopped does it return to idle and delete the record. To discard a running measurement, STOP has
// to come first.
TEST_F(BatteryPanelTest, ResetActsOnlyOnAStoppedMeasurement) {
  auto w = Window();
  w->OnCommand(IDC_REST);
  w->OnCommand(IDC_MESURE_RESET);
  EXPECT_EQ(w->Model().State().Mesure.State, Idle);
  w->OnCommand(IDC_MESURE_START);
  w->OnCommand(IDC_MESURE_RESET);
  EXPECT_EQ(w->Model().State().Mesure.State, Measuring) << "RESET while measuring does nothing";
  EXPECT_TRUE(std::filesystem::exists(RecordPath()));
  w->OnCommand(IDC_MESURE_STOP);
  w->OnCommand(IDC_MESURE_RESET);
  EXPECT_EQ(w->Model().State().Mesure.State, Idle);
  EXPECT_FALSE(std::filesystem::exists(RecordPath()));
  // Back in idle, the rows of the measurement show dashes again, as on a window that never had a
  // record.
  for (int row = 2; row < 6; ++row) EXPECT_EQ(Cell(*w, row, 2), QStringLiteral("-")) << row;
  EXPECT_EQ(MesureHeader(*w), QStringLiteral("放充電量"));
  w->OnCommand(IDC_MESURE_STOP);
  EXPECT_EQ(w->Model().State().Mesure.State, Idle) << "STOP while idle does nothing";
}

TEST_F(BatteryPanelTest, TimedRefreshOnceAtEachTenthSecond) {
  auto w = Window();
  w->OnCommand(IDC_REST);
  // The cell with the present capacity tells whether the list was refreshed: the battery file
  // changes at each step, but the cell changes only with a refresh.
  const auto shownCapacity = [&] { return Cell(*w, 1, 2); };
  ASSERT_EQ(shownCapacity(), QStringLiteral("37620"));
  // Opening the panel fills the list at once, but leaves LastRefreshSecond at -1, which equals no
  // second of a minute, so the first tick at a tenth second is not held back.
  ASSERT_EQ(w->LastRefreshSecond, -1) << "a forced refresh does not count";

  struct Step {
    int second;
    std::uint32_t capacity;
    const char* shown;
  };
  // Second 9 is not due and keeps 37620. Second 10 is due and shows 36900, but a second tick
  // within the same second must not refresh again, so 36800 never appears. Second 11 is not due,
  // and second 20 is.
  const Step steps[] = {
      {9, 37000, "37620"}, {10, 36900, "36900"}, {10, 36800, "36900"}, {11, 36700, "36900"}, {20, 36600, "36600"},
  };
  for (const Step& s : steps) {
    clock.Set(LocalTime(2026, 5, 12, 12, 0, s.second));
    SetEnergy("energy_now", s.capacity);
    w->OnTimer(0);
    EXPECT_EQ(shownCapacity(), QString::fromUtf8(s.shown)) << "at second " << s.second;
  }
  EXPECT_EQ(w->LastRefreshSecond, 20);

  // Only the second of the minute is remembered, not the minute. A tick at 12:01:20 directly after
  // a refresh at 12:00:20 therefore counts as the same second, and the list keeps 36600 although
  // the battery now has 36500.
  clock.Set(LocalTime(2026, 5, 12, 12, 1, 20));
  SetEnergy("energy_now", 36500);
  w->OnTimer(0);
  EXPECT_EQ(shownCapacity(), QStringLiteral("36600")) << "second 20 of the next minute follows second 20";
  // Second 30 would be due and differs from the remembered 20, so only the closed panel can be the
  // reason that nothing is refreshed.
  clock.Set(LocalTime(2026, 5, 12, 12, 1, 30));
  w->OnCommand(IDC_PANEL_TOGGLE);
  w->OnTimer(0);
  EXPECT_EQ(w->LastRefreshSecond, 20) << "no refresh while closed";
}

// Calls the model directly, not through a button. A restart takes a new start time and a new start
// reading and writes them to the file, unlike START after STOP, which keeps the old start.
TEST_F(BatteryPanelTest, RestartMesureRewritesTheRecordFromTheReading) {
  auto w = Window();
  w->OnCommand(IDC_REST);
  w->OnCommand(IDC_MESURE_START);
  w->OnCommand(IDC_MESURE_STOP);
  // LastTime is kept for comparison: the restart moves StartTime on by an hour, but leaves
  // LastTime where the last sample put it.
  const std::int64_t lastTime = w->Model().State().Mesure.LastTime;
  TickLater(*w, 3600, 30000);
  w->Model().RestartMesure();
  EXPECT_EQ(w->Model().State().Mesure.State, Measuring);
  EXPECT_EQ(w->Model().State().Mesure.StartTime, clock.NowUtcSeconds());
  // The new start reading is the one the last tick brought in, 30000 mWh.
  EXPECT_EQ(w->Model().State().Mesure.StartReading.Capacity, 30000u);
  EXPECT_EQ(w->Model().State().Mesure.LastTime, lastTime);
  // The expected bytes are made from the model's present state, so this checks the file against
  // the state and not the format of the record.
  EXPECT_EQ(testsupport::ReadFile(RecordPath()), EncodeMesureRecord(MakeMesureRecord(w->Model().State().Mesure)));
}

TEST_F(BatteryPanelTest, RecordSurvivesTheWindow) {
  // The inner block destroys the first window before the second is built, as with two runs of the
  // program. The second can know the start only from the record file.
  std::int64_t start = 0;
  {
    auto w = Window();
    w->OnCommand(IDC_REST);
    w->OnCommand(IDC_MESURE_START);
    start = w->Model().State().Mesure.StartTime;
    w->OnCommand(IDC_MESURE_STOP);
  }
  clock.Advance(600);
  auto w = Window();
  // STOP does not touch the file, so the record says nothing of it, and a window that finds a
  // record goes on measuring.
  EXPECT_EQ(w->Model().State().Mesure.State, Measuring) << "a stopped measurement comes back running";
  EXPECT_EQ(w->Model().State().Mesure.StartTime, start);
  EXPECT_EQ(w->Model().State().Mesure.StartReading.Capacity, 37620u);
  w->OnCommand(IDC_REST);
  EXPECT_EQ(Cell(*w, 2, 2), QStringLiteral("12:00"));
  EXPECT_EQ(Cell(*w, 3, 2), QStringLiteral("37620"));
}

TEST_F(BatteryPanelTest, RecordThatCannotBeWrittenKeepsTheMeasurementAndIsTriedAgain) {
  // A folder in the place of the record makes it impossible to write a file of that name, whatever
  // the user's rights. It is no readable record either, so the window starts idle.
  std::filesystem::create_directory(RecordPath());
  auto w = Window();
  EXPECT_EQ(w->Model().State().Mesure.State, Idle);
  w->OnCommand(IDC_REST);
  w->OnCommand(IDC_MESURE_START);
  EXPECT_EQ(w->Model().State().Mesure.State, Measuring);
  EXPECT_TRUE(std::filesystem::is_directory(RecordPath()));
  // The failed write must leave nothing behind inside the folder.
  EXPECT_TRUE(std::filesystem::is_empty(RecordPath()));
  // With the folder gone the path is free again. STOP writes nothing, so it is the START after it
  // that brings the record to disk.
  std::filesystem::remove(RecordPath());
  w->OnCommand(IDC_MESURE_STOP);
  w->OnCommand(IDC_MESURE_START);
  EXPECT_EQ(testsupport::ReadFile(RecordPath()), EncodeMesureRecord(MakeMesureRecord(w->Model().State().Mesure)))
      << "written at the resume";
}

// Runs body while a modal box is open: the box's text, icon and buttons,
// then OK.
struct ModalBox {
  // Stays false when no message box came up, so a test can tell that from a box with an empty
  // text.
  bool seen = false;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QWidget* parent = nullptr;
};

// Must be called before the command that opens the box, since that command returns only when the
// box is closed; the timer then fires inside the box's own event loop. If no message box is active
// after 10 ms it arms itself again. The ModalBox is held by reference and has to outlive the wait.
void AcceptNextModalBox(ModalBox& box) {
  QTimer::singleShot(10, [&box] {
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (message == nullptr) {
      AcceptNextModalBox(box);
      return;
    }
    // Everything is copied before the click, because OK ends the box and the message may be gone
    // afterwards.
    box.seen = true;
    box.text = message->text();
    box.icon = message->icon();
    box.buttons = message->standardButtons();
    box.parent = message->parentWidget();
    message->button(QMessageBox::Ok)->click();
  });
}

TEST_F(BatteryPanelTest, CopyPutsTheReportOnTheClipboardAndConfirmsIt) {
  auto w = MeasuringFromFull();
  TickLater(*w, 30, 44990);
  // After 30 s the list still shows a dash for the rate per hour, while the report below already
  // gives one: the two don't follow the same rule.
  EXPECT_EQ(Cell(*w, 5, 2), QStringLiteral("-"));

  // Emptied first, so that text left by an earlier test can't pass for this one's report.
  QApplication::clipboard()->clear();
  ModalBox box;
  AcceptNextModalBox(box);
  w->OnCommand(IDC_MESURE_COPY);
  ASSERT_TRUE(box.seen);
  // The change is 44990 - 45000 = -10 mWh, and -10 of 45000 is -0.02 %. Over 30 s that is -10 *
  // 3600 / 30 = -1200 mWh an hour, or -2.67 % an hour. Half a minute shows as 00:00.
  const QString report =
      QStringLiteral("経過時間　00:00\n総変化量　-10 mWh ( -0.02% )\n変化量/h　-1200 mWh/h ( -2.67%/h )\n");
  EXPECT_EQ(box.text, QStringLiteral("クリップボードにコピーしました\n\n") + report);
  EXPECT_EQ(box.icon, QMessageBox::Information);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
  EXPECT_EQ(box.parent, w.get());

  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), report);
  // The same report in the Japanese code page, with CR LF line ends where the plain text has LF
  // alone. The literal is cut into pieces because a hex escape takes in all hex digits that
  // follow: joined to \"00:00\", the \\x40 before it would swallow the zeros.
  const QByteArray cp932 =
      "\x8c\x6f\x89\xdf\x8e\x9e\x8a\xd4\x81\x40"
      "00:00\r\n"
      "\x91\x8d\x95\xcf\x89\xbb\x97\xca\x81\x40"
      "-10 mWh ( -0.02% )\r\n"
      "\x95\xcf\x89\xbb\x97\xca/h\x81\x40"
      "-1200 mWh/h ( -2.67%/h )\r\n";
  EXPECT_EQ(data->data(QStringLiteral("text/plain;charset=Shift_JIS")), cp932);
}

// In English the report is the same three lines, as plain text only, and
// the list and its confirmation are English too.
TEST_F(BatteryPanelTest, CopyInEnglishIsPlainTextWithTheSameThreeLines) {
  // Chosen before the window is built and in force until after the window is gone, as it is
  // declared first and so destroyed last.
  const testsupport::InLanguage english(language::Language::English);
  auto w = MeasuringFromFull();
  // 5400 s are an hour and a half: the change is -4500 of 45000 mWh, or -10.00 %, and the rate is
  // -4500 / 1.5 = -3000 mWh, or -6.67 %, an hour. The tick at 13:30:00 also refreshes the list, so
  // the header and the rows can be read directly.
  TickLater(*w, 5400, 40500);
  EXPECT_EQ(w->BatteryList->topLevelItem(0)->text(0), QStringLiteral("Battery basics"));
  EXPECT_EQ(w->BatteryList->topLevelItem(1)->text(0), QStringLiteral("Discharge/charge (measuring)"));
  EXPECT_EQ(Cell(*w, 4, 1), QStringLiteral("Total change"));
  // The English captions leave the figures room in the list, as the Japanese do.
  int columns = 0;
  // The columns together must not be wider than the visible part of the list, or the figures on
  // the right would need scrolling.
  for (int column = 0; column < w->BatteryList->columnCount(); ++column) columns += w->BatteryList->columnWidth(column);
  EXPECT_LE(columns, w->BatteryList->viewport()->width());

  QApplication::clipboard()->clear();
  ModalBox box;
  AcceptNextModalBox(box);
  w->OnCommand(IDC_MESURE_COPY);
  ASSERT_TRUE(box.seen);
  const QString report =
      QStringLiteral("Elapsed time 01:30\nTotal change -4500 mWh ( -10.00% )\nChange/h -3000 mWh/h ( -6.67%/h )\n");
  EXPECT_EQ(box.text, QStringLiteral("Copied to the clipboard\n\n") + report);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), report);
  EXPECT_FALSE(data->hasFormat(QStringLiteral("text/plain;charset=Shift_JIS")));
}

TEST_F(BatteryPanelTest, CopyAfterResetReportsTheResetMeasurement) {
  auto w = MeasuringFromFull();
  TickLater(*w, 5400, 40500);
  // STOP comes first because RESET acts only on a stopped measurement. The state is idle and the
  // record deleted after that, yet COPY still has to give the last figures: 01:30 elapsed and
  // -4500 mWh, not dashes or zeros.
  w->OnCommand(IDC_MESURE_STOP);
  w->OnCommand(IDC_MESURE_RESET);
  ModalBox box;
  AcceptNextModalBox(box);
  w->OnCommand(IDC_MESURE_COPY);
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("経過時間　01:30\n総変化量　-4500 mWh ( -10.00% )\n変化量/h　-3000 mWh/h ( -6.67%/h )\n"));
}

}  // namespace

namespace {

// Asks the shell, whose \"command -v\" ends with status 0 only if the name can be run. The name
// goes into the command line unquoted, so it has to be a plain program name.
bool HaveProgram(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Sets DISPLAY for this one command only, so the test's own environment stays as it is. Error
// output is dropped, and a command that fails simply gives little or no text. The pipe is read to
// its end and closed, which waits for the command: on return, a click or key press has been sent.
std::string RunOnDisplay(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The gadget's executable in a folder of its own, started and stopped.
class GadgetProcess {
 public:
  // `lang`, when given, is the only locale variable the gadget sees.
  GadgetProcess(const std::filesystem::path& exe, const std::string& display, const char* lang = nullptr)
      : m_display(display) {
    // The parent only keeps the pid; the window appears later, hence WaitForWindow. The child sets
    // up its own environment before it becomes the gadget. The bus addresses point at sockets that
    // don't exist, which keeps the desktop session and the system services of the machine out of
    // the test.
    m_pid = ::fork();
    if (m_pid == 0) {
      // These three variables take precedence over LANG for the language of messages, so they must
      // go or the tester's own locale would win. Without `lang`, the child keeps the locale it
      // inherits.
      if (lang != nullptr) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", lang, 1);
      }
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-session", 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~GadgetProcess() {
    // Ends the process also when an ASSERT leaves a test early. After Quit the pid is -1, and the
    // check keeps it from being used again: kill with -1 would signal every process the user may
    // signal.
    if (m_pid > 0) Quit();
  }

  // True once a window of the geometry is at the top left of the screen
  // and none of the other.
  bool WaitForWindow(const char* geometry, const char* gone = nullptr, int attempts = 200) {
    // With the default of 200 attempts, 50 ms apart, the wait lasts at least 10 s before it gives
    // up; the runs of xwininfo come on top.
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const std::string tree = RunOnDisplay(m_display, "xwininfo -root -tree");
      if (tree.find(geometry) != std::string::npos && (gone == nullptr || tree.find(gone) == std::string::npos)) {
        return true;
      }
      ::usleep(50000);
    }
    return false;
  }
  // REST, and the window has grown.
  bool OpenPanel();
  // A command button, then the arrow: once the window has shrunk, the
  // command has been handled before it.
  bool PressThenClose(int buttonY);
  // The coordinates are those of the screen, which equal the window's own as long as it sits at
  // 0,0. Move and click go in one call, so nothing comes between them.
  void Click(int x, int y) {
    RunOnDisplay(m_display, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  // A termination request, as at logout; the exit status.
  int Quit() {
    ::kill(m_pid, SIGTERM);
    // The wait has no time limit: a gadget that ignored SIGTERM would hold the test here.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Marks the process as collected, so that the destructor doesn't send a second signal to a pid
    // the system may have given away.
    m_pid = -1;
    // An end by signal is reported as a shell does it, 128 plus its number: an unhandled SIGTERM,
    // number 15, gives 143. A test that expects 0 thus asks for an orderly exit. A program that
    // could not be started shows as 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string m_display;
  pid_t m_pid = -1;
};

// Tells whether a file was written again even if its bytes are the same: replacing it changes the
// inode, and writing in place changes the time.
struct FileIdentity {
  ino_t inode = 0;
  std::int64_t modified = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat info {};
  // A missing file gives the all-zero identity, so two missing files compare as equal; a caller
  // who needs the file has to check for it separately.
  if (::stat(path.c_str(), &info) != 0) return {};
  // Seconds and nanoseconds are joined into one number, so two writes within the same second can
  // still differ.
  return {info.st_ino, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Centres of the controls, for a window at the top left of the screen.
constexpr int kRestX = 169, kRestY = 40;
// The arrow and the command buttons stand in one column, so one x serves all of them.
constexpr int kButtonsX = 372;
// The command buttons are 24 pixels apart: COPY, the fifth, is at 168 + 4 * 24 = 264.
constexpr int kArrowY = 140, kStartY = 168, kStopY = 192, kCopyY = 264;
// Written as xwininfo prints a geometry, width x height + x + y, because WaitForWindow looks for
// this text in its output.
constexpr char kCollapsed[] = "484x124+0+0";
constexpr char kExpanded[] = "484x288+0+0";

bool GadgetProcess::OpenPanel() {
  // A click that reaches a window still settling after being mapped is lost;
  // REST on an open panel does nothing, so clicking again is harmless.
  for (int attempt = 0; attempt < 5; ++attempt) {
    Click(kRestX, kRestY);
    // Each attempt waits for 40 rounds of 50 ms, at least 2 s, before the next click. The old
    // geometry must be gone as well as the new one present.
    if (WaitForWindow(kExpanded, kCollapsed, 40)) return true;
  }
  return false;
}

bool GadgetProcess::PressThenClose(int buttonY) {
  // The second click is sent without waiting for the first. Both go to the same window, which
  // handles its input in order, so a shrunken window means the command is done and its files can
  // be read.
  Click(kButtonsX, buttonY);
  Click(kButtonsX, kArrowY);
  return WaitForWindow(kCollapsed, kExpanded);
}

// The gadget's executable in a folder of its own, with its window at the
// top left of a private X server and the BATTERY zone open.
class BatteryPanelProcess : public ::testing::Test {
 protected:
  // The three programs are needed to see and work the window from outside; without them the tests
  // are skipped, not failed. Each test gets a fresh server and folder.
  void SetUp() override {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xwininfo")) {
      GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
    }
    server = std::make_unique<testsupport::XServer>(1280, 800, false);
    ASSERT_TRUE(server->Ready()) << server->Logs();
    // The gadget runs from a copy in the temporary folder, because it keeps its settings and its
    // record beside the executable. A test thus starts without a record and leaves nothing in the
    // build folder.
    std::filesystem::copy_file(LUMIVEX_BINARY, exe);
    // The position 0,0 is what makes the fixed click points and the geometry texts valid.
    testsupport::WriteFile(dir / "lumivex.ini", "[MAIN_WINDOW]\nXPosition=0\nYPosition=0\n[ZONES]\nZoneShow00=1\n");
  }
  std::unique_ptr<GadgetProcess> Start(const char* lang = nullptr) {
    return std::make_unique<GadgetProcess>(exe, server->Display(), lang);
  }

  // The folder has to be declared before the two paths, which are made from it when the fixture is
  // built. The gadget is a local of the test body, so it ends before the server and the folder go.
  std::unique_ptr<testsupport::XServer> server;
  testsupport::TempDir dir;
  const std::filesystem::path exe = dir / "lumivex";
  const std::filesystem::path record = dir / kMesureFileName;
};

// START, quit, start again: the same measurement runs on (a START then
// finds it running and leaves the record alone), also when it had been
// stopped before the quit.
TEST_F(BatteryPanelProcess, MeasurementRunsOnAcrossRestarts) {
  std::string started;
  {
    auto gadget = Start();
    ASSERT_TRUE(gadget->WaitForWindow(kCollapsed));
    ASSERT_TRUE(gadget->OpenPanel());
    ASSERT_TRUE(gadget->PressThenClose(kStartY));
    // Can be read at once: PressThenClose returns only after START has been handled.
    started = testsupport::ReadFile(record);
    ASSERT_GE(started.size(), 76u) << "START writes the record";
    EXPECT_EQ(gadget->Quit(), 0);
  }
  // Taken after the first quit, so that a write during shutdown would not be blamed on the next
  // round.
  const FileIdentity first = IdentityOf(record);
  // Both rounds do the same, but find different things: the first follows a quit while measuring,
  // and, as each round ends with STOP, the second follows a quit while stopped. In both, START
  // must leave inode and time of the record unchanged.
  for (const char* round : {"after START", "after STOP"}) {
    SCOPED_TRACE(round);
    auto gadget = Start();
    ASSERT_TRUE(gadget->WaitForWindow(kCollapsed));
    ASSERT_TRUE(gadget->OpenPanel());
    ASSERT_TRUE(gadget->PressThenClose(kStartY));
    EXPECT_EQ(IdentityOf(record), first) << "START found the measurement running";
    // The panel was closed to learn that START had been handled, so it has to be opened again for
    // STOP.
    ASSERT_TRUE(gadget->OpenPanel());
    ASSERT_TRUE(gadget->PressThenClose(kStopY));
    EXPECT_EQ(gadget->Quit(), 0);
  }
  EXPECT_EQ(testsupport::ReadFile(record), started);
}

// A termination request while the confirmation of COPY is open closes the
// gadget cleanly, the box with it.
TEST_F(BatteryPanelProcess, QuitWhileTheCopyConfirmationIsOpen) {
  auto gadget = Start();
  ASSERT_TRUE(gadget->WaitForWindow(kCollapsed));
  ASSERT_TRUE(gadget->OpenPanel());
  // The list of top-level windows before the click. The box is recognised by any change in this
  // list, so its title and language don't matter.
  const std::string before = RunOnDisplay(server->Display(), "xwininfo -root -children");
  gadget->Click(kButtonsX, kCopyY);
  bool boxShown = false;
  for (int attempt = 0; attempt < 100 && !boxShown; ++attempt) {
    boxShown = RunOnDisplay(server->Display(), "xwininfo -root -children") != before;
    ::usleep(50000);
  }
  EXPECT_TRUE(boxShown);
  // The status 0 shows that the gadget left by its normal way out, although the signal came while
  // COPY was still waiting for its box.
  EXPECT_EQ(gadget->Quit(), 0);
}

// The same while the settings sheet or the test dialog, opened from the
// title menu, is open: the menu they came from has gone by then.
// Opens the settings sheet ("s") or the test dialog ("t") from the title
// menu; the top-level windows once it is up, or nothing.
std::string OpenFromTitleMenu(GadgetProcess& gadget, const std::string& display, const char* key) {
  // A point on the title, in screen coordinates, that brings up the menu.
  constexpr int kTitleX = 59, kTitleY = 12;
  // A click on a window still settling after being mapped is lost.
  for (int attempt = 0; attempt < 5; ++attempt) {
    gadget.Click(kTitleX, kTitleY);
    ::usleep(300000);
    // The pause before this gives the menu time to appear, since the key picks an entry of the
    // open menu. After the key the windows are looked at for up to 20 rounds of 50 ms, then the
    // click is tried anew.
    RunOnDisplay(display, std::string("xdotool key ") + key);
    for (int wait = 0; wait < 20; ++wait) {
      const std::string now = RunOnDisplay(display, "xwininfo -root -children");
      // The search respects case, so the panel's own window, titled with the file name
      // \"lumivex\", doesn't count as the sheet.
      if (now.find("Lumivex") != std::string::npos || now.find("Dialog") != std::string::npos) return now;
      ::usleep(50000);
    }
  }
  return {};
}

// The real program speaks the user's language: the settings sheet's title
// says which.
TEST_F(BatteryPanelProcess, TheLanguageFollowsTheLocale) {
  struct Case {
    const char* lang;
    bool english;
  };
  // A named locale other than Japanese gives English, so German does too. With \"C\" or an empty
  // LANG, no language is named and the gadget stays Japanese.
  const Case cases[] = {
      {"en_US.UTF-8", true}, {"de_DE.UTF-8", true}, {"ja_JP.UTF-8", false}, {"C", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    auto gadget = Start(c.lang);
    ASSERT_TRUE(gadget->WaitForWindow(kCollapsed));
    const std::string windows = OpenFromTitleMenu(*gadget, server->Display(), "s");
    // An empty result, when the sheet never opened, stops the test here and isn't taken for a
    // Japanese title in the next check.
    ASSERT_NE(windows.find("Lumivex"), std::string::npos) << "no settings sheet";
    EXPECT_EQ(windows.find("Lumivex Settings") != std::string::npos, c.english) << windows;
    EXPECT_EQ(gadget->Quit(), 0);
  }
}

TEST_F(BatteryPanelProcess, QuitWhileADialogOfTheTitleMenuIsOpen) {
  for (const char* key : {"s", "t"}) {
    SCOPED_TRACE(key);
    auto gadget = Start();
    ASSERT_TRUE(gadget->WaitForWindow(kCollapsed));
    // The sheet's title names the program, the test dialog's is "Dialog";
    // the panel's is the program's file name.
    const std::string before = RunOnDisplay(server->Display(), "xwininfo -root -children");
    // Makes sure that neither title is there before the menu is used; otherwise OpenFromTitleMenu
    // would report a dialog that never opened.
    ASSERT_EQ(before.find("Lumivex"), std::string::npos) << before;
    ASSERT_EQ(before.find("Dialog"), std::string::npos) << before;
    // Only tells that one of the two titles turned up, not which one belongs to the key.
    const bool dialogShown = !OpenFromTitleMenu(*gadget, server->Display(), key).empty();
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(gadget->Quit(), 0);
  }
}

}  // namespace
