// The history as the tick feeds it, end to end: a battery swapped for
// another or taken out between two looks, and, on the real
// power-profiles-daemon, the profile each sample names and each change of
// it with who made it.

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"

#include "battery/fixtures/SupplyTree.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testsupport::MonitorHarness;

namespace {

// The settable clock starts here and the report's range begins here, so a test's whole run lies
// inside what it reads back.
constexpr std::int64_t kStart = 1798761600;

// The serial number is the one attribute that differs between two of these batteries, so a swap
// has to be noticed by it or by the directory made again.
batterytest::Attributes Draining(const char* serial) {
  return batterytest::With(batterytest::EnergyBattery(), {{"serial_number", serial}});
}

// A window on fixture supplies, ticked once a second on a settable clock.
struct Gadget {
  // The clock is installed from the member declared just before it, so the declaration order
  // matters: the service is taken down before the clock it was given is destroyed.
  Gadget() : clock(kStart), installed(clock) {}

  // anew: the directory made again, as the kernel does for a battery it
  // registers; otherwise its files are written where they are.
  void Supply(const std::string& name, const batterytest::Attributes& attributes, bool uevent = true,
              bool anew = true) const {
    const std::filesystem::path supply = harness.dir / "power_supply" / name;
    // Without the removal, files the new attributes don't name would stay behind. With it, a call
    // with uevent false leaves no uevent file at all.
    if (anew) std::filesystem::remove_all(supply);
    std::filesystem::create_directories(supply);
    for (const batterytest::Attribute& a : attributes) testsupport::WriteFile(supply / a.name, a.value + "\n");
    if (uevent) testsupport::WriteFile(supply / "uevent", batterytest::UeventOf(name, attributes));
  }
  void Mains(bool online) const { Supply("AC", batterytest::Mains(online)); }
  // The clock moves before each timer call, so 65 seconds are 65 ticks, each seeing a new time. No
  // real time is waited for and no event loop is run here.
  void Tick(CLumivexDlg& w, int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.Advance(1);
      w.OnTimer(CLumivexDlg::kTimerId);
    }
  }
  // The end is one second past the clock, so a record stamped with the current second still falls
  // before it.
  std::optional<history::HistoryReport> Report() const {
    return history::LoadHistoryReport(harness.dir / history::kHistoryFileName, kStart, clock.NowUtcSeconds() + 1);
  }
  // Joins kind and detail with a space, as in "battery-removed BAT0"; an event with no detail,
  // such as "start", gets no trailing space.
  static std::vector<std::string> Events(const history::HistoryReport& report) {
    std::vector<std::string> events;
    for (const history::Event& e : report.events) events.push_back(e.kind + (e.detail.empty() ? "" : " " + e.detail));
    return events;
  }

  MonitorHarness harness;
  platform::SettableClock clock;
  platform::ScopedService<platform::Clock> installed;
};

TEST(HistoryTickTest, ABatterySwappedOrTakenOutIsRecordedAndTheSamplesFollowIt) {
  struct Case {
    const char* name;
    std::function<void(const Gadget&)> change;
    std::vector<std::string> events;
    std::vector<std::string> serials;  // of the samples, in order
  };
  const std::vector<std::string> swapped = {"start", "battery-removed BAT0", "battery-added BAT0", "stop"};
  const Case cases[] = {
      {"swapped", [](const Gadget& g) { g.Supply("BAT0", Draining("2")); }, swapped, {"1", "1", "2"}},
      {"swapped, no uevent", [](const Gadget& g) { g.Supply("BAT0", Draining("2"), false); }, swapped, {"1", "1", "2"}},
      {"swapped, the same directory",
       [](const Gadget& g) { g.Supply("BAT0", Draining("2"), true, false); },
       swapped,
       {"1", "1", "2"}},
      {"taken out",
       [](const Gadget& g) {
         // The directory and its serial stay; only the present attribute says that the battery is
         // gone.
         g.Supply("BAT0", batterytest::With(Draining("1"), {{"present", "0"}}));
       },
       {"start", "battery-removed BAT0", "stop"},
       {"1", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new gadget for each case gives it its own directory and clock, so no case reads another's
    // history.
    Gadget g;
    g.Supply("BAT0", Draining("1"));
    g.Mains(false);
    {
      auto w = g.harness.Create();
      // The change comes at 65 s and the run ends at 125 s. The expected serials 1, 1, 2 put two
      // samples before the change and one after it; with the battery taken out, the third is
      // missing.
      g.Tick(*w, 65);
      c.change(g);
      g.Tick(*w, 60);
      // Closing comes before the report is read, since the expected events end with "stop".
      w->close();
    }
    const auto report = g.Report();
    ASSERT_TRUE(report);
    EXPECT_EQ(Gadget::Events(*report), c.events);
    std::vector<std::string> serials;
    for (const history::Sample& s : report->samples) serials.push_back(s.battery.serial);
    EXPECT_EQ(serials, c.serials);
  }
}

// The window against the real daemon: the bus rig comes first.
class HistoryOnDaemon : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs(); }

  // Bus traffic is handled while this runs the event loop, which Tick doesn't do, so each profile
  // change is waited for before the next ticks.
  static bool WaitUntil(const std::function<bool()>& done) { return testsupport::RunEventsUntil(done); }

  testsupport::DbusRig rig;
  Gadget g;
};

TEST_F(HistoryOnDaemon, EachProfileChangeIsRecordedWithWhoMadeItAndTheSamplesNameTheProfile) {
  // Set before the window exists, so the starting profile is no change and gives no event.
  ASSERT_TRUE(rig.SetActiveProfile("balanced"));
  // With automatic switching off, plugging and unplugging the mains leave the profile alone, and
  // the changes recorded are the test's two.
  g.harness.WriteIni("[POWER_PLAN]\nAutoChange=0\n");
  g.Supply("BAT0", Draining("1"));
  g.Mains(false);
  {
    auto w = g.harness.Create();
    ASSERT_TRUE(WaitUntil([&] { return PowerPlans().GetActive() == 1; }));
    g.Tick(*w, 2);
    // Another program changes the profile.
    ASSERT_TRUE(rig.SetActiveProfile("performance"));
    ASSERT_TRUE(WaitUntil([&] { return PowerPlans().GetActive() == 2; }));
    g.Tick(*w, 2);
    g.Mains(true);
    g.Tick(*w, 2);
    w->OnCommand(IDC_PLAN_ECO);
    // Waits for both sides: the daemon must have taken the profile, and the gadget's own view,
    // where 0 is power-saver, must have followed.
    ASSERT_TRUE(WaitUntil([&] { return rig.ActiveProfile() == "power-saver" && PowerPlans().GetActive() == 0; }));
    g.Tick(*w, 2);
    g.Mains(false);
    g.Tick(*w, 2);
    w->close();
  }
  const auto report = g.Report();
  ASSERT_TRUE(report);
  EXPECT_EQ(Gadget::Events(*report),
            (std::vector<std::string>{"start", "profile-changed performance outside", "mains-plugged",
                                      "profile-changed power-saver button", "mains-unplugged", "stop"}));
  std::vector<std::string> profiles;
  for (const history::Sample& s : report->samples) profiles.push_back(s.profile);
  // The clock moves only 10 s in all, yet three samples are expected: one for the starting profile
  // and one for each change. The mains events add none.
  EXPECT_EQ(profiles, (std::vector<std::string>{"balanced", "performance", "power-saver"}));
}

}  // namespace
