// The delay lock for sleep against dbusmock's logind on the rig's private
// system bus, across restarts of logind while the bus runs on.

#include "platform/dbus/Logind.h"

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::DbusRig;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

constexpr char kWhy[] = "Records the battery before the sleep";
const std::string kOurDelay = std::string("sleep Lumivex ") + kWhy + " delay";

long OurDelays(const std::vector<std::string>& inhibitors) {
  return std::count(inhibitors.begin(), inhibitors.end(), kOurDelay);
}

// A logind started anew owns the name under another unique name and knows
// nothing of the locks taken with the old one; until the next sleep is
// told, nothing else would make the gadget ask it. The old descriptor names
// an inhibitor of a logind that is no longer the system's, and goes.
TEST(LogindRestart, TheDelayForSleepIsTakenAgainWithTheNewLogind) {
  struct Case {
    const char* what;
    bool oldOneRunsOn;
  };
  const Case cases[] = {
      {"stopped, then started again", false},
      {"replaced while the old one runs on", true},
  };
  testsupport::Application();
  DbusRig rig;
  ASSERT_TRUE(rig.StartLogind()) << rig.Logs();
  platform::LogindPowerState logind;
  logind.HoldSleepDelay(QString::fromLatin1(kWhy));
  ASSERT_TRUE(RunEventsUntil([&] { return OurDelays(rig.Inhibitors()) == 1; })) << rig.Logs();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString old = DbusRig::LogindOwner();
    ASSERT_FALSE(old.isEmpty());
    if (c.oldOneRunsOn) {
      ASSERT_TRUE(rig.StartReplacementLogind()) << rig.Logs();
    } else {
      rig.StopLogind();
      RunEventsFor(100);
      ASSERT_TRUE(rig.StartLogind()) << rig.Logs();
    }
    ASSERT_NE(DbusRig::LogindOwner(), old);
    EXPECT_TRUE(RunEventsUntil([&] { return OurDelays(rig.Inhibitors()) == 1; })) << rig.Logs();
    if (c.oldOneRunsOn) {
      EXPECT_TRUE(RunEventsUntil([&] { return OurDelays(rig.Inhibitors(old)) == 0; }))
          << "the old logind's inhibitor was let go of";
    }
    EXPECT_TRUE(RunEventsUntil([&] { return logind.HoldsSleepDelay(); }));

    // The new logind's sleep lets the new delay go.
    ASSERT_TRUE(rig.EmitPrepareForSleep(true));
    EXPECT_TRUE(RunEventsUntil([&] { return OurDelays(rig.Inhibitors()) == 0; })) << "let go of for the sleep";
    ASSERT_TRUE(rig.EmitPrepareForSleep(false));
    EXPECT_TRUE(RunEventsUntil([&] { return OurDelays(rig.Inhibitors()) == 1; })) << "taken again after the wake";
    RunEventsFor(100);
    EXPECT_EQ(OurDelays(rig.Inhibitors()), 1) << "one delay, never two";
  }
}

}  // namespace
