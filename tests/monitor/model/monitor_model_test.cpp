// The monitor's model without a window: a tick reads every battery once and
// hands the same values to the panel, the history and the alerts.

#include "battery/fixtures/SupplyTree.h"
#include "monitor/model/Monitor.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/proc/MemoryStatus.h"
#include "platform/proc/PerformanceCounters.h"
#include "platform/sysfs/BatteryClass.h"
#include "report/TextfileExport.h"
#include "rules/Alerts.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using batterytest::Attributes;

// The real class over the fixture tree, counting the readings begun and the
// details read outside one.
class CountingBatteries final : public platform::BatteryClass {
 public:
  explicit CountingBatteries(const std::string& root) : m_real(root) {}
  std::vector<std::string> EnumerateInterfaces() override { return m_real.EnumerateInterfaces(); }
  platform::BatteryHandle Open(const std::string& path, std::uint32_t& error) override {
    // Counts an open only while no reading is under way, so batteries opened between BeginRead and
    // EndRead leave the count alone. The call goes on to the real class either way.
    if (!m_inReading) ++opensOutside;
    return m_real.Open(path, error);
  }
  std::uint32_t QueryTag(platform::BatteryHandle h, std::uint32_t& tag) override { return m_real.QueryTag(h, tag); }
  std::uint32_t QueryInformation(platform::BatteryHandle h, std::uint32_t tag,
                                 platform::BATTERY_INFORMATION& info) override {
    return m_real.QueryInformation(h, tag, info);
  }
  std::uint32_t QueryStatus(platform::BatteryHandle h, std::uint32_t tag, platform::BATTERY_STATUS& s) override {
    return m_real.QueryStatus(h, tag, s);
  }
  std::uint32_t QueryCharge(platform::BatteryHandle h, std::uint32_t tag, platform::ChargeUnits& c) override {
    return m_real.QueryCharge(h, tag, c);
  }
  void Close(platform::BatteryHandle h) override { m_real.Close(h); }
  // The reading is marked as begun before the real class is told. The mark is a plain flag, not a
  // depth: the first EndRead clears it, so readings have to follow one another and not nest.
  void BeginRead() override {
    ++readings;
    m_inReading = true;
    m_real.BeginRead();
  }
  void EndRead() override {
    m_inReading = false;
    m_real.EndRead();
  }
  std::vector<platform::BatteryDetails> ReadDetails(const std::vector<std::string>& interfaces) override {
    if (!m_inReading) ++detailsOutside;
    return m_real.ReadDetails(interfaces);
  }

  // The counts run from construction and are not reset, so a test that cares about its ticks takes
  // the difference from a value noted after start-up.
  int readings = 0;
  int opensOutside = 0;
  int detailsOutside = 0;

 private:
  platform::SysfsBatteryClass m_real;
  bool m_inReading = false;
};

class MonitorModelTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: dir, tree and clock first, then the objects
  // that take paths from them, then the services that put those in place. Destruction runs
  // backwards, so each service ends before the object it refers to. Keep that order when adding a
  // member.
  MonitorModelTest()
      : m_process((dir.Path() / "lumivex").string()),
        m_batteries(tree.Root().string()),
        m_counters(dir.Path() / "proc"),
        m_memory(dir.Path() / "proc"),
        m_processService(m_process),
        m_batteryService(m_batteries),
        m_counterService(m_counters),
        m_memoryService(m_memory),
        m_clockService(clock) {}

  static void SetUpTestSuite() {
    // No system bus: the services the model asks read as unknown at once.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 0);
    testsupport::Application();
  }

  void SetUp() override {
    std::filesystem::create_directories(dir.Path() / "proc");
    // User 100, system 100 and idle 800: 20 % busy. The file is not rewritten during a test, so
    // these counters stand still between ticks.
    testsupport::WriteFile(dir.Path() / "proc" / "stat", "cpu  100 0 100 800 0 0 0 0 0 0\n");
    testsupport::WriteFile(dir.Path() / "proc" / "meminfo",
                           "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n");
  }

  void Supply(const std::string& name, const Attributes& attributes) { tree.Add(name, attributes); }

  // Brings a model up to the point where it can tick, without ticking. The supplies, and a
  // settings file if the test wants one, have to be in place before the call.
  std::unique_ptr<monitor::Monitor> Started() {
    auto model = std::make_unique<monitor::Monitor>();
    model->LoadMesure();
    model->ReadMemoryStatus();
    model->StartSampling();
    return model;
  }

  // The clock moves first, so that the tick sees t as the present time. The tests pass times that
  // rise by one second.
  monitor::TickResult TickAt(monitor::Monitor& model, std::int64_t t) {
    clock.Set(t);
    return model.Tick({});
  }

  testsupport::TempDir dir;
  batterytest::SupplyTree tree;
  platform::SettableClock clock{1'800'000'000};

 private:
  platform::FixedProcess m_process;

 protected:
  CountingBatteries m_batteries;

 private:
  platform::ProcPerformanceCounters m_counters;
  platform::ProcMemoryStatus m_memory;
  platform::ScopedService<platform::Process> m_processService;
  platform::ScopedService<platform::BatteryClass> m_batteryService;
  platform::ScopedService<platform::PerformanceCounters> m_counterService;
  platform::ScopedService<platform::MemoryStatus> m_memoryService;
  platform::ScopedService<platform::Clock> m_clockService;
};

TEST_F(MonitorModelTest, EachTickReadsEveryBatteryOnceForThePanelAndTheEstimate) {
  Supply("BAT0", batterytest::EnergyBattery());
  Supply("BAT1", batterytest::With(batterytest::EnergyBattery(), {{"serial_number", "777"}}));
  Supply("AC", batterytest::Mains(false));
  auto model = Started();
  // Taken after start-up, which may read the batteries itself; only the readings of the loop are
  // to be counted.
  const int before = m_batteries.readings;
  constexpr int kTicks = 12;
  for (int t = 0; t < kTicks; ++t) {
    const monitor::TickResult tick = TickAt(*model, 1'800'000'001 + t);
    ASSERT_TRUE(tick.sampled);
    EXPECT_EQ(tick.samples.reading.Capacity, 37620u);
  }
  EXPECT_EQ(m_batteries.readings - before, kTicks) << "one reading a tick";
  EXPECT_EQ(m_batteries.detailsOutside, 0) << "the details come from the tick's reading";
  EXPECT_EQ(m_batteries.opensOutside, 0);
  // The estimate is of both batteries, from the same values.
  EXPECT_EQ(model->Estimate().lines.size(), 2u);
  // 37620 of 50160 mWh is exactly 75 %, which a double holds without rounding, so plain equality
  // is enough.
  EXPECT_EQ(model->State().CapacityPercent, 37620.0 * 100.0 / 50160.0);
}

TEST_F(MonitorModelTest, TheChargeLimitIsTheTicksOwnReadingOfIt) {
  // 40128000 µWh is 80 % of the fixture's 50160000, so the charge already stands at the limit
  // while still charging. What the second tick adds is the change of status.
  const Attributes charging =
      batterytest::With(batterytest::EnergyBattery(),
                        {{"status", "Charging"}, {"energy_now", "40128000"}, {"charge_control_end_threshold", "80"}});
  Supply("BAT0", charging);
  Supply("AC", batterytest::Mains(true));
  auto model = Started();
  const QString limitNotice = ChargeLimitBalloon(80.0).text;
  const auto limitNotices = [&](const monitor::TickResult& tick) {
    return std::count_if(tick.alerts.begin(), tick.alerts.end(),
                         [&](const monitor::AlertNotice& n) { return n.text == limitNotice; });
  };
  EXPECT_EQ(limitNotices(TickAt(*model, 1'800'000'001)), 0);
  Supply("BAT0", batterytest::With(charging, {{"status", "Not charging"}}));
  const int before = m_batteries.readings;
  EXPECT_EQ(limitNotices(TickAt(*model, 1'800'000'002)), 1) << "charging stopped at 80 % of full, the limit";
  EXPECT_EQ(m_batteries.readings - before, 1);
  EXPECT_EQ(m_batteries.detailsOutside + m_batteries.opensOutside, 0);
  EXPECT_EQ(limitNotices(TickAt(*model, 1'800'000'003)), 0) << "once per plug-in";
}

// A battery of 45.001 Wh drained to exact whole per cents: the mWh the
// reading holds are each cut down (2250 of 45001 mWh is 4.9998 %), the
// battery's own µWh are not. The tooltip, the figure and the alerts
// (low below 10, critical below 5) take the exact whole per cent.
TEST_F(MonitorModelTest, TheTicksPerCentIsTheBatterysOwnWholePerCent) {
  struct Case {
    int percent;
    const char* alert;  // the text of the alert the tick shows, if any
  };
  // Each of these falls short by one if worked out from whole mWh. For 58 %, 26100.58 mWh is cut
  // to 26100, and 26100 of 45001 is 57.9987 %. At 10 % the same cut gives 9.9998 %, which would
  // set off the low alert, and 5 % would turn critical.
  const Case cases[] = {
      {58, nullptr}, {57, nullptr}, {45, nullptr}, {29, nullptr}, {10, nullptr}, {5, "5% , 電源に接続してください"},
  };
  constexpr std::uint64_t kFullUwh = 45'001'000;
  Supply("AC", batterytest::Mains(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    // Exact in integers, since the full charge divides by 100: 450010 µWh for each per cent, so 5
    // % is 2250050. The product is taken before the division.
    const std::string now = std::to_string(kFullUwh * static_cast<std::uint64_t>(c.percent) / 100);
    Supply("BAT0", batterytest::With(batterytest::EnergyBattery(), {{"energy_full", "45001000"}, {"energy_now", now}}));
    // A new model for each case, so that an alert shown in one case cannot hold back that of the
    // next.
    auto model = Started();
    const monitor::TickResult tick = TickAt(*model, 1'800'000'001);
    EXPECT_EQ(TruncatedPercent(model->State().CapacityPercent), c.percent);
    EXPECT_TRUE(tick.tip.startsWith(QStringLiteral("放 %1% , ").arg(c.percent))) << tick.tip.toStdString();
    std::vector<std::string> alerts;
    for (const monitor::AlertNotice& n : tick.alerts) alerts.push_back(n.text.toStdString());
    EXPECT_EQ(alerts, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
  }
}

// The trial's two floods of balloons, tick by tick through the model: a
// charge jittering across 10 % every second for 40 s, then a charger plugged
// in and out at 8 % eight times in 32 s.
TEST_F(MonitorModelTest, NeitherAJitteringChargeNorAChargerPluggedInAndOutRepeatsItsBalloon) {
  // The charge is given in tenths of a per cent. One tenth of a per cent of 50000000 µWh is 50000,
  // so 101 writes 5050000 (10.1 %) and 99 writes 4950000 (9.9 %).
  const auto battery = [this](const char* status, int tenthsOfAPerCent, bool mains) {
    Supply("BAT0", batterytest::With(batterytest::EnergyBattery(),
                                     {{"status", status},
                                      {"energy_full", "50000000"},
                                      {"energy_now", std::to_string(tenthsOfAPerCent * 50'000)}}));
    Supply("AC", batterytest::Mains(mains));
  };
  battery("Discharging", 101, false);
  auto model = Started();
  std::int64_t t = 1'800'000'001;
  int periodic = 0;
  int low = 0;
  // One second passes per call, and both counts add up over the whole test.
  const auto tick = [&] {
    const monitor::TickResult result = TickAt(*model, t++);
    for (const monitor::Notice& n : result.notices) periodic += n.text.startsWith(QStringLiteral("10% , ")) ? 1 : 0;
    for (const monitor::AlertNotice& n : result.alerts) low += n.kind == AlertKind::Low ? 1 : 0;
  };
  // Even seconds stand at 10.1 % and odd ones at 9.9 %, so the charge falls through 10 % twenty
  // times, yet one notice is allowed.
  for (int second = 0; second < 40; ++second) {
    battery("Discharging", second % 2 == 0 ? 101 : 99, false);
    tick();
  }
  EXPECT_EQ(periodic, 1);
  // Two ticks on battery, then two on the charger, with the charge unchanged at 8 %.
  for (int cycle = 0; cycle < 8; ++cycle) {
    battery("Discharging", 80, false);
    tick();
    tick();
    battery("Charging", 80, true);
    tick();
    tick();
  }
  battery("Discharging", 80, false);
  tick();
  // The count includes the jitter, which also went below 10 %: one low alert in all 73 ticks (40 +
  // 32 + 1).
  EXPECT_EQ(low, 1);
}

TEST_F(MonitorModelTest, ABatteryPutInWithTheChargerIsReadInThatTick) {
  Supply("BAT0", batterytest::EnergyBattery());
  Supply("AC", batterytest::Mains(false));
  auto model = Started();
  // This tick shows the model one battery and no charger; the three changes below then all fall
  // between the same two ticks.
  TickAt(*model, 1'800'000'001);
  Supply("BAT1", batterytest::With(batterytest::EnergyBattery(), {{"serial_number", "777"}}));
  Supply("AC", batterytest::Mains(true));
  Supply("BAT0", batterytest::With(batterytest::EnergyBattery(), {{"status", "Charging"}}));
  for (std::int64_t t = 1'800'000'002; t < 1'800'000'008; ++t) TickAt(*model, t);
  EXPECT_EQ(model->Estimate().lines.size(), 2u) << "looked for batteries at the change of source";
}

TEST_F(MonitorModelTest, TheTextfileFolderGetsTheFiguresOnceTheFirstSampleIsStored) {
  testsupport::TempDir textfiles;
  // Has to be there before the model is made. It lies beside the executable path the fixture
  // gives, dir/lumivex.
  testsupport::WriteFile(dir.Path() / "lumivex.ini", "[EXPORT]\nTextfileDir=" + textfiles.Path().string() + "\n");
  Supply("BAT0", batterytest::EnergyBattery());
  Supply("AC", batterytest::Mains(false));
  auto model = Started();
  const std::filesystem::path prom = textfiles.Path() / report::kTextfileName;
  std::int64_t t = 1'800'000'001;
  // The condition ticks the model itself, so each check moves the clock on by a second, with the
  // event loop running in between.
  const bool written = testsupport::RunEventsUntil([&] {
    TickAt(*model, t++);
    return std::filesystem::exists(prom);
  });
  ASSERT_TRUE(written) << "within a few ticks of the first sample";
  const std::string text = testsupport::ReadFile(prom);
  EXPECT_NE(text.find("lumivex_battery_energy_full_wh{battery=\"12345\"} 50.16"), std::string::npos) << text;
  // t is already one second past the last tick.
  model->Stop(t);
}

}  // namespace
