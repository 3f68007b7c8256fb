// PowerPlans over the real power-profiles-daemon on a private system bus.

#include "power/PowerPlans.h"

#include "platform/dbus/Bus.h"
#include "platform/dbus/PowerSchemes.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using testsupport::DbusRig;
using testsupport::kSettleMs;
using testsupport::MockPeer;
using testsupport::ProfilesName;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

struct Profile {
  const char* name;
  PlanIndex plan;
};
const Profile kProfiles[] = {{"power-saver", 0}, {"balanced", 1}, {"performance", 2}};

// The real adapter, with a count of what is asked of it.
class CountingSchemes final : public platform::PowerSchemes {
 public:
  explicit CountingSchemes(platform::PowerSchemesTiming timing) : real(timing) {}
  bool GetActiveScheme(GUID& scheme) override {
    ++gets;
    return real.GetActiveScheme(scheme);
  }
  bool SetActiveScheme(const GUID& scheme) override {
    ++sets;
    return real.SetActiveScheme(scheme);
  }
  void Reset() { gets = sets = 0; }

  platform::DbusPowerSchemes real;
  int gets = 0;
  int sets = 0;
};

class PowerPlansOnBus : public ::testing::Test {
 protected:
  explicit PowerPlansOnBus(platform::PowerSchemesTiming timing = {}) : schemes(timing) {}
  // The daemon asks polkit once for every Set, switch or not.
  int SwitchRequests() const { return rig.CountCalls(MockPeer::Polkit, "CheckAuthorization"); }
  // The adapter answers from what the daemon last reported, so a change
  // made elsewhere shows once its signal has arrived.
  void StartFrom(const char* profile, PlanIndex plan) {
    ASSERT_TRUE(rig.SetActiveProfile(profile)) << rig.Logs();
    ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == plan; })) << profile;
    ASSERT_TRUE(rig.ClearCalls(MockPeer::Polkit));
    schemes.Reset();
  }
  bool DaemonHasProfile(const char* profile, ProfilesName name = ProfilesName::Legacy) const {
    return RunEventsUntil([&] { return rig.ActiveProfile(name) == profile; });
  }

  DbusRig rig;  // first: it points the process at the private buses
  CountingSchemes schemes;
  platform::ScopedService<platform::PowerSchemes> installed{schemes};
  PowerPlans plans;
};

class PowerPlansOnDaemon : public PowerPlansOnBus {
 protected:
  explicit PowerPlansOnDaemon(platform::PowerSchemesTiming timing = {}) : PowerPlansOnBus(timing) {}
  void SetUp() override { ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs(); }
};

// Rechecks and reads far more often than the program's, so that a silent
// daemon is found out within a second.
constexpr platform::PowerSchemesTiming kQuickRechecks{.readIntervalMs = 200, .recheckMs = 300};

class PowerPlansOnSilentDaemon : public PowerPlansOnDaemon {
 protected:
  PowerPlansOnSilentDaemon() : PowerPlansOnDaemon(kQuickRechecks) {}
};

TEST_F(PowerPlansOnDaemon, ReadsEachProfileAsItsPlanAskingEveryTime) {
  for (const Profile& p : kProfiles) {
    StartFrom(p.name, p.plan);
    EXPECT_EQ(plans.GetActive(), p.plan) << p.name;
    EXPECT_EQ(plans.GetActive(), p.plan) << p.name;
    EXPECT_EQ(schemes.gets, 2) << p.name;
  }
}

// A fresh adapter reads unknown until the daemon's first answer is in; once
// prepared at start-up, the first read already knows.
TEST_F(PowerPlansOnDaemon, FirstReadKnowsThePlanOnceTheAdapterWasPrepared) {
  ASSERT_TRUE(rig.SetActiveProfile("performance"));
  platform::DbusPowerSchemes fresh;
  GUID scheme{};
  EXPECT_FALSE(fresh.GetActiveScheme(scheme)) << "nothing is known before an answer";

  platform::DbusPowerSchemes prepared;
  prepared.Prepare();
  RunEventsFor(kSettleMs);
  ASSERT_TRUE(prepared.GetActiveScheme(scheme));
  EXPECT_EQ(scheme, GUID_MIN_POWER_SAVINGS);
}

TEST_F(PowerPlansOnDaemon, ActivateSwitchesFromEveryOtherPlan) {
  for (const Profile& from : kProfiles) {
    for (const Profile& to : kProfiles) {
      if (from.plan == to.plan) continue;
      StartFrom(from.name, from.plan);
      plans.Activate(to.plan);
      EXPECT_TRUE(DaemonHasProfile(to.name)) << from.name << " -> " << to.name;
      EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == to.plan; })) << from.name << " -> " << to.name;
      EXPECT_EQ(SwitchRequests(), 1) << from.name << " -> " << to.name;
    }
  }
}

TEST_F(PowerPlansOnDaemon, ActivateOfTheActivePlanSendsNoSwitch) {
  for (const Profile& p : kProfiles) {
    StartFrom(p.name, p.plan);
    plans.Activate(p.plan);
    RunEventsFor(kSettleMs);
    EXPECT_EQ(schemes.gets, 1) << p.name;
    EXPECT_EQ(schemes.sets, 0) << p.name;
    EXPECT_EQ(SwitchRequests(), 0) << p.name;
    EXPECT_EQ(rig.ActiveProfile(), p.name);
  }
}

TEST_F(PowerPlansOnDaemon, ActivateOfNoPlanMakesNoCallAtAll) {
  StartFrom("balanced", 1);
  for (PlanIndex i : {3, 7, 255, -1}) {
    plans.Activate(i);
    EXPECT_EQ(schemes.gets, 0) << i;
    EXPECT_EQ(schemes.sets, 0) << i;
  }
  EXPECT_EQ(SwitchRequests(), 0);
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
}

TEST_F(PowerPlansOnDaemon, RefusedSwitchLeavesThePlanAsItWas) {
  StartFrom("balanced", 1);
  ASSERT_TRUE(rig.SetPolkitAllowed(false));
  plans.Activate(2);
  EXPECT_TRUE(RunEventsUntil([&] { return SwitchRequests() == 1; }));
  // A switch goes out without waiting for its outcome; the refusal changes
  // nothing that is read afterwards.
  EXPECT_TRUE(schemes.real.SetActiveScheme(GUID_MAX_POWER_SAVINGS));
  EXPECT_TRUE(RunEventsUntil([&] { return SwitchRequests() == 2; }));
  RunEventsFor(kSettleMs);
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
  EXPECT_EQ(plans.GetActive(), 1);
}

TEST_F(PowerPlansOnDaemon, AdapterSendsNothingForASchemeThatIsNoneOfTheThree) {
  StartFrom("balanced", 1);
  const GUID others[] = {GUID{}, platform::SchemeOfProfile("custom"),
                         GUID{0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2F}}};
  for (const GUID& other : others) {
    EXPECT_FALSE(schemes.real.SetActiveScheme(other)) << GuidToText(other);
  }
  EXPECT_EQ(SwitchRequests(), 0);
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
}

TEST_F(PowerPlansOnDaemon, DaemonThatStopsAndComesBackIsSeenAgain) {
  StartFrom("performance", 2);

  rig.StopPowerProfiles();
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == kPlanNone; }));
  plans.Activate(0);
  GUID untouched = GUID_MIN_POWER_SAVINGS;
  EXPECT_FALSE(schemes.real.GetActiveScheme(untouched));
  EXPECT_EQ(untouched, GUID_MIN_POWER_SAVINGS);

  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  EXPECT_EQ(rig.ActiveProfile(), "performance");  // the daemon keeps its state
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
  plans.Activate(0);
  EXPECT_TRUE(DaemonHasProfile("power-saver"));
}

// Nothing is switched: only the seldom recheck, and the reads after it, can
// find the silent daemon out.
TEST_F(PowerPlansOnSilentDaemon, DaemonThatDoesNotAnswerGivesNoPlanUntilItDoes) {
  StartFrom("power-saver", 0);
  ASSERT_TRUE(rig.PausePowerProfiles());
  constexpr platform::PowerSchemesTiming t = kQuickRechecks;
  const int noticed = t.recheckMs + t.quietTimeoutsForUnknown * (t.readIntervalMs + t.readTimeoutMs) + 2000;
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == kPlanNone; }, noticed));
  ASSERT_TRUE(rig.ResumePowerProfiles());
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 0; }));
}

TEST_F(PowerPlansOnBus, NoDaemonGivesNoPlanAndSwitchesNothing) {
  EXPECT_EQ(plans.GetActive(), kPlanNone);
  RunEventsFor(kSettleMs);
  EXPECT_EQ(plans.GetActive(), kPlanNone);
  plans.Activate(1);
  EXPECT_EQ(schemes.sets, 1);
  GUID untouched = GUID_MAX_POWER_SAVINGS;
  EXPECT_FALSE(schemes.real.GetActiveScheme(untouched));
  EXPECT_EQ(untouched, GUID_MAX_POWER_SAVINGS);
  EXPECT_FALSE(schemes.real.SetActiveScheme(GUID_MAX_POWER_SAVINGS));
}

// The current bus name and profiles other than the three are beyond the
// daemon Debian 12 ships; dbusmock peers stand in for them.

TEST_F(PowerPlansOnDaemon, CurrentBusNameIsPreferredOverTheLegacyOne) {
  ASSERT_TRUE(rig.SetActiveProfile("balanced")) << rig.Logs();
  ASSERT_TRUE(rig.StartProfilesMock(ProfilesName::Current, "power-saver")) << rig.Logs();
  ASSERT_TRUE(rig.ClearCalls(MockPeer::Polkit));
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 0; }));
  plans.Activate(2);
  EXPECT_TRUE(DaemonHasProfile("performance", ProfilesName::Current));
  EXPECT_EQ(rig.ActiveProfile(ProfilesName::Legacy), "balanced");
  EXPECT_EQ(SwitchRequests(), 0);
}

TEST_F(PowerPlansOnDaemon, KeepsToTheLegacyNameOnceTheCurrentOneHasGone) {
  ASSERT_TRUE(rig.SetActiveProfile("balanced")) << rig.Logs();
  ASSERT_TRUE(rig.StartProfilesMock(ProfilesName::Current, "power-saver")) << rig.Logs();
  ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 0; }));

  rig.StopProfilesMock(ProfilesName::Current);
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 1; }));
  plans.Activate(2);
  EXPECT_TRUE(DaemonHasProfile("performance"));
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));

  // One name answers now; another appearing later is not asked until that
  // one fails.
  ASSERT_TRUE(rig.StartProfilesMock(ProfilesName::Current, "power-saver")) << rig.Logs();
  RunEventsFor(kSettleMs);
  EXPECT_EQ(plans.GetActive(), 2);
}

TEST_F(PowerPlansOnBus, ProfileOtherThanTheThreeIsNoPlanButCanBeLeft) {
  ASSERT_TRUE(rig.StartProfilesMock(ProfilesName::Legacy, "custom")) << rig.Logs();
  GUID scheme{};
  ASSERT_TRUE(RunEventsUntil([&] { return schemes.real.GetActiveScheme(scheme); }));
  EXPECT_EQ(scheme, platform::SchemeOfProfile("custom"));
  EXPECT_EQ(plans.GetActive(), kPlanNone);

  plans.Activate(0);
  EXPECT_TRUE(DaemonHasProfile("power-saver"));
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 0; }));
}

// A burst of forged signals reaches the adapter within this.
constexpr int kSignalsArriveMs = 500;
// Reads four times as often as the program's, so that a read that a signal
// might start is answered sooner; rechecks as seldom.
constexpr platform::PowerSchemesTiming kQuickReads{.readIntervalMs = platform::PowerSchemesTiming{}.readIntervalMs / 4};

class PowerPlansOnBusQuickReads : public PowerPlansOnBus {
 protected:
  PowerPlansOnBusQuickReads() : PowerPlansOnBus(kQuickReads) {}
};

// Any local user may send signals on the system bus. Signals that claim to
// speak for the daemon, or for the bus, from another connection change
// nothing and make the adapter ask nothing, however many come.
TEST_F(PowerPlansOnBusQuickReads, ForgedSignalsChangeNothingAndStartNoRead) {
  ASSERT_TRUE(rig.StartProfilesMock(ProfilesName::Legacy, "balanced")) << rig.Logs();
  ASSERT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 1; }));
  const QString path = QStringLiteral("/net/hadess/PowerProfiles");
  const QString interface = QStringLiteral("net.hadess.PowerProfiles");
  const QString service = QStringLiteral("net.hadess.PowerProfiles");
  const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
  const QString bus = QStringLiteral("/org/freedesktop/DBus");
  const QString busInterface = QStringLiteral("org.freedesktop.DBus");
  const auto changed = [&](const QVariantMap& values, const QStringList& invalidated) {
    return DbusRig::ForgeSystemSignal(path, properties, QStringLiteral("PropertiesChanged"),
                                      {interface, values, invalidated});
  };
  const auto owner = [&](const QString& newOwner) {
    return DbusRig::ForgeSystemSignal(bus, busInterface, QStringLiteral("NameOwnerChanged"),
                                      {service, QString(), newOwner});
  };
  struct Forgery {
    const char* what;
    std::function<bool()> send;
  };
  const Forgery forgeries[] = {
      {"another profile",
       [&] {
         return changed({{"ActiveProfile", "power-saver"}}, {});
       }},
      {"the profile invalidated", [&] { return changed({}, {"ActiveProfile"}); }},
      {"a profile that is not a text",
       [&] {
         return changed({{"ActiveProfile", 7}}, {});
       }},
      {"the name released", [&] { return owner(QString()); }},
      {"the name taken by the forger, then its profile",
       [&] {
         return owner(DbusRig::ForgerName()) && changed({{"ActiveProfile", "performance"}}, {});
       }},
  };
  constexpr int kBurst = 500;
  const int readsBefore = rig.ProfileReads(ProfilesName::Legacy);
  QElapsedTimer forging;
  forging.start();
  for (const Forgery& f : forgeries) {
    SCOPED_TRACE(f.what);
    for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(f.send());
    // Long enough for the signals to arrive and for any read they started
    // to be answered.
    EXPECT_FALSE(RunEventsUntil([&] { return plans.GetActive() != 1; },
                                kSignalsArriveMs + kQuickReads.readIntervalMs + kQuickReads.readTimeoutMs));
  }
  // Only the adapter's own rechecks read meanwhile.
  const int rechecks = static_cast<int>(forging.elapsed() / kQuickReads.recheckMs) + 1;
  EXPECT_LE(rig.ProfileReads(ProfilesName::Legacy) - readsBefore, rechecks) << "a refused signal starts nothing";
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
  // The owner itself is still heard.
  ASSERT_TRUE(rig.SetActiveProfile("performance"));
  EXPECT_TRUE(RunEventsUntil([&] { return plans.GetActive() == 2; }));
}

// Without a system bus, or before the application object exists, the adapter
// answers at once and writes nothing to stderr after the marker. Each runs
// in a fresh process: QtDBus settles on its bus once per process.
constexpr char kQuietFromHere[] = "[adapter calls start]";
constexpr char kNothingAfterMarker[] = "\\[adapter calls start\\]$";

class PowerSchemesWithoutBus : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  static int ReadInFreshProcess(bool withApplication) {
    if (withApplication) testsupport::Application();
    std::fputs(kQuietFromHere, stderr);
    std::fflush(stderr);
    platform::DbusPowerSchemes schemes;
    GUID scheme{};
    const bool told = schemes.GetActiveScheme(scheme);
    // A switch asked while connecting waits for the bus; once the bus is
    // known to be unreachable, none is taken.
    if (withApplication) RunEventsUntil([] { return platform::Bus::System().IsUnreachable(); });
    const bool switched = schemes.SetActiveScheme(GUID_MIN_POWER_SAVINGS);
    return told || switched ? 1 : 0;
  }
};

TEST_F(PowerSchemesWithoutBus, NoSystemBusTellsNothing) {
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-system-bus", 1);
        std::exit(ReadInFreshProcess(true));
      },
      ::testing::ExitedWithCode(0), kNothingAfterMarker);
}

TEST_F(PowerSchemesWithoutBus, NoApplicationObjectTellsNothing) {
  EXPECT_EXIT({ std::exit(ReadInFreshProcess(false)); }, ::testing::ExitedWithCode(0), kNothingAfterMarker);
}

}  // namespace
