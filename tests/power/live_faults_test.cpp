// The power adapter and the bus connections when the live system misbehaves:
// the system bus restarting, a bus daemon that is stopped (SIGSTOP) before
// the first connection, a power-profiles-daemon that stops answering, and
// the process ending while a connection is being made.

#include "platform/dbus/Bus.h"
#include "platform/dbus/PowerSchemes.h"
#include "power/PowerPlans.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/GadgetProcess.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using testsupport::DbusRig;
using testsupport::kSettleMs;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;
using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The longest single read while the event loop turns for `ms`.
double LongestReadOver(const PowerPlans& plans, int ms, PlanIndex& last) {
  double longest = 0;
  RunEventsUntil(
      [&] {
        const auto start = SteadyClock::now();
        last = plans.GetActive();
        longest = std::max(longest, MsSince(start));
        return false;
      },
      ms);
  return longest;
}

// A read or a switch that waited for the bus would take at least the call
// time limit; these bounds are far below it and far above a cached answer.
constexpr double kNoWaitMs = 50;

// One read, and the longest so far.
PlanIndex TimedRead(const PowerPlans& plans, double& longest) {
  const auto start = SteadyClock::now();
  const PlanIndex plan = plans.GetActive();
  longest = std::max(longest, MsSince(start));
  return plan;
}

// The program's own.
constexpr platform::PowerSchemesTiming kTiming{};
constexpr int kRoomForLoadMs = 5000;
// Reads that run out in a row until the profile is unknown.
constexpr int kQuietReadsMs = kTiming.quietTimeoutsForUnknown * (kTiming.readIntervalMs + kTiming.readTimeoutMs);
// A switch to a daemon that stopped answering runs out, and the reads after
// it find the daemon silent, long before the next recheck would.
constexpr int kUnknownAfterSwitchMs = kTiming.switchTimeoutMs + kQuietReadsMs + kRoomForLoadMs;
static_assert(kUnknownAfterSwitchMs < kTiming.recheckMs);

class LiveFaults : public ::testing::Test {
 protected:
  explicit LiveFaults(platform::PowerSchemesTiming timing = kTiming) : schemes(timing) {}
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  DbusRig rig;
  platform::DbusPowerSchemes schemes;
  platform::ScopedService<platform::PowerSchemes> installed{schemes};
  PowerPlans plans;
};

// Reads four times as often as the program's: many of them run out within
// a short flood.
constexpr platform::PowerSchemesTiming kQuickReads{.readIntervalMs = kTiming.readIntervalMs / 4};

class LiveFaultsQuickReads : public LiveFaults {
 protected:
  LiveFaultsQuickReads() : LiveFaults(kQuickReads) {}
};

TEST_F(LiveFaults, SystemBusRestartIsFollowedByAReconnectAndAFreshRead) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  ASSERT_TRUE(rig.SetActiveProfile("performance"));
  ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
  int lost = 0, connected = 0;
  platform::Bus& bus = platform::Bus::System();
  QObject::connect(&bus, &platform::Bus::Disconnected, [&] { ++lost; });
  QObject::connect(&bus, &platform::Bus::Connected, [&] { ++connected; });

  ASSERT_TRUE(rig.RestartSystemBus()) << rig.Logs();
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == kPlanNone; }));
  EXPECT_TRUE(RunEventsUntil([&] { return lost == 1 && connected == 1 && bus.IsConnected(); }, 10000));

  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  EXPECT_EQ(rig.ActiveProfile(), "performance");
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
  plans.Activate(0);
  EXPECT_TRUE(RunEventsUntil([&] { return rig.ActiveProfile() == "power-saver"; }));
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 0; }));
  EXPECT_EQ(lost, 1);
}

TEST_F(LiveFaults, StalledDaemonNeverHoldsAReadOrASwitch) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  ASSERT_TRUE(rig.SetActiveProfile("balanced"));
  ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 1; }));
  ASSERT_TRUE(rig.PausePowerProfiles()) << rig.Logs();

  const auto start = SteadyClock::now();
  schemes.SetActiveScheme(GUID_MIN_POWER_SAVINGS);
  plans.Activate(2);
  EXPECT_LT(MsSince(start), kNoWaitMs);
  double longest = 0;
  EXPECT_TRUE(RunEventsUntil([&] { return TimedRead(plans, longest) == kPlanNone; }, kUnknownAfterSwitchMs))
      << "a daemon that does not answer has no known profile\n"
      << rig.Logs();
  EXPECT_LT(longest, kNoWaitMs);

  ASSERT_TRUE(rig.ResumePowerProfiles()) << rig.Logs();
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() != kPlanNone; })) << rig.Logs();
}

// A read that runs out behind a flood of signals from others says nothing
// about the daemon: the profile it last told is kept for as long as the
// flood goes on. Once the flood has ended, a daemon that still does not
// answer reads as unknown. A switch to the profile it has, running out,
// starts the reads.
TEST_F(LiveFaultsQuickReads, ReadsRunningOutBehindAFloodKeepTheProfile) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  ASSERT_TRUE(rig.SetActiveProfile("performance"));
  ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
  ASSERT_TRUE(rig.PausePowerProfiles());
  schemes.SetActiveScheme(GUID_MIN_POWER_SAVINGS);
  const auto forge = [] {
    return DbusRig::ForgeSystemSignal(
        QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"),
        {QStringLiteral("net.hadess.PowerProfiles"),
         QVariantMap{{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}, QStringList()});
  };
  // Past the switch and several reads after it, all running out.
  constexpr platform::PowerSchemesTiming t = kQuickReads;
  const int flood = t.switchTimeoutMs + 4 * t.readIntervalMs;
  const bool changed = RunEventsUntil(
      [&] {
        for (int i = 0; i < 20; ++i) forge();
        return plans.GetActive() != 2;
      },
      flood);
  EXPECT_FALSE(changed) << "the profile was lost behind the flood";
  const int quietReads = t.quietTimeoutsForUnknown * (t.readIntervalMs + t.readTimeoutMs);
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == kPlanNone; }, quietReads + kRoomForLoadMs));
  ASSERT_TRUE(rig.ResumePowerProfiles()) << rig.Logs();
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
}

// The bus daemon stops after the connection was made: reads and switches
// still return at once, the profile reads unknown once the switch and the
// reads after it found no answer, and comes back when the daemon runs again.
TEST_F(LiveFaults, SystemBusStoppedWhileConnectedHoldsNothing) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  ASSERT_TRUE(rig.SetActiveProfile("performance"));
  ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
  ASSERT_TRUE(DbusRig::PauseSystemBus());

  const auto start = SteadyClock::now();
  plans.Activate(0);
  const double activate = MsSince(start);
  double longest = 0;
  const bool unknown = RunEventsUntil([&] { return TimedRead(plans, longest) == kPlanNone; }, kUnknownAfterSwitchMs);
  ASSERT_TRUE(DbusRig::ResumeSystemBus());
  EXPECT_TRUE(unknown) << rig.Logs();
  EXPECT_LT(longest, kNoWaitMs);
  EXPECT_LT(activate, kNoWaitMs);
  EXPECT_TRUE(platform::Bus::System().IsConnected());
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() != kPlanNone; })) << rig.Logs();
}

// The first connection of the process meets a stopped bus daemon: reads
// tell nothing at once, the session bus still connects (QtDBus makes all
// connections on one thread, which the stopped daemon must not hold), the
// event loop keeps turning, and once the daemon runs again the profile
// comes.
int FrozenSystemBusAtStart(DbusRig& rig) {
  if (!rig.StartPowerProfiles() || !rig.SetActiveProfile("power-saver") || !DbusRig::PauseSystemBus()) return 10;
  platform::DbusPowerSchemes schemes;
  platform::ScopedService<platform::PowerSchemes> installed{schemes};
  const auto prepared = SteadyClock::now();
  platform::Service<platform::PowerSchemes>::Get().Prepare();
  if (MsSince(prepared) >= kNoWaitMs) return 17;
  const PowerPlans plans;
  int timerTicks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++timerTicks; });
  timer.start(10);

  PlanIndex last = 0;
  if (LongestReadOver(plans, 1000, last) >= kNoWaitMs || last != kPlanNone) return 11;
  if (platform::Bus::System().IsConnected()) return 12;
  platform::Bus::Session().Connect();
  if (!RunEventsUntil([] { return platform::Bus::Session().IsConnected(); }, 3000)) return 13;
  if (timerTicks < 50) return 14;

  if (!DbusRig::ResumeSystemBus()) return 15;
  if (!RunEventsUntil([&] { return plans.GetActive() == 0; }, 15000)) return 16;
  return 0;
}

TEST_F(LiveFaults, FrozenSystemBusAtStartReadsUnknownWithoutHoldingAnything) {
  EXPECT_EXIT(
      {
        DbusRig fresh;
        testsupport::Application();
        std::exit(FrozenSystemBusAtStart(fresh));
      },
      ::testing::ExitedWithCode(0), "");
}

// Ending the process must not wait for a connection attempt that a stopped
// bus daemon holds.
TEST_F(LiveFaults, ExitIsNotHeldByAConnectionInProgress) {
  EXPECT_EXIT(
      {
        DbusRig fresh;
        testsupport::Application();
        if (!DbusRig::PauseSystemBus()) std::exit(10);
        platform::Bus::System().Connect();
        RunEventsFor(200);
        std::exit(platform::Bus::System().IsConnected() ? 11 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The process's own adapter, with a read on its way to a daemon that does
// not answer, at exit.
TEST_F(LiveFaults, ExitWithAReadOnItsWayIsClean) {
  EXPECT_EXIT(
      {
        DbusRig fresh;
        testsupport::Application();
        if (!fresh.StartPowerProfiles()) std::exit(10);
        platform::ScopedService<platform::PowerSchemes> real(platform::DefaultService<platform::PowerSchemes>());
        const PowerPlans ownPlans;
        if (!RunEventsUntil([&] { return ownPlans.GetActive() != kPlanNone; })) std::exit(11);
        if (!fresh.PausePowerProfiles()) std::exit(12);
        // A switch that runs out starts the reads; one of them is on its way
        // or due, and none has run out twice yet.
        platform::Service<platform::PowerSchemes>::Get().SetActiveScheme(GUID_TYPICAL_POWER_SAVINGS);
        RunEventsUntil(
            [&] {
              ownPlans.GetActive();
              return false;
            },
            kTiming.switchTimeoutMs + kTiming.readIntervalMs + kTiming.readTimeoutMs / 2);
        std::exit(ownPlans.GetActive() != kPlanNone ? 0 : 13);
      },
      ::testing::ExitedWithCode(0), "");
}

bool CatchesSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// The gadget itself, started with its system bus stopped: SIGTERM still
// closes it, promptly and cleanly.
TEST_F(LiveFaults, GadgetClosesOnSigtermWhileTheSystemBusIsFrozen) {
  ASSERT_TRUE(DbusRig::PauseSystemBus());
  testsupport::TempDir dir;
  const pid_t pid = testsupport::StartGadget(LUMIVEX_BINARY, dir.Path());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return CatchesSigterm(pid); }, 10000));
  RunEventsFor(1500);  // ticks run against the stopped bus
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  const bool ended = RunEventsUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5000);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  DbusRig::ResumeSystemBus();
  ASSERT_TRUE(ended) << "SIGTERM did not end the gadget";
  ASSERT_TRUE(WIFEXITED(status)) << "signalled: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "stderr"), "");
}

}  // namespace
