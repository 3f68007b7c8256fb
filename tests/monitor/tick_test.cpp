// The tick against fixture batteries, /proc trees and the settable clock;
// the automatic mode against the real power-profiles-daemon on the rig.

#include "battery/fixtures/SupplyTree.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"

#include "gauges/ColorRamps.h"
#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "platform/Clock.h"
#include "resources/ResourceIds.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>

namespace {

using batterytest::Attributes;
using testsupport::MonitorHarness;

// The expected colours are written out here rather than taken from the gauges' code, so that a
// changed constant there fails these tests. The two charge faces are the two colours above with 48
// taken off each channel; BothChargeBitsDischargingWins checks that.
constexpr gdi::COLORREF kOverload = 0x00A0A0FF;
constexpr gdi::COLORREF kFull = 0x00FFA0A0;
constexpr gdi::COLORREF kChargingFace = 0x00CF7070;
constexpr gdi::COLORREF kDischargingFace = 0x007070CF;
constexpr gdi::COLORREF kIdleGrey = 0x00808080;

using Balloons = std::vector<std::pair<QString, QString>>;

// A 100000 mWh battery (energy in µWh) drawing 10000 mW, and the mains.
Attributes Battery(const char* status, long long energyNow) {
  // The full charge is chosen so that energyNow divided by 1000000 is the percentage: 57000000 is
  // 57 %. The power figure is written without a sign and is the same for each status, so the sign
  // of the rate has to come from the status.
  return batterytest::With(batterytest::EnergyBattery(), {{"status", status},
                                                          {"energy_full", "100000000"},
                                                          {"energy_now", std::to_string(energyNow)},
                                                          {"power_now", "10000000"}});
}

// Holds the fake machine a tick reads: supplies, /proc files, clock and tray. The window is made
// by the first call that needs it, so a test writes its files and settings first and then ticks.
class TickTest : public ::testing::Test {
 protected:
  // Half of the memory is in use unless a test writes its own figures.
  TickTest() { WriteMemory(8000000, 4000000); }

  std::filesystem::path Supply(const std::string& name) const { return harness.dir / "power_supply" / name; }
  // The old directory goes first, so no attribute of an earlier call survives and one removed by
  // Unset is back. Each attribute becomes one file ending in a newline, as in sysfs.
  void AddSupply(const std::string& name, const Attributes& attributes) const {
    std::filesystem::remove_all(Supply(name));
    std::filesystem::create_directories(Supply(name));
    for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(Supply(name) / a.name, a.value + "\n");
  }
  // Changes one file of BAT0 and leaves the others as they are, so a test can move the charge
  // without touching status or mains. The window learns of it at its next tick.
  void SetAttribute(const std::string& name, const std::string& value) const {
    testsupport::WriteFile(Supply("BAT0") / name, value + "\n");
  }
  // Makes the file absent, which is not the same as holding zero. Removing a file that is not
  // there does nothing.
  void Unset(const std::string& name) const { std::filesystem::remove(Supply("BAT0") / name); }
  // On battery (discharging, mains off) or on mains (charging or full).
  void OnBattery(long long energyNow) const {
    // Battery and mains are written together so that the status and the AC supply agree.
    AddSupply("BAT0", Battery("Discharging", energyNow));
    AddSupply("AC", batterytest::Mains(false));
  }
  void OnMains(const char* status, long long energyNow) const {
    AddSupply("BAT0", Battery(status, energyNow));
    AddSupply("AC", batterytest::Mains(true));
  }

  // The processor spends busy of the next busy + idle jiffies working.
  void AddProcessorTime(unsigned long long busy, unsigned long long idle) {
    // The counters only grow, as the kernel's do, and the load comes from the difference between
    // two readings: adding 95 and 5 is a load of 95 %, whatever the totals were.
    m_busy += busy;
    m_idle += idle;
    // The fields begin with user, nice, system and idle. System stays at 100, so it adds nothing
    // to a difference. The total and cpu0 get the same numbers, as on a machine with one
    // processor.
    const std::string line = std::to_string(m_busy) + " 0 100 " + std::to_string(m_idle) + " 0 0 0 0 0 0\n";
    testsupport::WriteFile(harness.dir / "proc" / "stat", "cpu  " + line + "cpu0 " + line);
  }
  // MemFree is fixed and differs from MemAvailable, so a gauge that read the wrong line would miss
  // the expected figures.
  void WriteMemory(unsigned long long totalKb, unsigned long long availableKb) const {
    testsupport::WriteFile(harness.dir / "proc" / "meminfo",
                           "MemTotal: " + std::to_string(totalKb) +
                               " kB\nMemFree: 1000 kB\nMemAvailable: " + std::to_string(availableKb) + " kB\n");
  }

  // Makes the window once and then hands out the same one. After window.reset() the next call
  // makes a new one on the same harness, and that is how the looping tests get a first tick for
  // each case.
  CLumivexDlg& Window() {
    if (!window) window = harness.Create();
    return *window;
  }
  // Calls the timer's handler directly, so a tick happens exactly when the test asks and takes no
  // waiting.
  void Tick() { Window().OnTimer(CLumivexDlg::kTimerId); }
  // The clock is set before the tick so that the tick already sees the new second. A plain Tick
  // leaves the clock where it was.
  void TickAt(std::int64_t second) {
    clock.Set(second);
    Tick();
  }

  // Gauge 0 is the remaining charge and gauge 1 the rate. The references belong to the current
  // window and must not be kept across window.reset().
  CButtonBar& Rest() { return Window().BatteryGauges[0]; }
  CButtonBar& Rate() { return Window().BatteryGauges[1]; }
  // Refers to the tray's current tooltip, so a later tick changes what it reads; copy it to
  // compare before and after.
  const QString& Tip() { return harness.Tray().tip; }
  // All balloons since the list was last cleared, oldest first, each as text and then title. The
  // list lives in the harness and outlasts a window.
  const Balloons& Shown() { return harness.Tray().balloons; }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // window goes before the harness and the clock service it was made with.
  platform::SettableClock clock{1000};
  platform::ScopedService<platform::Clock> clockService{clock};
  MonitorHarness harness;
  std::unique_ptr<CLumivexDlg> window;

 private:
  // The running totals behind AddProcessorTime, kept so that each call adds to the one before.
  unsigned long long m_busy = 100;
  unsigned long long m_idle = 800;
};

TEST_F(TickTest, ProcessorAndMemoryColoursAroundTheOverloadThreshold) {
  WriteMemory(10000, 5000);
  OnMains("Full", 100000000);
  // The window exists before the counters move, so that the first case is a difference, 95 of 100
  // jiffies, and not a share of the totals.
  Window();
  struct Case {
    unsigned long long busy, idle, availableKb;
    double load;
    gdi::COLORREF cpuColour, memoryColour;
  };
  // The overload colour starts above 95 %, not at it. 95 busy of 100 still takes the ramp and 9501
  // of 10000 is over; likewise 500 kB available of 10000 is 95 % used and 499 kB is 95.01 %.
  const Case cases[] = {
      {95, 5, 500, 95.0, LoadRamp(95.0), LoadRamp(95.0)},
      {9501, 499, 499, 95.01, kOverload, kOverload},
      {40, 60, 5000, 40.0, LoadRamp(40.0), LoadRamp(50.0)},
      {0, 100, 10000, 0.0, LoadRamp(0.0), LoadRamp(0.0)},
  };
  for (const Case& c : cases) {
    AddProcessorTime(c.busy, c.idle);
    WriteMemory(10000, c.availableKb);
    Tick();
    const CButtonBar& cpu = Window().CounterGauges[0];
    const CButtonBar& memory = Window().CounterGauges[1];
    // The load is the result of a division and is compared with a tolerance. Memory is whole kB
    // times 1024 and must match exactly.
    EXPECT_NEAR(cpu.m_value, c.load, 1e-9) << c.load;
    EXPECT_EQ(cpu.m_barColor, c.cpuColour) << c.load;
    EXPECT_EQ(memory.m_value, (10000.0 - c.availableKb) * 1024) << c.availableKb;
    EXPECT_EQ(memory.m_max, 10000.0 * 1024);
    EXPECT_EQ(memory.m_barColor, c.memoryColour) << c.availableKb;
  }
}

// One gauge carries two colours: the face follows the used share and the bar the remaining share,
// each with its own limit.
TEST_F(TickTest, RemainingCapacityColoursByRemainingAndUsedShare) {
  OnBattery(80000000);
  struct Case {
    long long energyNow;
    double value;
    gdi::COLORREF face, bar;
  };
  // Both limits lie just past 80. With 80 % left the bar is still on its ramp and with 81 % it
  // takes the full colour; with 20 % left, 80 % is used and the face is on its ramp, and with 19 %
  // left it takes the overload colour.
  const Case cases[] = {
      {80000000, 80000, DrainRamp(20.0), ChargeRamp(80.0)},
      {81000000, 81000, DrainRamp(19.0), kFull},
      {20000000, 20000, DrainRamp(80.0), ChargeRamp(20.0)},
      {19000000, 19000, kOverload, ChargeRamp(19.0)},
  };
  for (const Case& c : cases) {
    // The file holds µWh and the gauge mWh, so 81000000 is shown as 81000.
    SetAttribute("energy_now", std::to_string(c.energyNow));
    Tick();
    EXPECT_EQ(Rest().m_max, 100000.0);
    EXPECT_EQ(Rest().m_value, c.value);
    EXPECT_EQ(Rest().m_faceColor, c.face) << c.value;
    EXPECT_EQ(Rest().m_barColor, c.bar) << c.value;
    EXPECT_EQ(Rest().m_textColor, 0u);
    EXPECT_EQ(Rest().m_barTextColor, 0u);
  }
}

TEST_F(TickTest, ChargeStateCaptionFaceRateAndTooltip) {
  struct Case {
    bool mains;
    const char* status;
    long long energyNow;
    const char* caption;
    gdi::COLORREF face;
    double rate;
    const char* tip;
  };
  // The rate is negative while discharging and 0 when full, though power_now holds 10000000 each
  // time. The tooltip cuts the fraction off, so 99.9 reads 99%. No daemon runs here, so no plan
  // name follows the comma, and a full battery has no charge word before the space.
  const Case cases[] = {
      {false, "Discharging", 57000000, "放", kDischargingFace, -10000, "放 57% , "},
      {true, "Charging", 57000000, "充", kChargingFace, 10000, "充 57% , "},
      {true, "Full", 100000000, "-", kIdleGrey, 0, " 100% , "},
      {false, "Discharging", 99900000, "放", kDischargingFace, -10000, "放 99% , "},
  };
  for (const Case& c : cases) {
    c.mains ? OnMains(c.status, c.energyNow) : OnBattery(c.energyNow);
    Tick();
    EXPECT_EQ(Rate().GetWindowText(), QString::fromUtf8(c.caption)) << c.status;
    EXPECT_EQ(Rate().m_faceColor, c.face) << c.status;
    EXPECT_EQ(Rate().m_textColor, 0u);
    EXPECT_EQ(Rate().m_value, c.rate) << c.status;
    EXPECT_EQ(Tip(), QString::fromUtf8(c.tip)) << c.status;
  }
  // The last case leaves 99.9 in the model: only the text drops the fraction.
  EXPECT_DOUBLE_EQ(Window().Model().State().CapacityPercent, 99.9);
}

TEST(TickValues, BothChargeBitsDischargingWins) {
  struct Case {
    std::uint32_t state;
    const char* caption;
    gdi::COLORREF face;
    const char* word;
  };
  // The mains bit alone changes nothing, and discharging wins over charging when both are set. The
  // idle state has a dash as its caption but an empty word, so the tooltip shows no dash for it.
  const Case cases[] = {
      {0, "-", kIdleGrey, ""},
      {BATTERY_POWER_ON_LINE, "-", kIdleGrey, ""},
      {BATTERY_CHARGING, "充", kChargingFace, "充"},
      {BATTERY_DISCHARGING, "放", kDischargingFace, "放"},
      {BATTERY_CHARGING | BATTERY_DISCHARGING | BATTERY_POWER_ON_LINE, "放", kDischargingFace, "放"},
  };
  for (const Case& c : cases) {
    const monitor::ChargeState s = monitor::ChargeStateOf(c.state);
    EXPECT_EQ(s.caption, QString::fromUtf8(c.caption)) << c.state;
    EXPECT_EQ(s.face, c.face) << c.state;
    EXPECT_EQ(s.word, QString::fromUtf8(c.word)) << c.state;
  }
  // Each channel goes down by 48, which is 0x30: 0xFF becomes 0xCF and 0xA0 becomes 0x70.
  EXPECT_EQ(ShiftColor(kFull, -48), kChargingFace);
  EXPECT_EQ(ShiftColor(kOverload, -48), kDischargingFace);
}

TEST(TickValues, ChargePercentWithoutBatteryInformation) {
  struct Case {
    std::uint32_t full, capacity;
    double percent;
  };
  // -1 stands for unknown: a full charge of 0 cannot be divided by, and either figure may be
  // marked unknown. The last row is the largest known capacity over a full charge of 1; its
  // percentage is far beyond 32 bits and is not capped at 100.
  const Case cases[] = {
      {50000, 25000, 50.0},
      {0, 0, -1.0},
      {0, 25000, -1.0},
      {BATTERY_UNKNOWN_CAPACITY, 25000, -1.0},
      {50000, BATTERY_UNKNOWN_CAPACITY, -1.0},
      {1, 0xFFFFFFFE, 429496729400.0},
  };
  for (const Case& c : cases) {
    BatteryReading reading{};
    reading.FullChargedCapacity = c.full;
    reading.Capacity = c.capacity;
    EXPECT_EQ(monitor::ChargePercent(reading), c.percent) << c.full << " " << c.capacity;
  }
  // The percentage is held to the largest int before it is written as a whole number, since
  // converting a larger double to int is undefined.
  EXPECT_EQ(monitor::TipText(QString(), 429496729400.0, 2), QStringLiteral(" 2147483647% , 高パフォーマンス"));
}

TEST_F(TickTest, UnknownValuesShowADash) {
  OnBattery(57000000);
  // The status file stays, so the charge word is still shown while both figures are missing.
  Unset("energy_now");
  Unset("power_now");
  Tick();
  EXPECT_FALSE(Rest().m_known);
  EXPECT_EQ(Rest().FormatPercent(), QStringLiteral("-"));
  EXPECT_FALSE(Rate().m_known);
  EXPECT_EQ(Rate().FormatValue(), QStringLiteral("-"));
  EXPECT_EQ(Window().Model().State().CapacityPercent, -1.0);
  EXPECT_EQ(Tip(), QStringLiteral("放 - , "));
  // With the charge unknown the face is that of nothing used, not the overload colour that a
  // charge read as 0 would give.
  EXPECT_EQ(Rest().m_faceColor, DrainRamp(0.0));

  // The dash is not sticky: the first tick that finds the files again shows the figures.
  SetAttribute("energy_now", "57000000");
  SetAttribute("power_now", "10000000");
  Tick();
  EXPECT_TRUE(Rest().m_known);
  EXPECT_TRUE(Rate().m_known);
  EXPECT_EQ(Rate().FormatValue(), QStringLiteral("-10000mW"));
  EXPECT_EQ(Tip(), QStringLiteral("放 57% , "));
}

TEST_F(TickTest, NoBatteryAtAll) {
  // No supply was written at all, so this is also the first tick of a machine without a battery.
  // It must raise no balloon for the missing charge.
  Tick();
  EXPECT_EQ(Rest().FormatPercent(), QStringLiteral("-"));
  EXPECT_EQ(Window().Model().State().CapacityPercent, -1.0);
  EXPECT_EQ(Tip(), QStringLiteral(" - , "));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TickTest, AnotherPlanLeavesTheLamps) {
  OnBattery(57000000);
  // Lit by hand to show that a tick which reads no plan touches no lamp. Lamp 0 is the automatic
  // mode, and lamps 1 to 3 are plans 0 to 2.
  Window().PlanButtons[2].m_value = 1.0;
  Tick();
  EXPECT_EQ(Window().Model().State().CurrentPlan, kPlanNone) << "no daemon";
  EXPECT_EQ(Window().PlanButtons[1].m_value, 0.0);
  EXPECT_EQ(Window().PlanButtons[2].m_value, 1.0);
  EXPECT_EQ(Window().PlanButtons[3].m_value, 0.0);
  EXPECT_TRUE(Tip().endsWith(QStringLiteral(" , ")));
}

// In English the rate gauge's caption, the tooltip's charge word and the
// charge balloon's title are English.
TEST_F(TickTest, InEnglishCaptionTooltipAndBalloonsAreEnglish) {
  // Holds for the whole test and is set before the first tick makes the window.
  const testsupport::InLanguage english(language::Language::English);
  struct Case {
    bool mains;
    const char* status;
    long long energyNow;
    const char* caption;
    const char* tip;
  };
  const Case cases[] = {
      {false, "Discharging", 80000000, "DIS", "Discharging 80%, "},
      {true, "Charging", 57000000, "CHG", "Charging 57%, "},
      {true, "Full", 100000000, "-", " 100%, "},
  };
  for (const Case& c : cases) {
    c.mains ? OnMains(c.status, c.energyNow) : OnBattery(c.energyNow);
    Tick();
    EXPECT_EQ(Rate().GetWindowText(), QString::fromUtf8(c.caption)) << c.status;
    EXPECT_EQ(Tip(), QString::fromUtf8(c.tip)) << c.status;
  }
  ASSERT_FALSE(Shown().empty());
  // The first balloon is checked because 80 is a step and comes with the first case; later cases
  // may add their own.
  EXPECT_EQ(Shown().front(), std::make_pair(QStringLiteral("80%, "), QStringLiteral("Discharging")));
}

TEST_F(TickTest, ChargeBalloonOnTheFirstTickOnlyOnAStep) {
  struct Case {
    long long energyNow;
    Balloons shown;
  };
  const Case cases[] = {
      {80000000, {{QStringLiteral("80% , "), QStringLiteral("放")}}},
      {81000000, {}},
  };
  for (const Case& c : cases) {
    // A new window makes each case a first tick. The tray outlives the window, so its balloons are
    // cleared by hand.
    window.reset();
    harness.Tray().balloons.clear();
    OnBattery(c.energyNow);
    Tick();
    EXPECT_EQ(Shown(), c.shown) << c.energyNow;
  }
}

TEST_F(TickTest, ChargeFallingBelowAStepWithoutReachingTheNext) {
  // 80.4 % counts as 80, which is a step. The charge then passes 79.9 and 76, neither of them a
  // step as a whole number, and 75.999 is the first reading that cuts to 75. At 75.1 it is still
  // 75, and the step is not told twice.
  OnBattery(80400000);
  Tick();
  ASSERT_EQ(Shown().size(), 1u) << "80 % on the first tick";
  for (long long energy : {79900000LL, 76000000LL}) {
    SetAttribute("energy_now", std::to_string(energy));
    Tick();
  }
  EXPECT_EQ(Shown().size(), 1u) << "79 and 76 are not steps";
  SetAttribute("energy_now", "75999000");
  Tick();
  ASSERT_EQ(Shown().size(), 2u) << "first tick at 75 as a whole number";
  EXPECT_EQ(Shown().back(), std::make_pair(QStringLiteral("75% , "), QStringLiteral("放")));
  SetAttribute("energy_now", "75100000");
  Tick();
  EXPECT_EQ(Shown().size(), 2u) << "still 75";
}

TEST_F(TickTest, ChargeBalloonSettingsWhileCharging) {
  struct Case {
    const char* ini;
    std::size_t balloons;
  };
  // While charging, either key at 0 silences the balloon: the last row has OnCharge=1 and still
  // shows none. OnDisharge is the spelling the settings file uses.
  const Case cases[] = {
      {"", 1},
      {"[NOTIFY]\nOnCharge=0\n", 0},
      {"[NOTIFY]\nOnDisharge=0\n", 0},
      {"[NOTIFY]\nOnDisharge=0\nOnCharge=1\n", 0},
  };
  for (const Case& c : cases) {
    window.reset();
    harness.Tray().balloons.clear();
    harness.WriteIni(c.ini);
    // 59.9 % counts as 59 and shows nothing on the first tick; the second tick reaches 60, so a
    // balloon can only come from that step.
    OnMains("Charging", 59900000);
    Tick();
    SetAttribute("energy_now", "60000000");
    Tick();
    EXPECT_EQ(Shown().size(), c.balloons) << c.ini;
  }
}

TEST_F(TickTest, BalloonRemovedNineSecondsAfterAtTheEarliestAndOnce) {
  harness.WriteIni("[NOTIFY]\nAutoRemoveNotify=1\n");
  OnBattery(80000000);
  TickAt(1000);
  ASSERT_EQ(Shown().size(), 1u);
  // The balloon appeared at 1000. At 1008 exactly 8 seconds have passed, which is not enough; at
  // 1009 it is removed.
  for (std::int64_t t = 1001; t <= 1008; ++t) TickAt(t);
  EXPECT_EQ(Shown().size(), 1u) << "8 seconds are not more than 8";
  TickAt(1009);
  ASSERT_EQ(Shown().size(), 2u);
  // A removal reaches the tray as a balloon with empty text and title, so it counts as the second
  // entry. The remembered text is cleared with it, and the ticks up to 1030 remove nothing more.
  EXPECT_EQ(Shown().back(), std::make_pair(QString(), QString()));
  EXPECT_TRUE(Window().Notify.LastBalloonText.isEmpty());
  for (std::int64_t t = 1010; t <= 1030; ++t) TickAt(t);
  EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(TickTest, AutomaticModeOnlyByTheChangeToDischarging) {
  harness.WriteIni("[POWER_PLAN]\nAutoPlanEnabledOnBT=1\n");
  OnBattery(57000000);
  // The first tick has no earlier state to change from and the second sees no change, so the mode
  // stays off and nothing is stored.
  Tick();
  Tick();
  EXPECT_FALSE(Window().Model().Settings().AutoChange) << "started on battery";
  EXPECT_EQ(harness.ReadIni().find("AutoChange"), std::string::npos);

  OnMains("Charging", 57000000);
  Tick();
  EXPECT_FALSE(Window().Model().Settings().AutoChange);
  OnBattery(57000000);
  Tick();
  EXPECT_TRUE(Window().Model().Settings().AutoChange);
  EXPECT_NE(harness.ReadIni().find("AutoChange=1"), std::string::npos);
  EXPECT_EQ(Window().PlanButtons[0].m_value, 1.0);

  // The button toggles, so this turns the mode off. The tick after it must not turn it on again,
  // because the battery was already discharging.
  Window().OnCommand(IDC_PLAN_AUTO);
  Tick();
  EXPECT_FALSE(Window().Model().Settings().AutoChange) << "off by hand, still discharging";
  OnMains("Charging", 57000000);
  Tick();
  OnBattery(57000000);
  Tick();
  EXPECT_TRUE(Window().Model().Settings().AutoChange) << "on again at the next change";
}

TEST_F(TickTest, MeasurementSampledOnlyWhileMeasuring) {
  OnBattery(57000000);
  TickAt(2000);
  EXPECT_EQ(Window().Model().State().Mesure.LastTime, 0);
  // The command opens the measurement, and the start button follows. Until then a tick leaves
  // LastTime at 0.
  Window().OnCommand(IDC_REST);
  Window().OnCommand(IDC_MESURE_START);
  ASSERT_EQ(Window().Model().State().Mesure.State, Measuring);
  SetAttribute("energy_now", "56000000");
  TickAt(2001);
  EXPECT_EQ(Window().Model().State().Mesure.LastTime, 2001);
  EXPECT_EQ(Window().Model().State().Mesure.LastReading.Capacity, 56000u);
  Window().OnCommand(IDC_MESURE_STOP);
  SetAttribute("energy_now", "55000000");
  // After the stop the tick still runs, but the sample of second 2001 stays, with 56000 mWh and
  // not 55000.
  TickAt(2002);
  EXPECT_EQ(Window().Model().State().Mesure.LastTime, 2001);
  EXPECT_EQ(Window().Model().State().Mesure.LastReading.Capacity, 56000u);
}

TEST_F(TickTest, PlanButtonsSetAndStoreTheAutomaticMode) {
  CLumivexDlg& w = Window();
  w.OnCommand(IDC_PLAN_AUTO);
  EXPECT_TRUE(w.Model().Settings().AutoChange);
  EXPECT_EQ(w.PlanButtons[0].m_value, 1.0);
  // The whole file is compared, so the button may store this one key and nothing else.
  EXPECT_EQ(harness.ReadIni(), "[POWER_PLAN]\nAutoChange=1\n");
  w.OnCommand(IDC_PLAN_AUTO);
  EXPECT_FALSE(w.Model().Settings().AutoChange);
  EXPECT_EQ(w.PlanButtons[0].m_value, 0.0);
  EXPECT_EQ(harness.ReadIni(), "[POWER_PLAN]\nAutoChange=0\n");

  // Choosing any plan by hand ends the automatic mode. It is switched on again before each choice,
  // so each button is tested from the lit state.
  for (int id : {IDC_PLAN_ECO, IDC_PLAN_BAL, IDC_PLAN_HIGH}) {
    w.OnCommand(IDC_PLAN_AUTO);
    ASSERT_TRUE(w.Model().Settings().AutoChange);
    w.OnCommand(id);
    EXPECT_FALSE(w.Model().Settings().AutoChange) << id;
    EXPECT_EQ(w.PlanButtons[0].m_value, 0.0) << id;
    EXPECT_EQ(harness.ReadIni(), "[POWER_PLAN]\nAutoChange=0\n") << id;
  }
  // Already off: stored all the same.
  std::filesystem::remove(harness.IniPath());
  // The file was just removed, so finding it again shows that the button writes even when the
  // setting does not change.
  w.OnCommand(IDC_PLAN_BAL);
  EXPECT_EQ(harness.ReadIni(), "[POWER_PLAN]\nAutoChange=0\n");
}

// The window against the real daemon: the bus rig comes before anything
// connects to a bus.
class TickOnDaemon : public TickTest {
 protected:
  // The buses are made once for the suite, before the first fixture is built, and shared by its
  // tests; the daemon is started and stopped around each test.
  static void SetUpTestSuite() { rig = new testsupport::DbusRig; }
  static void TearDownTestSuite() {
    delete rig;
    rig = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(rig->StartPowerProfiles()) << rig->Logs(); }
  void TearDown() override { rig->StopPowerProfiles(); }

  // Waits by running the event loop, because the daemon's signals arrive only through it. It gives
  // false when the time runs out, so callers assert the result.
  static bool WaitUntil(const std::function<bool()>& done) { return testsupport::RunEventsUntil(done); }
  // Waits for this process's own view of the plan, which follows the daemon's with a delay. A tick
  // right after SetActiveProfile could otherwise still read the old plan.
  bool WaitForPlan(PlanIndex plan) {
    return WaitUntil([&] { return PowerPlans().GetActive() == plan; });
  }

  static testsupport::DbusRig* rig;
};
testsupport::DbusRig* TickOnDaemon::rig = nullptr;

// The window while a power-down it asked logind for is under way: dbusmock's
// logind refuses a shutdown, a second after the request, so that the tick
// stands still until the refusal arrives and goes on from there.
class TickOnLogind : public TickTest {
 protected:
  // The refusal is held back for 1000 ms, which leaves the test time to tick while the request is
  // unanswered.
  void SetUp() override {
    ASSERT_TRUE(rig.StartLogind()) << rig.Logs();
    ASSERT_TRUE(rig.SetLogindAnswer("PowerOff", "org.freedesktop.DBus.Error.AccessDenied", 1000));
  }

  testsupport::DbusRig rig;  // before the window: it points the process at the private buses
};

TEST_F(TickOnLogind, SuspendedTickChangesNothing) {
  // The settings give a running tick something to do: remove the balloon after 9 seconds and turn
  // the automatic mode on at the change to discharging. BeforeShutdown=0 lets the power-off go
  // ahead without a question.
  harness.WriteIni("[NOTIFY]\nAutoRemoveNotify=1\n[POWER_PLAN]\nAutoPlanEnabledOnBT=1\n[QUERY]\nBeforeShutdown=0\n");
  OnMains("Charging", 80000000);
  Tick();
  AddProcessorTime(50, 50);
  Tick();
  // Taken as copies, because the model's own readings are what must not change.
  const BatteryReading reading = Window().Model().State().Reading;
  const BatteryReading previous = Window().Model().State().PreviousReading;
  const double cpu = Window().CounterGauges[0].m_value;
  const QString tip = Tip();
  const std::size_t balloons = Shown().size();
  ASSERT_EQ(balloons, 1u);

  Window().OnCommand(IDC_POWEROFF);
  ASSERT_TRUE(Window().Model().State().TickSuspended) << "the request is on its way";
  // Charge, mains, load and clock all move now, so any part of the tick that still ran would show
  // in one of the checks below.
  OnBattery(42000000);
  AddProcessorTime(100, 0);
  // The clock moves 19 seconds while hardly any real time passes, so the answer is still on its
  // way.
  for (std::int64_t t = 1001; t < 1020; ++t) TickAt(t);
  ASSERT_TRUE(Window().Model().State().TickSuspended) << "still unanswered";
  EXPECT_EQ(std::memcmp(&Window().Model().State().Reading, &reading, sizeof reading), 0);
  EXPECT_EQ(std::memcmp(&Window().Model().State().PreviousReading, &previous, sizeof previous), 0);
  EXPECT_EQ(Window().CounterGauges[0].m_value, cpu);
  EXPECT_EQ(Rest().m_value, 80000.0);
  EXPECT_EQ(Rate().GetWindowText(), QStringLiteral("充"));
  EXPECT_EQ(Window().Model().State().CapacityPercent, 80.0);
  EXPECT_EQ(Tip(), tip);
  EXPECT_EQ(Shown().size(), balloons) << "no removal either";
  EXPECT_FALSE(Window().Model().Settings().AutoChange);

  ASSERT_TRUE(testsupport::RunEventsUntil([&] { return !Window().Model().State().TickSuspended; }))
      << "a refused shutdown lets the tick go on";
  // The last reading kept is the charging one from before the request, so this tick sees a change
  // to discharging and turns the automatic mode on.
  Tick();
  EXPECT_EQ(Rest().m_value, 42000.0);
  EXPECT_TRUE(Window().Model().Settings().AutoChange);
}

TEST_F(TickOnDaemon, ProfileSetElsewhereIsSwitchedBackWithinOneTick) {
  ASSERT_TRUE(rig->SetActiveProfile("performance"));
  harness.WriteIni("[POWER_PLAN]\nAutoChange=1\n");
  OnBattery(57000000);
  ASSERT_TRUE(WaitForPlan(2));
  // The charge of 57 % lies in the band of the balanced plan, so the first tick already switches
  // away from performance.
  Tick();
  ASSERT_TRUE(WaitUntil([&] { return rig->ActiveProfile() == "balanced"; })) << "the band of 57 %";

  ASSERT_TRUE(rig->SetActiveProfile("power-saver"));
  ASSERT_TRUE(WaitForPlan(0));
  Tick();
  EXPECT_TRUE(WaitUntil([&] { return rig->ActiveProfile() == "balanced"; })) << rig->ActiveProfile();

  // On mains the automatic mode leaves the plan alone without ChangePlanOnAC.
  OnMains("Charging", 57000000);
  // The same step as above, now on mains: two ticks pass and the profile set elsewhere stays.
  ASSERT_TRUE(rig->SetActiveProfile("power-saver"));
  ASSERT_TRUE(WaitForPlan(0));
  Tick();
  Tick();
  EXPECT_EQ(rig->ActiveProfile(), "power-saver");
}

// A panel that starts before the daemon answers reads no plan at first;
// the first plan it reads is not announced as a change, later ones are.
TEST_F(TickOnDaemon, FirstPlanReadAfterStartIsNoChange) {
  ASSERT_TRUE(rig->SetActiveProfile("balanced"));
  rig->StopPowerProfiles();
  OnBattery(57000000);
  Window();
  Tick();
  ASSERT_EQ(Window().Model().State().CurrentPlan, kPlanNone);
  ASSERT_TRUE(rig->StartPowerProfiles()) << rig->Logs();
  // Set again after the start, so the test does not depend on the profile a restarted daemon comes
  // up with.
  ASSERT_TRUE(rig->SetActiveProfile("balanced"));
  ASSERT_TRUE(WaitForPlan(1));
  Tick();
  EXPECT_EQ(Window().Model().State().CurrentPlan, 1);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Window().PlanButtons[2].m_value, 1.0) << "BAL lit";

  // A plan has been read by now, so this change is announced, as old → new after the charge. 57 is
  // not a step, so no charge balloon joins it.
  ASSERT_TRUE(rig->SetActiveProfile("power-saver"));
  ASSERT_TRUE(WaitForPlan(0));
  Tick();
  const Balloons expected{{QStringLiteral("57% , バランス → 省電力"), QStringLiteral("電源プランが変更されました")}};
  EXPECT_EQ(Shown(), expected);
}

// The daemon restarting is no plan change: no balloon while it is away or
// when it comes back as it was; the tooltip names no plan meanwhile. Back
// with another profile, one balloon says old to new; a plan of its own on
// a running daemon is still announced.
TEST_F(TickOnDaemon, DaemonRestartIsNoPlanChange) {
  ASSERT_TRUE(rig->SetActiveProfile("power-saver"));
  OnBattery(80000000);
  ASSERT_TRUE(WaitForPlan(0));
  Tick();
  // Copies the balloons from an index on. The start at 80 % already shows a charge balloon, so the
  // checks count from there.
  const auto shownSince = [&](std::size_t first) { return Balloons(Shown().begin() + first, Shown().end()); };
  const std::size_t atStart = Shown().size();

  rig->StopPowerProfiles();
  ASSERT_TRUE(WaitForPlan(kPlanNone));
  Tick();
  EXPECT_EQ(Tip(), QStringLiteral("放 80% , "));
  ASSERT_TRUE(rig->StartPowerProfiles()) << rig->Logs();
  ASSERT_TRUE(WaitForPlan(0));
  Tick();
  EXPECT_EQ(Tip(), QStringLiteral("放 80% , 省電力"));
  EXPECT_EQ(shownSince(atStart), Balloons()) << "away and back as it was";

  rig->StopPowerProfiles();
  ASSERT_TRUE(WaitForPlan(kPlanNone));
  Tick();
  // A mock takes the daemon's place because it can come up in performance and later hold a profile
  // that is none of the three plans.
  ASSERT_TRUE(rig->StartProfilesMock(testsupport::ProfilesName::Legacy, "performance")) << rig->Logs();
  ASSERT_TRUE(WaitForPlan(2));
  Tick();
  const Balloons back{
      {QStringLiteral("80% , 省電力 → 高パフォーマンス"), QStringLiteral("電源プランが変更されました")}};
  // Compares everything since the start, so it also shows that the second absence raised no
  // balloon of its own.
  EXPECT_EQ(shownSince(atStart), back);

  const std::size_t beforeCustom = Shown().size();
  ASSERT_TRUE(rig->SetActiveProfile("custom"));
  ASSERT_TRUE(WaitUntil([&] { return PowerPlans().ToldActive() == kPlanNone; }));
  Tick();
  // The profile matches no plan and has no name here, so nothing follows the arrow.
  const Balloons custom{{QStringLiteral("80% , 高パフォーマンス → "), QStringLiteral("電源プランが変更されました")}};
  EXPECT_EQ(shownSince(beforeCustom), custom);
  // TearDown stops only the real daemon, so the mock is stopped here and its bus name is free for
  // the next test.
  rig->StopProfilesMock(testsupport::ProfilesName::Legacy);
}

TEST_F(TickOnDaemon, PlanChangeAnnouncedOneTickAfterTheRulesSwitch) {
  ASSERT_TRUE(rig->SetActiveProfile("performance"));
  harness.WriteIni("[POWER_PLAN]\nAutoChange=1\n");
  OnBattery(57000000);
  ASSERT_TRUE(WaitForPlan(2));
  // This tick reads performance first and then asks for balanced, so its lamps still show HIGH.
  // The next tick finds balanced, moves the lamp and announces the change, and a third adds
  // nothing.
  Tick();
  EXPECT_TRUE(Shown().empty()) << "the switch is not seen by the tick that makes it";
  EXPECT_EQ(Window().PlanButtons[3].m_value, 1.0) << "HIGH lit";
  ASSERT_TRUE(WaitForPlan(1));
  Tick();
  const Balloons expected{
      {QStringLiteral("57% , 高パフォーマンス → バランス"), QStringLiteral("電源プランが変更されました")}};
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(Window().PlanButtons[1].m_value, 0.0);
  EXPECT_EQ(Window().PlanButtons[2].m_value, 1.0) << "BAL lit";
  EXPECT_EQ(Window().PlanButtons[3].m_value, 0.0);
  EXPECT_EQ(Tip(), QStringLiteral("放 57% , バランス"));
  Tick();
  EXPECT_EQ(Shown().size(), 1u);
}

}  // namespace

namespace {

// Names the gauges that receive a paint event.
class PaintLog : public QObject {
 public:
  explicit PaintLog(CLumivexDlg& window) {
    // The search goes through all levels of children, and only CButtonEx objects get the filter;
    // the cast in eventFilter relies on that.
    for (CButtonEx* control : window.findChildren<CButtonEx*>()) control->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.insert(static_cast<CButtonEx*>(watched)->GetWindowText().toStdString());
    // False lets the event go on to the gauge, so it still paints as usual.
    return false;
  }
  // A set of captions: a gauge painted several times between two checks counts once.
  std::set<std::string> painted;
};

TEST_F(TickTest, ShownPanelRepaintsOnlyTheGaugesThatChanged) {
  harness.WriteIni("[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow03=1\nZoneShow04=1\n");
  OnBattery(57000000);
  Window().show();
  // Ticks and event rounds in turn until the first paints are done. A repaint is only queued by
  // the tick and happens in processEvents, so the log must start after this.
  for (int i = 0; i < 3; ++i) {
    Tick();
    QCoreApplication::processEvents();
  }
  PaintLog log(Window());
  const QRegion shape = Window().mask();
  Tick();
  QCoreApplication::processEvents();
  EXPECT_EQ(log.painted, std::set<std::string>{}) << "nothing changed";

  // 37 busy of 100 jiffies changes the load alone. Memory and battery keep their figures, so only
  // the CPU gauge may paint and the window's mask stays the same.
  AddProcessorTime(37, 63);
  Tick();
  QCoreApplication::processEvents();
  EXPECT_EQ(log.painted, std::set<std::string>{"CPU"});
  EXPECT_EQ(Window().mask(), shape) << "the shape stays";
  Window().hide();
}

}  // namespace
