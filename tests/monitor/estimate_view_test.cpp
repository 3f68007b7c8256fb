// The estimate as the window shows it: the words of the tooltip and of the
// list's third group, and, end to end on fixture batteries, what the
// window shows and what it records after a few seconds of ticks.

#include "support/InLanguage.h"
#include "support/MonitorHarness.h"

#include "support/EventLoop.h"

#include "battery/fixtures/SupplyTree.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "monitor/LumivexDlg.h"
#include "monitor/model/EstimateText.h"
#include "platform/Clock.h"
#include "resources/ResourceIds.h"

#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using testsupport::MonitorHarness;

namespace {

// Fills in an estimate that has a time and a rate; a negative rate means draining. The per-battery
// lines stay empty, which makes EstimateRows give a single row.
history::Estimate Figure(history::EstimateKind kind, std::int64_t seconds, double rate, bool toLimit = false) {
  history::Estimate e;
  e.kind = kind;
  e.seconds = seconds;
  e.rateW = rate;
  e.toLimit = toLimit;
  return e;
}

TEST(EstimateTextTest, TipsAndRowsInWords) {
  using K = history::EstimateKind;
  struct Case {
    history::Estimate estimate;
    bool mains;
    const char* tip;
    const char* caption;
    const char* value;
    const char* watts;
  };
  // Times are rounded to the nearest minute: 12329 s is 3:25:29 and reads 3:25, 6750 s is 1:52:30
  // and reads 1:53. The rate loses its sign and keeps one decimal, so -8.46 reads 8.5. Without a
  // rate the watts stay empty. For Estimating, the mains flag picks the caption, since the
  // estimate itself has no direction yet.
  const Case cases[] = {
      {Figure(K::ToEmpty, 13500, -8.0), false, "残り 3:45 · 8.0 W", "残り時間", "3:45", "8.0"},
      {Figure(K::ToEmpty, 12329, -8.46), false, "残り 3:25 · 8.5 W", "残り時間", "3:25", "8.5"},
      {Figure(K::ToFull, 2700, 8.0, true), true, "上限まで 0:45 · 8.0 W", "上限まで", "0:45", "8.0"},
      {Figure(K::ToFull, 6750, 8.0), true, "満充電まで 1:53 · 8.0 W", "満充電まで", "1:53", "8.0"},
      {Figure(K::ToEmpty, 99 * 3600, -0.3), false, "残り 99:00 · 0.3 W", "残り時間", "99:00", "0.3"},
      {{K::Estimating, 0, false, std::nullopt, {}}, false, "推定中", "残り時間", "推定中", ""},
      {{K::Estimating, 0, false, std::nullopt, {}}, true, "推定中", "満充電まで", "推定中", ""},
      {{K::PausedAtLimit, 0, false, std::nullopt, {}}, true, "上限で充電停止中", "充電状態", "上限で充電停止中", ""},
      {{K::NotCharging, 0, false, std::nullopt, {}}, true, "充電停止中", "充電状態", "充電停止中", ""},
      {{K::Full, 0, false, std::nullopt, {}}, true, "満充電", "充電状態", "満充電", ""},
      {{K::NoBattery, 0, false, std::nullopt, {}}, false, "", "残り時間", "-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    EXPECT_EQ(monitor::EstimateTip(c.estimate), QString::fromUtf8(c.tip));
    const std::vector<monitor::EstimateRow> rows = monitor::EstimateRows(c.estimate, c.mains);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(rows[0].values[0], QString::fromUtf8(c.value));
    EXPECT_EQ(rows[0].values[1], QString::fromUtf8(c.watts));
  }
  // With lines present the total comes first and one row per battery follows. These rows keep the
  // sign of the power, unlike the total, because one battery may behave differently from another.
  history::Estimate two = Figure(K::ToEmpty, 13500, -8.0);
  two.lines = {{"BAT0", 20.0, 44.44, -5.0}, {"BAT1", 10.0, 50.0, -3.0}};
  const std::vector<monitor::EstimateRow> rows = monitor::EstimateRows(two, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].caption, QStringLiteral("BAT1"));
  EXPECT_EQ(rows[2].values[0], QStringLiteral("10.0"));
  EXPECT_EQ(rows[2].values[1], QStringLiteral("50"));
  EXPECT_EQ(rows[2].values[2], QStringLiteral("-3.0"));
}

// The estimate in short, for the REST gauge and a tray that shows one line,
// in both languages: the time left, to the limit or to full, or the state.
TEST(EstimateTextTest, TheShortFormAndTheTipLineInBothLanguages) {
  using K = history::EstimateKind;
  struct Case {
    history::Estimate estimate;
    const char* japanese;
    const char* english;
  };
  const Case cases[] = {
      {Figure(K::ToEmpty, 12329, -8.46), "残り 3:25", "3:25 left"},
      {Figure(K::ToFull, 2700, 8.0, true), "上限まで 0:45", "0:45 until the limit"},
      {Figure(K::ToFull, 6750, 8.0), "満充電まで 1:53", "1:53 until full"},
      {{K::PausedAtLimit, 0, false, std::nullopt, {}}, "上限で充電停止中", "Charging paused at the limit"},
      {{K::Estimating, 0, false, std::nullopt, {}}, "推定中", "Estimating"},
      {{K::NoBattery, 0, false, std::nullopt, {}}, "", ""},
  };
  const QString tip = QString::fromUtf8("放 85% , バランス");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(monitor::EstimateShort(c.estimate), QString::fromUtf8(c.japanese));
    EXPECT_EQ(monitor::TipLine(tip, c.estimate),
              *c.japanese ? tip + QString::fromUtf8(" · ") + QString::fromUtf8(c.japanese) : tip);
    const testsupport::InLanguage english(language::Language::English);
    EXPECT_EQ(monitor::EstimateShort(c.estimate), QString::fromUtf8(c.english));
  }
}

// A window on fixture batteries, ticked once a second on a settable clock.
struct Rig {
  // The clock starts on a full minute, so the number of ticks so far gives the seconds and minutes
  // that the periodic work depends on. Members are initialised in the order they are declared:
  // clock has to stay above installed, which takes it in its constructor.
  Rig() : clock(1798761600), installed(clock) {}

  // Writes one file per attribute, ending in a newline as sysfs does. Calling it again for the
  // same name while a window runs is how the tests change a reading; files of attributes not in
  // the new set stay.
  void Battery(const std::string& name, const batterytest::Attributes& attributes) const {
    const std::filesystem::path supply = harness.dir / "power_supply" / name;
    std::filesystem::create_directories(supply);
    for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(supply / a.name, a.value + "\n");
  }
  void Mains(bool online) const { Battery("AC", batterytest::Mains(online)); }
  // The clock moves before the tick, so the first tick sees start + 1. OnTimer is called directly,
  // so minutes of ticks pass without waiting for real time.
  void Tick(CLumivexDlg& w, int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.Advance(1);
      w.OnTimer(CLumivexDlg::kTimerId);
    }
  }
  // Reads the first row of the list's third group, the estimate's. Neither pointer is checked, so
  // the list must have been filled before this is called.
  static QString Cell(CLumivexDlg& w, int column) { return w.BatteryList->topLevelItem(2)->child(0)->text(column); }
  std::filesystem::path Db() const { return harness.dir / history::kHistoryFileName; }

  MonitorHarness harness;
  platform::SettableClock clock;
  platform::ScopedService<platform::Clock> installed;
};

// Values are in sysfs units, micro-watt-hours and micro-watts: "30000000" is 30 Wh and "8000000"
// is 8 W. The serial keeps batteries apart in the history. Status comes from EnergyBattery unless
// a test overrides it.
batterytest::Attributes Draining(const char* energy, const char* full, const char* power, const char* serial) {
  return batterytest::With(
      batterytest::EnergyBattery(),
      {{"energy_now", energy}, {"energy_full", full}, {"power_now", power}, {"serial_number", serial}});
}

// The last sleep's row: none before the first sleep, a dash for what is not
// known, never a figure made up.
TEST(EstimateTextTest, TheLastSleepsRow) {
  EXPECT_FALSE(monitor::LastSleepRow(std::nullopt));
  struct Case {
    const char* name;
    report::SleepSession session;
    const char* values[3];
  };
  // 6 h 12 min reads 6:12, 410.4 mW reads 410 and 1.06 %/h reads 1.1. The mains case clears both
  // drains but keeps the length.
  report::SleepSession measured;
  measured.durationSeconds = 6 * 3600 + 12 * 60;
  measured.drainMw = 410.4;
  measured.drainPercentPerHour = 1.06;
  report::SleepSession onMains = measured;
  onMains.onMains = true;
  onMains.drainMw.reset();
  onMains.drainPercentPerHour.reset();
  // A session with nothing set still gives a row, all dashes; that differs from nullopt, which
  // gives no row.
  report::SleepSession endless;
  const Case cases[] = {
      {"measured", measured, {"6:12", "410", "1.1"}},
      {"on mains", onMains, {"6:12", "-", "-"}},
      {"no end known", endless, {"-", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<monitor::EstimateRow> row = monitor::LastSleepRow(c.session);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->caption, QString::fromUtf8("前回のスリープ"));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(row->values[k], c.values[k]) << k;
    EXPECT_EQ(row->units[1], "mW");
    EXPECT_EQ(row->units[2], "%/h");
  }
}

// The limit in force: its range, its unit and whether it is on; none
// where nothing tells of one, in both languages.
TEST(EstimateTextTest, TheChargeLimitsRow) {
  EXPECT_FALSE(monitor::ChargeLimitRow({}));
  EXPECT_FALSE(monitor::ChargeLimitRow({ChargeLimitSource::Kernel, {}, true, 40, std::nullopt}));
  struct Case {
    ChargeLimitNow limit;
    const char* japanese[2];
    const char* english[2];
  };
  const Case cases[] = {
      {{ChargeLimitSource::UPower, {"/b"}, true, 75, 80}, {"75–80", "オン"}, {"75–80", "On"}},
      {{ChargeLimitSource::UPower, {"/b"}, false, 75, 80}, {"75–80", "オフ"}, {"75–80", "Off"}},
      {{ChargeLimitSource::Kernel, {}, true, std::nullopt, 60}, {"60", "オン"}, {"60", "On"}},
  };
  for (const Case& c : cases) {
    for (const bool english : {false, true}) {
      std::optional<testsupport::InLanguage> shown;
      if (english) shown.emplace(language::Language::English);
      const std::optional<monitor::EstimateRow> row = monitor::ChargeLimitRow(c.limit);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->caption, english ? QStringLiteral("Charge limit") : QStringLiteral("充電の上限"));
      EXPECT_EQ(row->values[0], QString::fromUtf8(english ? c.english[0] : c.japanese[0]));
      EXPECT_EQ(row->units[0], QStringLiteral("%"));
      EXPECT_EQ(row->values[1], QString::fromUtf8(english ? c.english[1] : c.japanese[1]));
    }
  }
}

TEST(EstimateWindowTest, TheListAndTheTipShowTheEstimate) {
  struct Case {
    const char* name;
    void (*fixture)(const Rig&);
    const char* tip;
    const char* value;
    int rows;
    const char* line;  // the estimate in the tray's one line
    // The last row, the charge limit in force, where the kernel has one.
    const char* limit = nullptr;
  };
  const Case cases[] = {
      // To the critical level of 5 %: 27.75 Wh.
      {"30 Wh at 8 W",
       [](const Rig& r) {
         r.Battery("BAT0", Draining("30000000", "45000000", "8000000", "1"));
         r.Mains(false);
       },
       "残り 3:28 · 8.0 W", "3:28", 1, "残り 3:28"},
      {"to an 80 % limit from 30 of 45 Wh at 8 W",
       [](const Rig& r) {
         r.Battery("BAT0", batterytest::With(Draining("30000000", "45000000", "8000000", "1"),
                                             {{"status", "Charging"}, {"charge_control_end_threshold", "80"}}));
         r.Mains(true);
       },
       // 0:18 at 8 W to a knee at 72 %, 0:54 tapering from there.
       "上限まで 1:12 · 8.0 W", "1:12", 2, "上限まで 1:12", "充電の上限 80 % オン"},
      {"a second battery's energy counted",
       [](const Rig& r) {
         r.Battery("BAT0", Draining("20000000", "45000000", "8000000", "1"));
         r.Battery("BAT1", batterytest::With(Draining("10000000", "23000000", "0", "2"), {{"status", "Unknown"}}));
         r.Mains(false);
       },
       "残り 3:20 · 8.0 W", "3:20", 3, "残り 3:20"},
      {"held at the limit",
       [](const Rig& r) {
         r.Battery("BAT0", batterytest::With(Draining("36000000", "45000000", "0", "1"),
                                             {{"status", "Not charging"}, {"charge_control_end_threshold", "80"}}));
         r.Mains(true);
       },
       "上限で充電停止中", "上限で充電停止中", 2, "上限で充電停止中", "充電の上限 80 % オン"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.fixture(rig);
    auto w = rig.harness.Create();
    w->OnCommand(IDC_REST);
    rig.Tick(*w, 5);
    if (std::string(c.tip) != c.value) {
      EXPECT_EQ(rig.harness.Tray().tipDescription, QString::fromUtf8("推定中")) << "no figure while settling";
    }
    // The list refreshes on seconds that end in 0.
    rig.Tick(*w, 15);
    EXPECT_EQ(rig.harness.Tray().tipDescription, QString::fromUtf8(c.tip));
    EXPECT_EQ(Rig::Cell(*w, 2), QString::fromUtf8(c.value));
    QTreeWidgetItem* group = w->BatteryList->topLevelItem(2);
    EXPECT_EQ(group->childCount(), c.rows);
    if (c.limit != nullptr && group->childCount() > 0) {
      const QTreeWidgetItem* last = group->child(group->childCount() - 1);
      EXPECT_EQ(last->text(1) + ' ' + last->text(2) + ' ' + last->text(3) + ' ' + last->text(4),
                QString::fromUtf8(c.limit));
    }
    // The original tip stays as it was: its title.
    EXPECT_FALSE(rig.harness.Tray().tip.contains(QString::fromUtf8(c.tip)));
    // The time left where the charge is, for the eye and a screen reader, and
    // in the tray's one line after the tip.
    EXPECT_EQ(w->RestGauge().toolTip(), QString::fromUtf8(c.tip));
    EXPECT_EQ(w->RestGauge().accessibleDescription(), QString::fromUtf8(c.tip));
    EXPECT_EQ(rig.harness.Tray().tipLine,
              rig.harness.Tray().tip + QString::fromUtf8(" · ") + QString::fromUtf8(c.line));
  }
}

// In English the same places hold the English words, and a tooltip that did
// not change is not set again.
TEST(EstimateWindowTest, TheRestGaugeAndTheTrayLineInEnglish) {
  const testsupport::InLanguage english(language::Language::English);
  Rig rig;
  rig.Battery("BAT0", Draining("30000000", "45000000", "8000000", "1"));
  rig.Mains(false);
  auto w = rig.harness.Create();
  rig.Tick(*w, 15);
  EXPECT_EQ(w->RestGauge().toolTip(), QStringLiteral("3:28 left · 8.0 W"));
  EXPECT_TRUE(rig.harness.Tray().tipLine.endsWith(QStringLiteral(" · 3:28 left")))
      << rig.harness.Tray().tipLine.toStdString();
  EXPECT_TRUE(rig.harness.Tray().tipLine.startsWith(rig.harness.Tray().tip));
  // The figure stands still on the fixture: nothing more is sent.
  const int sent = rig.harness.Tray().tipLineChanges;
  rig.Tick(*w, 3);
  EXPECT_EQ(rig.harness.Tray().tipLineChanges, sent);
}

// A few minutes of the gadget on two batteries: samples every minute and at
// the unplugging, the events, a file that sqlite3 finds whole.
TEST(EstimateWindowTest, TheGadgetRecordsSamplesAndEvents) {
  Rig rig;
  rig.Battery("BAT0", batterytest::With(Draining("30000000", "45000000", "8000000", "1"),
                                        {{"status", "Charging"}, {"cycle_count", "42"}}));
  rig.Battery("BAT1", Draining("10000000", "23000000", "0", "2"));
  rig.Mains(true);
  const std::int64_t start = rig.clock.NowUtcSeconds();
  {
    auto w = rig.harness.Create();
    // Ticks 1, 60 and 120 give three samples. The unplugging after tick 150 gives the fourth, and
    // the fifth follows a minute later. The run ends at tick 220, before another minute is up.
    rig.Tick(*w, 150);
    rig.Mains(false);
    // Rewritten without the Charging override, so the battery agrees with the mains being off.
    rig.Battery("BAT0", batterytest::With(Draining("30000000", "45000000", "8000000", "1"), {{"cycle_count", "42"}}));
    rig.Tick(*w, 30);
    // A battery put in is found within the minute.
    rig.Battery("BAT2", Draining("5000000", "23000000", "0", "3"));
    rig.Tick(*w, 40);
    // The window is closed and destroyed before the file is read, so that the stop event is in the
    // report.
    w->close();
    w.reset();
  }
  const auto report = history::LoadHistoryReport(rig.Db(), start, start + 3600);
  ASSERT_TRUE(report);
  std::vector<std::string> kinds;
  for (const history::Event& e : report->events) kinds.push_back(e.kind);
  // The whole list is compared, so an event too many, or one out of order, fails as well as a
  // missing one. BAT0 and BAT1 were there from the start and give no battery-added.
  EXPECT_EQ(kinds, (std::vector<std::string>{"start", "mains-unplugged", "battery-added", "stop"}));
  // The first tick, minutes 1 and 2, the unplugging and a minute after it
  // (when the third battery is found), for each of the first two; the third
  // from when it came.
  std::map<std::string, int> perBattery;
  for (const history::Sample& s : report->samples) ++perBattery[s.battery.serial];
  EXPECT_EQ(perBattery["1"], 5);
  EXPECT_EQ(perBattery["2"], 5);
  EXPECT_EQ(perBattery["3"], 1);
  // The history holds milli-units: 30000000 from sysfs becomes 30000 mWh and 8000000 becomes 8000
  // mW. This sample dates from before the unplugging, hence Charging and mains.
  const history::Sample& first = report->samples.front();
  EXPECT_EQ(first.status, "Charging");
  EXPECT_TRUE(first.mains);
  EXPECT_EQ(first.cycles, 42);
  EXPECT_EQ(first.powerMw, 8000);
  EXPECT_EQ(first.energyMwh, 30000);
}

// The time to empty on show as the charge falls through 50 % is kept; a
// charge that moves within a step keeps nothing.
TEST(EstimateWindowTest, TheShownTimeToEmptyIsKeptAtEachTenPercentStep) {
  Rig rig;
  rig.Battery("BAT0", Draining("25400000", "50000000", "8000000", "1"));
  rig.Mains(false);
  const std::int64_t start = rig.clock.NowUtcSeconds();
  {
    auto w = rig.harness.Create();
    rig.Tick(*w, 30);
    rig.Battery("BAT0", Draining("25200000", "50000000", "8000000", "1"));
    rig.Tick(*w, 10);
    ASSERT_EQ(w->Model().Estimate().kind, history::EstimateKind::ToEmpty);
    rig.Battery("BAT0", Draining("24900000", "50000000", "8000000", "1"));
    rig.Tick(*w, 10);
    w->close();
    w.reset();
  }
  const auto report = history::LoadHistoryReport(rig.Db(), start, start + 3600);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->shown.size(), 1u);
  EXPECT_EQ(report->shown[0].percent, 50);
  EXPECT_GT(report->shown[0].time, start + 40);
  EXPECT_GT(report->shown[0].seconds, 0);
  EXPECT_LE(report->shown[0].seconds, history::kLongestFigureSeconds);
}

// A second gadget on the same folder records nothing and never waits: its
// ticks go on, with the estimate, while the first one writes.
TEST(EstimateWindowTest, ASecondGadgetFindsTheHistoryBusy) {
  Rig rig;
  rig.Battery("BAT0", Draining("30000000", "45000000", "8000000", "1"));
  rig.Mains(false);
  auto first = rig.harness.Create();
  rig.Tick(*first, 1);
  ASSERT_TRUE(first->Model().Recorder()->Flush(5000));
  auto second = rig.harness.Create();
  for (int i = 0; i < 70; ++i) {
    rig.Tick(*first, 1);
    second->OnTimer(CLumivexDlg::kTimerId);
  }
  ASSERT_TRUE(first->Model().Recorder()->Flush(5000));
  ASSERT_TRUE(second->Model().Recorder()->Flush(5000));
  EXPECT_EQ(first->Model().Recorder()->Counts().state, history::RecorderState::Recording);
  EXPECT_EQ(second->Model().Recorder()->Counts().state, history::RecorderState::Waiting);
  EXPECT_EQ(second->Model().Recorder()->Counts().written, 0u);
  EXPECT_EQ(second->Model().Estimate().kind, history::EstimateKind::ToEmpty);
  second.reset();
  first.reset();
  const auto report = history::LoadHistoryReport(rig.Db(), 0, rig.clock.NowUtcSeconds() + 1);
  ASSERT_TRUE(report);
  std::vector<std::string> kinds;
  for (const history::Event& e : report->events) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"start", "stop"})) << "the first gadget's only";
}

// The last sleep in the history shows from the start, once the writer has
// opened the file, with the figures the live path would give it; nothing
// shows without one, with recording off, or beside another gadget that
// holds the file.
TEST(EstimateWindowTest, TheLastSleepInTheHistoryShowsFromTheStart) {
  constexpr std::int64_t kHour = 3600, kDay = 86400;
  const std::int64_t t = 1798761600 - 2 * kDay;  // before the rig's clock
  const history::BatteryIdentity battery{"45N1001", "12345", 57020};
  const auto start = [&](std::int64_t at, std::int64_t mwh, bool mains = false) -> history::Record {
    return history::SleepStart{at, mains, false, {{battery, mwh, 50000}}};
  };
  const auto end = [&](std::int64_t at, std::int64_t from, std::int64_t mwh) -> history::Record {
    return history::SleepEnd{at, from, false, {{battery, mwh, 50000}}};
  };
  const history::Record started = history::Event{t - kDay, history::events::kStart, {}, std::nullopt};
  enum class File { AsWritten, LayoutTwo, Busy };
  struct Case {
    const char* name;
    std::vector<history::Record> records;
    File file;
    const char* ini;
    std::vector<const char*> row;  // length, mW, %/h; empty: no row
  };
  const Case cases[] = {
      {"1 Wh in 6 h", {start(t, 40000), end(t + 6 * kHour, t, 39000)}, File::AsWritten, "", {"6:00", "167", "0.3"}},
      {"the newest of three, written first",
       {start(t, 40000), end(t + 3 * kHour, t, 38500), start(t - kDay, 40000),
        end(t - kDay + 6 * kHour, t - kDay, 39000), start(t - 2 * kDay, 30000)},
       File::AsWritten,
       "",
       {"3:00", "500", "1.0"}},
      {"on mains", {start(t, 40000, true), end(t + 6 * kHour, t, 39000)}, File::AsWritten, "", {"6:00", "-", "-"}},
      {"its end never seen", {start(t, 40000)}, File::AsWritten, "", {"-", "-", "-"}},
      {"no sleeps", {started}, File::AsWritten, "", {}},
      {"a file of the layout before the sleeps", {started}, File::LayoutTwo, "", {}},
      {"recording off",
       {start(t, 40000), end(t + 6 * kHour, t, 39000)},
       File::AsWritten,
       "[HISTORY]\nRecording=0\n",
       {}},
      {"the file held by another gadget", {start(t, 40000), end(t + 6 * kHour, t, 39000)}, File::Busy, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Battery("BAT0", Draining("30000000", "45000000", "8000000", "1"));
    rig.Mains(false);
    rig.harness.WriteIni(c.ini);
    history::Store other(rig.Db());
    ASSERT_EQ(other.Open(t), history::OpenOutcome::Ready);
    ASSERT_EQ(other.Write(c.records), history::WriteOutcome::Written);
    if (c.file != File::Busy) other.Close();
    if (c.file == File::LayoutTwo) {
      history::sqlite::Database db;
      ASSERT_EQ(db.Open(rig.Db().string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
      ASSERT_EQ(db.Exec("DROP TABLE sleep; DROP TABLE sleep_energy; DROP TABLE app_energy; DROP TABLE quiet_minute;"
                        " ALTER TABLE shown_estimate DROP COLUMN target_percent; PRAGMA user_version=2;"),
                SQLITE_OK);
    }

    auto w = rig.harness.Create();
    w->OnCommand(IDC_REST);
    rig.Tick(*w, 1);
    if (history::Recorder* recorder = w->Model().Recorder()) {
      ASSERT_TRUE(recorder->Flush(5000));
      EXPECT_EQ(recorder->Counts().state,
                c.file == File::Busy ? history::RecorderState::Waiting : history::RecorderState::Recording);
    }
    rig.Tick(*w, 10);
    QTreeWidgetItem* group = w->BatteryList->topLevelItem(2);
    ASSERT_EQ(group->childCount(), c.row.empty() ? 1 : 2) << "the estimate's row, then the sleep's";
    if (c.row.empty()) continue;
    QTreeWidgetItem* row = group->child(1);
    EXPECT_EQ(row->text(1), QString::fromUtf8("前回のスリープ"));
    EXPECT_EQ(row->text(2).toStdString(), c.row[0]);
    EXPECT_EQ(row->text(4).toStdString(), c.row[1]);
    EXPECT_EQ(row->text(6).toStdString(), c.row[2]);
  }
}

// The application that took the most of the discharge under way shows as
// the group's last row once a window on battery has been split: the idle
// power the history learnt (its quiet minutes) below the battery's, the
// rest shared among this machine's processes of the user.
TEST(EstimateWindowTest, TheLargestConsumerOfTheDischargeShows) {
  Rig rig;
  platform::SettableMonotonicClock monotonic{1'000'000};
  const platform::ScopedService<platform::MonotonicClock> installedMonotonic{monotonic};
  {
    history::Store store(rig.Db());
    ASSERT_EQ(store.Open(rig.clock.NowUtcSeconds()), history::OpenOutcome::Ready);
    std::vector<history::Record> quiet;
    for (int i = 0; i < 20; ++i)
      quiet.push_back(history::AppWindow{rig.clock.NowUtcSeconds() - 3600 + i * 60, 0, 0, {}, 1000});
    ASSERT_EQ(store.Write(quiet), history::WriteOutcome::Written);
  }
  rig.Battery("BAT0", Draining("30000000", "45000000", "8000000", "1"));
  rig.Mains(false);
  auto w = rig.harness.Create();
  w->OnCommand(IDC_REST);
  // The processes are read on a thread of their own, each minute or less
  // often with many of them (two system calls a second).
  const auto minuteRead = [&] {
    for (int second = 0; second < 60; ++second) {
      monotonic.AdvanceMilliseconds(1000);
      rig.Tick(*w, 1);
    }
    return testsupport::RunEventsUntil([&] { return w->Model().List().leader.has_value(); }, 200);
  };
  bool shown = false;
  for (int minute = 0; minute < 30 && !shown; ++minute) shown = minuteRead();
  ASSERT_TRUE(shown);
  rig.Tick(*w, 10);
  QTreeWidgetItem* group = w->BatteryList->topLevelItem(2);
  QTreeWidgetItem* last = group->child(group->childCount() - 1);
  EXPECT_EQ(last->text(1), QString::fromUtf8("最大の消費"));
  EXPECT_FALSE(last->text(2).isEmpty());
  EXPECT_EQ(last->text(5), "%");
  bool number = false;
  const int percent = last->text(4).toInt(&number);
  EXPECT_TRUE(number && percent >= 0 && percent <= 100) << last->text(4).toStdString();
  // Back on mains, the discharge is over: no such row.
  rig.Mains(true);
  rig.Battery("BAT0", batterytest::With(Draining("30000000", "45000000", "8000000", "1"), {{"status", "Charging"}}));
  rig.Tick(*w, 10);
  EXPECT_NE(group->child(group->childCount() - 1)->text(1), QString::fromUtf8("最大の消費"));
}

// Recording turned off in the settings: no file, and the estimate still shows.
TEST(EstimateWindowTest, RecordingOffLeavesNoFile) {
  Rig rig;
  rig.harness.WriteIni("[HISTORY]\nRecording=0\n");
  rig.Battery("BAT0", Draining("30000000", "45000000", "8000000", "1"));
  rig.Mains(false);
  auto w = rig.harness.Create();
  rig.Tick(*w, 12);
  EXPECT_EQ(rig.harness.Tray().tipDescription, QString::fromUtf8("残り 3:28 · 8.0 W"));
  w.reset();
  EXPECT_FALSE(std::filesystem::exists(rig.Db()));
}

}  // namespace
