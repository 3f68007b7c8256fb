// The four power-down buttons against dbusmock's logind on a private system
// bus, with the real power-profiles-daemon where the plan change matters.

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"

#include "app/LumivexApp.h"
#include "dialogs/MessageBox.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "history/SleepReadings.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "platform/dbus/Logind.h"
#include "power/PowerDown.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

using platform::RequestOutcome;
using testsupport::DbusRig;
using testsupport::MockPeer;
using testsupport::MonitorHarness;

// One row for each button, tying the command id handed to OnCommand to what must be seen for it:
// the logind method on the bus, the question and face colour of the box, and the ini key that
// turns the box off when set to 0.
struct Action {
  int id;
  PowerDownAction action;
  const char* method;
  const char* question;
  gdi::COLORREF face;
  const char* confirmKey;
};
// Tests pick rows by index, and the English questions follow the same order, so rows may not be
// reordered alone. Mind the names: the Sleep action calls logind's Suspend, and the Suspend action
// calls Hibernate.
const Action kActions[] = {
    {IDC_SLEEP, PowerDownAction::Sleep, "Suspend", "スリープしますよ？", 0x00FFA0A0, "BeforeSleep"},
    {IDC_SUSPEND, PowerDownAction::Suspend, "Hibernate", "休止しますよ？", 0x00FFA0FF, "BeforeSuspend"},
    {IDC_POWEROFF, PowerDownAction::PowerOff, "PowerOff", "シャットダウンしますよ？", 0x00A0A0FF, "BeforeShutdown"},
    {IDC_REBOOT, PowerDownAction::Reboot, "Reboot", "再起動しますよ？", 0x00A0FFFF, "BeforeReboot"},
};

// The real adapter, remembering the outcomes it delivered.
class RecordedLogind final : public platform::PowerState {
 public:
  // The limit is passed on to the real adapter, so a test can build one that gives up early, such
  // as after 300 ms.
  explicit RecordedLogind(int timeoutMs = platform::LogindPowerState::kTimeoutMs) : real(timeoutMs) {}
  void Request(platform::PowerRequest request, QObject* context, Answer answered) override {
    // The outcome is stored first and the window's own handler runs in the same callback. A test
    // that waits for an outcome between events therefore finds the window already updated. The
    // callback keeps `this`, so the recorder has to outlive its pending requests.
    real.Request(request, context, [this, answered](RequestOutcome outcome) {
      outcomes.push_back(outcome);
      answered(outcome);
    });
  }
  // Only Request is recorded. This call and the two below go straight to the real adapter, so
  // signals and sleep delays travel over the bus as usual.
  void AfterWake(QObject* context, std::function<void()> woke) override { real.AfterWake(context, std::move(woke)); }
  void HoldSleepDelay(const QString& why) override { real.HoldSleepDelay(why); }
  void WatchSleeps(QObject* context, SleepWatch watch) override { real.WatchSleeps(context, std::move(watch)); }

  platform::LogindPowerState real;
  // In order of delivery, and never cleared here: a test that presses several times either clears
  // it before each press or waits for a growing count.
  std::vector<RequestOutcome> outcomes;
};

// Both clocks set by the test, a sleep being the wall clock running ahead.
struct TestClocks {
  // The wall clock counts seconds and the monotonic one milliseconds. Each is declared before the
  // service that installs it, so it is destroyed only after that service has gone. A window that
  // is to use these clocks must be created after this struct.
  platform::SettableClock wall{1'800'000'000};
  platform::ScopedService<platform::Clock> installedWall{wall};
  platform::SettableMonotonicClock monotonic{5'000'000};
  platform::ScopedService<platform::MonotonicClock> installedMonotonic{monotonic};
};

// Ok and Enter accept the question; the other three decline it.
enum class Reply { Ok, CancelButton, Escape, CloseBox, Enter };

// What the confirmation box showed while it was up.
struct BoxSeen {
  // The defaults of the text colour and the tick flag are the opposite of what the tests expect,
  // so a record that was never filled in fails the checks instead of passing them by accident.
  bool shown = false;
  QString question;
  QString cancelText;
  gdi::COLORREF textColour = 1;
  gdi::COLORREF faceColour = 0;
  bool tickSuspended = true;
  bool modal = false;
  QWidget* owner = nullptr;
};

// Answers the next confirmation box as soon as it is up.
void AnswerBox(CLumivexDlg& window, Reply reply, BoxSeen& seen) {
  // OnCommand does not return while the box is open, so the answer has to be arranged beforehand:
  // this timer fires in the box's own event loop. `seen` is held by reference and must live until
  // the box has been answered.
  auto* poll = new QTimer(&window);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &window, reply, &seen] {
    // Until a confirmation box is the active modal widget the timer just tries again 10 ms later.
    auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll->deleteLater();
    // deleteLater only marks the timer, so it can still be stopped here. Stopping it now keeps a
    // second timeout from answering again if the reply below lets more events run.
    poll->stop();
    // Copied before the reply, because the reply ends the box. The values follow the order of
    // BoxSeen's fields; the question is the caption of the OK button, not a separate label.
    seen = {true,
            box->m_ok.GetWindowText(),
            box->m_cancel.GetWindowText(),
            box->m_ok.m_textColor,
            box->m_ok.m_faceColor,
            window.Model().State().TickSuspended,
            box->isModal(),
            box->parentWidget()};
    switch (reply) {
      case Reply::Ok: box->m_ok.click(); break;
      case Reply::CancelButton: box->m_cancel.click(); break;
      case Reply::Escape: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the widget that has the focus, as a typed key would, and to the box
        // itself if none has it. That way the box's own key handling is tested too.
        QCoreApplication::sendEvent(box->focusWidget() != nullptr ? box->focusWidget() : box, &press);
        break;
      }
      case Reply::CloseBox: box->close(); break;
      case Reply::Enter: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box->focusWidget() != nullptr ? box->focusWidget() : box, &press);
        // A box that Enter did not end is cancelled a moment later.
        QPointer<CMessageBox> open(box);
        // The guarded pointer turns null once the box is destroyed, so after a successful Enter
        // this does nothing. Without the fallback, a lost Enter would leave the test waiting in
        // the box's event loop.
        QTimer::singleShot(200, [open] {
          if (open) open->m_cancel.click();
        });
        break;
      }
    }
  });
  poll->start(10);
}

// Fixture for the tests that need the bus. A new one is built for every test, so mock answers,
// recorded calls and outcomes do not carry over from one test to the next, only from one pass of a
// loop to the next.
class PowerDownOnLogind : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test has to check again that the
  // mock is up. The logs tell why it did not start.
  void SetUp() override { ASSERT_TRUE(rig.StartLogind()) << rig.Logs(); }

  // The ini file is written before the window is created, so the window finds its settings in
  // place. Removing a file that is not there is no error, which covers the first start.
  std::unique_ptr<CLumivexDlg> Start(const std::string& ini) {
    harness.WriteIni(ini);
    // Each window starts without the measurement an earlier one recorded.
    std::filesystem::remove(harness.dir / "BatteryMesure.dat");
    auto window = harness.Create();
    window->show();
    return window;
  }
  // Presses the button; without a box to answer, `reply` is not used.
  void Press(CLumivexDlg& window, const Action& a, std::optional<Reply> reply, BoxSeen* seen = nullptr) {
    // `ignored` takes the record when the caller wants none. It may be local because the box is
    // answered before OnCommand returns. With no reply given, nothing is set up to answer a box,
    // so that form is for settings that suppress it.
    BoxSeen ignored;
    if (reply) AnswerBox(window, *reply, seen != nullptr ? *seen : ignored);
    window.OnCommand(a.id);
  }
  // `count` is the total since the list was last cleared, not the number of new answers. Waiting
  // runs the event loop, which is what lets the reply from the bus arrive at all.
  bool Answered(std::size_t count = 1) {
    return RunEventsUntil([&] { return logind.outcomes.size() >= count; });
  }
  // Our delays for sleep that logind lists.
  long DelaysHeld() const {
    // Each entry reads as what, who, why and mode joined by spaces: here a delay on sleep taken by
    // Lumivex. Only an exact match counts, so inhibitors of other programs or of another kind are
    // left out.
    const std::vector<std::string> inhibitors = rig.Inhibitors();
    return std::count(inhibitors.begin(), inhibitors.end(), "sleep Lumivex Records the battery before the sleep delay");
  }
  // A discharging battery of 50 Wh in the fixture tree (energy in µWh,
  // power in µW), read by the window at its start and at every tick.
  void SetBattery(const char* energyNow, const char* powerNow = "500000") const {
    // Micro-units in the files come out as milli-units in the readings: an energy_now of 45000000
    // is read as a capacity of 45000. As the status is Discharging, a power_now of 9000000 is read
    // as a rate of -9000.
    const std::pair<const char*, const char*> attributes[] = {
        {"type", "Battery"},         {"present", "1"},
        {"status", "Discharging"},   {"energy_full_design", "57020000"},
        {"energy_full", "50000000"}, {"energy_now", energyNow},
        {"power_now", powerNow},     {"model_name", "45N1001"},
        {"serial_number", "12345"}};
    const std::filesystem::path battery = harness.dir / "power_supply" / "BAT0";
    std::filesystem::create_directories(battery);
    // One file per attribute, each ending in a newline as in sysfs. Calling this again overwrites
    // the values, which is how tests let the battery drain between two readings.
    for (const auto& [name, value] : attributes) testsupport::WriteFile(battery / name, std::string(value) + "\n");
  }
  std::vector<testsupport::MockCall> PowerCalls() const {
    std::vector<testsupport::MockCall> calls;
    // The gadget also talks to logind about its sleep delay, so only the four power-down methods
    // are picked out. The calls stay in order of arrival, and since the method names differ none
    // is counted twice.
    for (const auto& c : rig.Calls(MockPeer::Logind)) {
      for (const Action& a : kActions) {
        if (c.method == QLatin1String(a.method)) calls.push_back(c);
      }
    }
    return calls;
  }

  DbusRig rig;  // first: it points the process at the private buses
  MonitorHarness harness;
  RecordedLogind logind;
  // Declared after `logind` so that it is withdrawn before the recorder is destroyed. Windows
  // created by the tests are locals and are gone before either.
  platform::ScopedService<platform::PowerState> installed{logind};
};

TEST_F(PowerDownOnLogind, ConfirmedActionAsksInTheButtonsColourThenCallsLogindNonInteractively) {
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.method);
    // The mock and the recorder live through the whole loop, so both are emptied to make the count
    // of one below hold for this button alone.
    ASSERT_TRUE(rig.ClearCalls(MockPeer::Logind));
    logind.outcomes.clear();
    auto window = Start("");
    BoxSeen seen;
    Press(*window, a, Reply::Ok, &seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.question, QString::fromUtf8(a.question));
    EXPECT_EQ(seen.cancelText, QStringLiteral("やっぱりやめる"));
    EXPECT_EQ(seen.textColour, 0x00000000u);
    EXPECT_EQ(seen.faceColour, a.face);
    // Compared with the table above and with the button itself, so the test notices if the box and
    // the button drift apart as well as if both change together.
    EXPECT_EQ(seen.faceColour, window->PowerButtons[RowOf(a.action).button].m_faceColor);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.owner, window.get());
    EXPECT_FALSE(seen.tickSuspended) << "the tick goes on while the box is open";
    // No events have run since OnCommand returned, so the answer cannot have been handled yet.
    // This check has to come before the wait below.
    EXPECT_TRUE(window->Model().State().TickSuspended) << "idle while the request is on its way";

    ASSERT_TRUE(Answered());
    EXPECT_EQ(logind.outcomes.front(), RequestOutcome::Accepted);
    const auto calls = PowerCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, QLatin1String(a.method));
    // The one argument of these logind methods says whether polkit may ask the user for a
    // password. False makes a missing permission come back as an error at once.
    EXPECT_EQ(calls[0].args, QVariantList{false}) << "never interactive";
  }
}

TEST_F(PowerDownOnLogind, InEnglishTheBoxAsksInEnglish) {
  // In force before the window is created and for as long as this object lives, so both the panel
  // and its boxes use English.
  const testsupport::InLanguage english(language::Language::English);
  const char* const questions[] = {"Sleep now?", "Hibernate now?", "Shut down now?", "Restart now?"};
  auto window = Start("");
  // One window serves all four buttons: declining leaves the panel ready for the next press.
  for (std::size_t i = 0; i < std::size(kActions); ++i) {
    BoxSeen seen;
    Press(*window, kActions[i], Reply::CancelButton, &seen);
    ASSERT_TRUE(seen.shown) << questions[i];
    EXPECT_EQ(seen.question, QString::fromLatin1(questions[i]));
    EXPECT_EQ(seen.cancelText, QStringLiteral("Never mind"));
  }
}

// Enter in the box over the panel, which takes Enter for itself, chooses
// the question.
TEST_F(PowerDownOnLogind, EnterInTheBoxConfirms) {
  auto window = Start("");
  BoxSeen seen;
  Press(*window, kActions[0], Reply::Enter, &seen);
  ASSERT_TRUE(seen.shown);
  // If Enter were swallowed, the box would be cancelled after 200 ms, no request would be made and
  // this wait would fail instead of the test hanging.
  ASSERT_TRUE(Answered());
  const auto calls = PowerCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, QLatin1String(kActions[0].method));
}

TEST_F(PowerDownOnLogind, DeclinedConfirmationChangesNothing) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  ASSERT_TRUE(rig.SetActiveProfile("balanced"));
  // Everything a power-down may do beforehand is switched on: the change to plan 0, which is
  // power-saver, and the restart of the measurement. Starting from balanced, either of them
  // happening before the answer would show.
  const std::string ini =
      "[POWER_PLAN]\nChangePowerPlanOnPowerDown=1\nPowerPlanOnPowerDown=0\n[MESURE_BATTERY]\nAutoMesure=1\n";
  for (const Action& a : kActions) {
    for (const Reply reply : {Reply::CancelButton, Reply::Escape, Reply::CloseBox}) {
      SCOPED_TRACE(std::string(a.method) + " reply " + std::to_string(static_cast<int>(reply)));
      auto window = Start(ini);
      BoxSeen seen;
      Press(*window, a, reply, &seen);
      EXPECT_TRUE(seen.shown);
      EXPECT_FALSE(window->Model().State().TickSuspended);
      EXPECT_EQ(window->Model().State().Mesure.State, Idle);
      // A request or a plan change sent late would still arrive in this time, so the checks for
      // nothing having happened do not merely run too early.
      RunEventsFor(50);
      EXPECT_TRUE(logind.outcomes.empty());
    }
  }
  // Checked once for all twelve presses, four buttons with three ways to decline; the calls are
  // not cleared in between.
  EXPECT_TRUE(PowerCalls().empty());
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
}

TEST_F(PowerDownOnLogind, WithoutConfirmationNoBoxIsShown) {
  std::string ini = "[QUERY]\n";
  for (const Action& a : kActions) ini += std::string(a.confirmKey) + "=0\n";
  // The outcomes are not cleared in this test, so each press waits for one more than the last: 1
  // for the first button and 4 for the fourth.
  std::size_t answered = 0;
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.method);
    auto window = Start(ini);
    bool boxShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&] { boxShown = boxShown || QApplication::activeModalWidget() != nullptr; });
    poll.start(5);
    Press(*window, a, std::nullopt);
    ASSERT_TRUE(Answered(++answered));
    EXPECT_FALSE(boxShown);
  }
  ASSERT_EQ(PowerCalls().size(), 4u);
}

TEST_F(PowerDownOnLogind, PlanChangesBeforeSleepHibernationAndShutdownOnly) {
  ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
  struct Case {
    const Action& action;
    const char* settings;
    const char* profileAfter;
  };
  // Plan 0 is the power-saver profile and plan 1 the balanced one. Each case starts from balanced,
  // so a switch to plan 0 is always visible.
  const char* toSaver = "ChangePowerPlanOnPowerDown=1\nPowerPlanOnPowerDown=0\n";
  // With the same settings only the restart leaves the profile alone. Plan 5 shows that a number
  // without a plan changes nothing, and the last row that the switch being off wins over a valid
  // plan.
  const Case cases[] = {
      {kActions[0], toSaver, "power-saver"},
      {kActions[1], toSaver, "power-saver"},
      {kActions[2], toSaver, "power-saver"},
      {kActions[3], toSaver, "balanced"},
      {kActions[0], "ChangePowerPlanOnPowerDown=1\nPowerPlanOnPowerDown=5\n", "balanced"},
      {kActions[0], "ChangePowerPlanOnPowerDown=0\nPowerPlanOnPowerDown=0\n", "balanced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action.method) + " " + c.settings);
    ASSERT_TRUE(rig.SetActiveProfile("balanced"));
    // Cleared after the profile has been set, so that only authorisation checks caused from here
    // on are counted.
    ASSERT_TRUE(rig.ClearCalls(MockPeer::Polkit));
    ASSERT_TRUE(rig.ClearCalls(MockPeer::Logind));
    logind.outcomes.clear();
    auto window = Start(std::string("[QUERY]\n") + c.action.confirmKey + "=0\n[POWER_PLAN]\n" + c.settings +
                        "[MESURE_BATTERY]\nAutoMesure=1\n");
    // The plan as the gadget sees it has caught up with the one set above.
    ASSERT_TRUE(RunEventsUntil([&] { return PowerPlans().GetActive() == 1; }));
    Press(*window, c.action, std::nullopt);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(rig.ActiveProfile(), c.profileAfter);
    // An unchanged profile alone would not tell a switch that was never tried from one that was
    // refused. The daemon asks polkit before it changes the profile, so no check means no attempt.
    if (std::string(c.profileAfter) == "balanced") {
      EXPECT_EQ(rig.CountCalls(MockPeer::Polkit, "CheckAuthorization"), 0) << "no switch attempted";
    }
    EXPECT_EQ(PowerCalls().size(), 1u) << "the power-down goes ahead";
    // AutoMesure is 1 in every case, so the measurement staying idle with a start time of 0 comes
    // from the action and not from the settings.
    if (c.action.action == PowerDownAction::Reboot) {
      EXPECT_EQ(window->Model().State().Mesure.State, Idle) << "a restart never restarts the measurement";
      EXPECT_EQ(window->Model().State().Mesure.StartTime, 0);
    }
  }
}

TEST_F(PowerDownOnLogind, MeasurementRestartsFromTheLastReadingAtThePress) {
  // Kept for all three passes and never reset, so each pass begins 7 seconds later than the one
  // before. Expected times are therefore taken from `pressed` and not from the starting value.
  platform::SettableClock clock(1'800'000'000);
  platform::ScopedService<platform::Clock> installedClock(clock);
  for (const Action& a : {kActions[0], kActions[1], kActions[2]}) {
    SCOPED_TRACE(a.method);
    SetBattery("45000000");
    auto window = Start("[MESURE_BATTERY]\nAutoMesure=1\n");
    // A measurement started from another reading and stopped; the battery
    // then read by a tick at the figures the restart is to start from.
    window->OnCommand(IDC_REST);
    window->OnCommand(IDC_MESURE_START);
    window->OnCommand(IDC_MESURE_STOP);
    ASSERT_EQ(window->Model().State().Mesure.State, Stopped);
    ASSERT_EQ(window->Model().State().Mesure.StartReading.Capacity, 45000u);
    // 41234 is neither the capacity at the earlier start nor a value seen before, so finding it
    // below proves that the old start reading was replaced.
    SetBattery("41234000", "9000000");
    window->OnTimer(0);
    const std::int64_t pressed = clock.NowUtcSeconds();
    // The zero timer fires once the box's event loop runs, before the 10 ms timer that answers it.
    // The clock thus moves after the press but before the confirmation, which tells the two
    // moments apart.
    QTimer::singleShot(0, window.get(), [&] { clock.Advance(7); });  // the box is open for a while
    Press(*window, a, Reply::Ok);
    EXPECT_EQ(window->Model().State().Mesure.State, Measuring);
    EXPECT_EQ(window->Model().State().Mesure.StartReading.Capacity, 41234u);
    EXPECT_EQ(window->Model().State().Mesure.StartReading.Rate, -9000);
    EXPECT_EQ(window->Model().State().Mesure.StartTime, pressed + 7) << "the moment after the confirmation";
  }
}

// After an accepted sleep the tick resumes once the machine has woken; after
// an accepted shutdown or restart it stays idle.
TEST_F(PowerDownOnLogind, AcceptedRequestKeepsTheTickIdleUntilTheWake) {
  std::string ini = "[QUERY]\n";
  for (const Action& a : kActions) ini += std::string(a.confirmKey) + "=0\n";
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.method);
    // Only these two come back to a running program, so only they wait for a wake; the other two
    // must ignore the very same signal.
    const bool sleeps = a.action == PowerDownAction::Sleep || a.action == PowerDownAction::Suspend;
    logind.outcomes.clear();
    auto window = Start(ini);
    Press(*window, a, std::nullopt);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(logind.outcomes.front(), RequestOutcome::Accepted);
    EXPECT_TRUE(window->Model().State().TickSuspended);
    ASSERT_TRUE(rig.EmitPrepareForSleep(true));
    RunEventsFor(200);
    EXPECT_TRUE(window->Model().State().TickSuspended) << "going to sleep is not waking up";
    // The same signal sent by a connection that is not logind's. A listener that does not check
    // the sender would resume the tick here.
    ASSERT_TRUE(DbusRig::ForgePrepareForSleep(false));
    RunEventsFor(200);
    EXPECT_TRUE(window->Model().State().TickSuspended) << "a wake told by another than logind is no wake";
    ASSERT_TRUE(rig.EmitPrepareForSleep(false));
    if (sleeps) {
      EXPECT_TRUE(RunEventsUntil([&] { return !window->Model().State().TickSuspended; }));
    } else {
      // Nothing can be waited for when nothing should happen, so events run for a fixed time in
      // which a wrong resume would show.
      RunEventsFor(200);
      EXPECT_TRUE(window->Model().State().TickSuspended);
    }
  }
}

// A wake that never reaches us: the wall clock has run ahead of the
// monotonic one while the tick was idle, and the next tick resumes it.
TEST_F(PowerDownOnLogind, UnannouncedWakeResumesTheTickOnTheNextTick) {
  // Installed before the first window is created. The clocks run on from case to case without a
  // reset, which does no harm because only the advance since the press counts.
  TestClocks clocks;
  platform::SettableClock& wall = clocks.wall;
  platform::SettableMonotonicClock& monotonic = clocks.monotonic;
  constexpr std::int64_t kSixHours = 6 * 3600;
  struct Case {
    const Action& action;
    std::int64_t wallSeconds;
    std::int64_t monotonicMs;
    bool resumes;
  };
  // What counts is the wall advance minus the monotonic one, with a threshold of 10 seconds. 11 s
  // against 1000 ms is exactly 10 s ahead and resumes; 9 s against 1000 ms is only 8 s ahead and
  // does not.
  const Case cases[] = {
      {kActions[0], kSixHours, 1500, true},  {kActions[1], kSixHours, 1500, true},
      {kActions[0], 11, 1000, true},         {kActions[0], 9, 1000, false},  // within the threshold
      {kActions[0], 30, 30'000, false},                                      // both clocks went on: no sleep
      {kActions[2], kSixHours, 1500, false},                                 // shutting down waits for nothing
      {kActions[3], kSixHours, 1500, false},
  };
  std::string ini = "[QUERY]\n";
  for (const Action& a : kActions) ini += std::string(a.confirmKey) + "=0\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action.method) + " +" + std::to_string(c.wallSeconds) + " s");
    logind.outcomes.clear();
    auto window = Start(ini);
    Press(*window, c.action, std::nullopt);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(logind.outcomes.front(), RequestOutcome::Accepted);
    ASSERT_TRUE(rig.EmitPrepareForSleep(true));
    RunEventsFor(100);
    // The tick is called by hand, so the comparison of the clocks happens at a known moment. With
    // no advance the difference is 0 and the tick must stay idle.
    window->OnTimer(0);
    EXPECT_TRUE(window->Model().State().TickSuspended) << "no time has passed";
    wall.Advance(c.wallSeconds);
    monotonic.AdvanceMilliseconds(c.monotonicMs);
    window->OnTimer(0);
    EXPECT_EQ(window->Model().State().TickSuspended, !c.resumes);
  }
}

// The clocks are read at the press: a reply that comes only after the wake
// still sees the sleep.
TEST_F(PowerDownOnLogind, SleepBeforeTheReplyStillCounts) {
  TestClocks clocks;
  platform::SettableClock& wall = clocks.wall;
  auto window = Start("[QUERY]\nBeforeSleep=0\n");
  Press(*window, kActions[0], std::nullopt);
  // No events have run since the press, so the reply is still unhandled however fast the mock was.
  window->OnTimer(0);
  EXPECT_TRUE(window->Model().State().TickSuspended);
  // Only the wall clock moves, which puts it an hour ahead of the monotonic one before the reply
  // is handled.
  wall.Advance(3600);
  window->OnTimer(0);
  EXPECT_TRUE(window->Model().State().TickSuspended) << "no sleep is awaited before logind has accepted";
  ASSERT_TRUE(Answered());
  // Neither clock has moved since the reply. Had they been read at the reply, the difference would
  // be 0 and the tick would stay idle; read at the press, it is 3600 s and the tick resumes.
  window->OnTimer(0);
  EXPECT_FALSE(window->Model().State().TickSuspended);
}

// The running gadget holds a delay for sleep, lets it go when logind tells
// of the sleep (and only then), and takes it again after the wake.
TEST_F(PowerDownOnLogind, SleepWaitsForUsWhileTheGadgetRuns) {
  const auto held = [&] { return DelaysHeld(); };
  auto window = Start("");
  // The delay is granted over the bus after the window has started, so it has to be waited for.
  // Later tests use the same wait to be sure that the gadget is connected before a sleep is
  // announced.
  ASSERT_TRUE(RunEventsUntil([&] { return held() == 1; })) << "taken at start";
  ASSERT_TRUE(DbusRig::ForgePrepareForSleep(true));
  RunEventsFor(200);
  EXPECT_EQ(held(), 1) << "a sleep told by another than logind lets nothing go";
  // The second round shows that the delay taken after a wake works like the first one and is let
  // go of in its turn.
  for (int sleep = 0; sleep < 2; ++sleep) {
    SCOPED_TRACE(sleep);
    ASSERT_TRUE(rig.EmitPrepareForSleep(true));
    EXPECT_TRUE(RunEventsUntil([&] { return held() == 0; })) << "let go of for the sleep";
    ASSERT_TRUE(DbusRig::ForgePrepareForSleep(false));
    RunEventsFor(200);
    EXPECT_EQ(held(), 0) << "a forged wake takes nothing";
    ASSERT_TRUE(rig.EmitPrepareForSleep(false));
    EXPECT_TRUE(RunEventsUntil([&] { return held() == 1; })) << "taken again after the wake";
  }
  // A second delay asked for by mistake would be listed only a little later, so events run once
  // more before the count is checked.
  RunEventsFor(100);
  EXPECT_EQ(held(), 1) << "one delay, never two";
}

TEST_F(PowerDownOnLogind, RefusedOrFailingRequestResumesTheTickAtOnce) {
  struct Failure {
    const char* error;
    RequestOutcome outcome;
  };
  // Missing permission, authorisation that would need a dialog and a sleep the machine cannot do
  // all count as refusals. A general error counts as a failure. The tick must resume after either.
  const Failure failures[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", RequestOutcome::Refused},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", RequestOutcome::Refused},
      {"org.freedesktop.login1.SleepVerbNotSupported", RequestOutcome::Refused},
      {"org.freedesktop.DBus.Error.Failed", RequestOutcome::Failed},
  };
  std::string ini = "[QUERY]\n";
  for (const Action& a : kActions) ini += std::string(a.confirmKey) + "=0\n";
  for (const Failure& f : failures) {
    for (const Action& a : kActions) {
      SCOPED_TRACE(std::string(a.method) + " " + f.error);
      // The answer holds for the method until it is set again, so each pass replaces the error of
      // the pass before.
      ASSERT_TRUE(rig.SetLogindAnswer(a.method, f.error));
      logind.outcomes.clear();
      auto window = Start(ini);
      Press(*window, a, std::nullopt);
      EXPECT_TRUE(window->Model().State().TickSuspended);
      ASSERT_TRUE(Answered());
      EXPECT_EQ(logind.outcomes.front(), f.outcome);
      EXPECT_FALSE(window->Model().State().TickSuspended);
    }
  }
  // Four errors with four buttons make 16 calls. The list is never cleared here, so one missing or
  // repeated request anywhere in the loop shows.
  EXPECT_EQ(PowerCalls().size(), std::size(failures) * std::size(kActions)) << "every request was made";
}

TEST_F(PowerDownOnLogind, UnansweredRequestTimesOutWithoutBlocking) {
  RecordedLogind impatient(300);
  // Takes the place of the fixture's adapter for this test, so outcomes land in `impatient` and
  // Answered(), which looks at `logind`, cannot be used.
  platform::ScopedService<platform::PowerState> installedImpatient(impatient);
  // The mock holds back its answer for 2000 ms, well past the 300 ms that the adapter waits.
  ASSERT_TRUE(rig.SetLogindAnswer("PowerOff", QString(), 2000));
  auto window = Start("[QUERY]\nBeforeShutdown=0\n");
  QElapsedTimer pressed;
  pressed.start();
  Press(*window, kActions[2], std::nullopt);
  // The bound lies below the adapter's 300 ms, so a handler that waited for the time limit would
  // be caught as well as one that waited for the reply.
  EXPECT_LT(pressed.elapsed(), 250) << "the handler returns before any answer";
  EXPECT_TRUE(impatient.outcomes.empty());
  // Waiting for at most 1500 ms ends before the mock answers at 2000 ms, so the failure can only
  // come from the adapter's own limit.
  ASSERT_TRUE(RunEventsUntil([&] { return !impatient.outcomes.empty(); }, 1500));
  EXPECT_EQ(impatient.outcomes.front(), RequestOutcome::Failed);
  EXPECT_FALSE(window->Model().State().TickSuspended);
}

TEST_F(PowerDownOnLogind, PanelClosedWhileAskingAsksNothingOfLogind) {
  CLumivexApp app;
  ASSERT_TRUE(app.InitInstance());
  // A guarded pointer, because the window is destroyed while the application shuts down; the check
  // for null below relies on it.
  QPointer<CLumivexDlg> window = app.MainWindow();
  bool asked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (qobject_cast<CMessageBox*>(QApplication::activeModalWidget()) == nullptr) return;
    poll.stop();
    asked = true;
    // This runs inside the box's event loop, with OnCommand still on the stack. The panel has to
    // end the box, leave the handler without taking this for a yes, and only then go away.
    window->close();  // as a termination signal would
  });
  poll.start(5);
  // Queued so that the press happens once Run has started the event loop. With the window as
  // context, it would be dropped if the window were gone first.
  QTimer::singleShot(0, window.data(), [&] { window->OnCommand(IDC_POWEROFF); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(window.isNull());
  RunEventsFor(100);
  EXPECT_TRUE(PowerCalls().empty());
}

// A sleep from the lid or from SLEEP, as logind tells it, against a battery
// of the fixture tree: the start is in the file before the delay goes, and
// the first fresh reading after the wake (told by logind, or seen in the
// clocks) ends the session, in the file and in the battery list.
TEST_F(PowerDownOnLogind, SleepSessionFromTheSleepToTheFirstFreshReading) {
  constexpr std::int64_t kSixHours = 6 * 3600;
  struct Case {
    const char* name;
    const char* ini;
    bool pressSleep;
    bool wakeTold;
    const char* energyAfter;  // µWh; the fixture starts at 40 Wh of 50
    int unchangedSeconds;     // ticks after the wake before it ends
    const char* drain;        // as the list shows it
    const char* percent;
    bool requested;
  };
  // 1 Wh in 6 hours is 1000 / 6 = 166.7 mW, shown as 167; of a full 50 Wh it is 2 %, or 0.33 % an
  // hour, shown as 0.3. An unchanged energy is accepted as fresh only after the waiting time, and
  // then gives 0.
  const Case cases[] = {
      {"the lid, 1 Wh gone", "", false, true, "39000000", 0, "167", "0.3", false},
      {"SLEEP", "[QUERY]\nBeforeSleep=0\n", true, true, "39000000", 0, "167", "0.3", true},
      {"a wake that never reached us", "", false, false, "39000000", 0, "167", "0.3", false},
      {"the kernel still tells the energy of before", "", false, true, "40000000",
       static_cast<int>(history::kUnchangedAfterWakeMs / 1000), "0", "0.0", false},
      {"recording off", "[HISTORY]\nRecording=0\n", false, true, "39000000", 0, "167", "0.3", false},
  };
  const auto held = [&] { return DelaysHeld(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClocks clocks;
    platform::SettableClock& wall = clocks.wall;
    platform::SettableMonotonicClock& monotonic = clocks.monotonic;
    // Each case starts with no history, so finding exactly one sleep in the file means this case
    // wrote it.
    std::filesystem::remove(harness.dir / history::kHistoryFileName);
    SetBattery("40000000");
    logind.outcomes.clear();
    auto window = Start(c.ini);
    window->OnCommand(IDC_REST);
    // Holding the delay shows that the gadget is connected to logind; a sleep announced earlier
    // might go unheard.
    ASSERT_TRUE(RunEventsUntil([&] { return held() == 1; }));
    const std::int64_t start = wall.NowUtcSeconds();
    if (c.pressSleep) {
      Press(*window, kActions[0], std::nullopt);
      ASSERT_TRUE(Answered());
    }
    ASSERT_TRUE(rig.EmitPrepareForSleep(true));
    ASSERT_TRUE(RunEventsUntil([&] { return held() == 0; }));
    // There is no recorder when recording is off. The session is then followed in memory only, and
    // the list below must show the same figures.
    if (window->Model().Recorder()) {
      // Read from the file while the machine counts as asleep. The start must already be there,
      // because once the delay is gone the system may stop at any moment; the end is still empty.
      const auto asleep = history::LoadHistoryReport(harness.dir / history::kHistoryFileName, 0, start + 1);
      ASSERT_TRUE(asleep);
      ASSERT_EQ(asleep->sleeps.size(), 1u) << "written before the delay is let go of";
      EXPECT_FALSE(asleep->sleeps[0].end);
    }

    // The new energy is in place before the wake, so the very first reading after it already
    // differs from the one before the sleep.
    SetBattery(c.energyAfter);
    wall.Advance(kSixHours);
    monotonic.AdvanceMilliseconds(1500);
    if (c.wakeTold) {
      ASSERT_TRUE(rig.EmitPrepareForSleep(false));
      // The delay being held again shows that the gadget has handled the wake, so the tests of the
      // session below do not race it.
      ASSERT_TRUE(RunEventsUntil([&] { return held() == 1; }));
    } else {
      // Here nothing announces the wake. One tick finds the wall clock 21598.5 s ahead of the
      // monotonic one and has to conclude by itself that there was a sleep.
      window->OnTimer(0);
    }
    // Skipped when a fresh reading came at once. Otherwise the session must still be open before
    // each further second, and end with the tick that completes the waiting time, neither sooner
    // nor later.
    for (int second = 0; second < c.unchangedSeconds; ++second) {
      EXPECT_FALSE(window->Model().Sleeps().last) << "not yet fresh after " << second << " s";
      wall.Advance(1);
      monotonic.AdvanceMilliseconds(1000);
      window->OnTimer(0);
    }
    ASSERT_TRUE(window->Model().Sleeps().last);
    EXPECT_TRUE(RunEventsUntil([&] { return held() == 1; })) << "the delay is taken again, the wake told or not";
    if (!c.wakeTold) {
      // The bound on the release of the sleep before is still running.
      RunEventsFor(platform::PowerState::kSleepReleaseMs + 200);
      EXPECT_EQ(held(), 1) << "the new delay outlives the release due for the sleep before";
    }
    const report::SleepSession& last = *window->Model().Sleeps().last;
    EXPECT_EQ(last.start, start);
    // The session lasts until the reading that ended it, not until the wake: 21600 s when that
    // reading is fresh, and the waiting time more when the energy stayed the same.
    EXPECT_EQ(last.durationSeconds, kSixHours + c.unchangedSeconds);
    EXPECT_EQ(last.requestedByGadget, c.requested);
    EXPECT_FALSE(last.onMains);

    QTreeWidgetItem* group = window->BatteryList->topLevelItem(2);
    // The row is looked up by position, as the last child of the third group, so a row added after
    // it means changing this line.
    QTreeWidgetItem* row = group->child(group->childCount() - 1);
    EXPECT_EQ(row->text(1), QString::fromUtf8("前回のスリープ"));
    EXPECT_EQ(row->text(2), "6:00");
    EXPECT_EQ(row->text(4), c.drain);
    EXPECT_EQ(row->text(5), "mW");
    EXPECT_EQ(row->text(6), c.percent);
    EXPECT_EQ(row->text(7), "%/h");

    if (history::Recorder* recorder = window->Model().Recorder()) {
      // Writing goes on apart from the window, so the file is read only once the recorder reports
      // that all is written, within 5 seconds.
      ASSERT_TRUE(recorder->Flush(5000));
      const auto stored = history::LoadHistoryReport(harness.dir / history::kHistoryFileName, 0, start + 2 * kSixHours);
      ASSERT_TRUE(stored);
      ASSERT_EQ(stored->sleeps.size(), 1u);
      EXPECT_EQ(stored->sleeps[0].end, start + kSixHours + c.unchangedSeconds);
      EXPECT_EQ(stored->sleeps[0].requestedByGadget, c.requested);
    }
    EXPECT_TRUE(RunEventsUntil([&] { return !window->Model().State().TickSuspended; }))
        << "the tick goes on after the wake";
  }
}

// Asleep again before a fresh reading came: the reading at the new sleep
// ends the last one; a wake told twice ends nothing more.
TEST_F(PowerDownOnLogind, SleepingAgainBeforeAFreshReadingEndsTheLastSleepThere) {
  TestClocks clocks;
  platform::SettableClock& wall = clocks.wall;
  platform::SettableMonotonicClock& monotonic = clocks.monotonic;
  auto window = Start("");
  const std::int64_t first = wall.NowUtcSeconds();
  ASSERT_TRUE(RunEventsUntil([&] { return DelaysHeld() == 1; })) << "the gadget listens to logind";
  ASSERT_TRUE(rig.EmitPrepareForSleep(true));
  // The phase is waited for before the clocks move. Otherwise the gadget might note the start of
  // the sleep with the later time.
  ASSERT_TRUE(RunEventsUntil([&] { return window->Model().Sleeps().phase == monitor::SleepPhase::Asleep; }));
  wall.Advance(3600);
  monotonic.AdvanceMilliseconds(1000);
  ASSERT_TRUE(rig.EmitPrepareForSleep(false));
  ASSERT_TRUE(RunEventsUntil([&] { return window->Model().Sleeps().phase == monitor::SleepPhase::Woken; }));
  // Three seconds after the wake, with no changed reading and the waiting time not yet over, the
  // first session is still open.
  wall.Advance(3);
  monotonic.AdvanceMilliseconds(3000);
  ASSERT_TRUE(rig.EmitPrepareForSleep(true));
  ASSERT_TRUE(RunEventsUntil([&] { return window->Model().Sleeps().last.has_value(); }));
  // 3600 s asleep and 3 s awake: the session runs up to the reading taken at the new sleep, which
  // closes the first and opens the second.
  EXPECT_EQ(window->Model().Sleeps().last->durationSeconds, 3603);
  EXPECT_EQ(window->Model().Sleeps().phase, monitor::SleepPhase::Asleep);
  wall.Advance(600);
  monotonic.AdvanceMilliseconds(1000);
  ASSERT_TRUE(rig.EmitPrepareForSleep(false));
  // The second announcement finds the gadget already awake. It must neither end the open session
  // nor begin another, which the count of two below confirms.
  ASSERT_TRUE(rig.EmitPrepareForSleep(false));
  RunEventsFor(200);
  ASSERT_EQ(window->Model().Sleeps().phase, monitor::SleepPhase::Woken);
  // Both clocks advance by the same amount, so this passes for time awake and not for a further
  // sleep. It completes the waiting time, and the next tick ends the second session.
  wall.Advance(history::kUnchangedAfterWakeMs / 1000);
  monotonic.AdvanceMilliseconds(history::kUnchangedAfterWakeMs);
  window->OnTimer(0);
  ASSERT_TRUE(window->Model().Recorder()->Flush(5000));
  const auto stored = history::LoadHistoryReport(harness.dir / history::kHistoryFileName, 0, first + 86400);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->sleeps.size(), 2u);
  EXPECT_EQ(stored->sleeps[0].end, first + 3603);
  EXPECT_EQ(stored->sleeps[1].start, first + 3603);
  // The second session starts at 3603 s, the moment the first one ended, and lasts 600 s plus the
  // waiting time.
  EXPECT_EQ(stored->sleeps[1].end, first + 3603 + 600 + history::kUnchangedAfterWakeMs / 1000);
}

class PowerDownWithoutLogind : public PowerDownOnLogind {
 protected:
  // Leaves out starting the mock while the rest of the fixture stays the same, so requests meet a
  // bus on which nobody answers for logind.
  void SetUp() override {}
};

TEST_F(PowerDownWithoutLogind, RequestFailsAndTheTickResumes) {
  auto window = Start("[QUERY]\nBeforeSleep=0\n");
  Press(*window, kActions[0], std::nullopt);
  ASSERT_TRUE(Answered());
  EXPECT_EQ(logind.outcomes.front(), RequestOutcome::Failed);
  EXPECT_FALSE(window->Model().State().TickSuspended);
}

// Without logind's bus at hand the answer is a failure, within the time
// limit, whether the bus cannot be reached or nobody serves logind on it.
TEST(PowerStateWithoutLogind, RequestFailsWithinItsTimeLimit) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 0);
  // The 0 above leaves an address that is already set alone, so the surroundings decide which of
  // the two situations is met; the expectations hold for both. The application object is needed
  // for the event loop that delivers the answer.
  testsupport::Application();
  platform::LogindPowerState logind(300);
  QObject context;
  std::vector<RequestOutcome> outcomes;
  logind.Request(platform::PowerRequest::Suspend, &context, [&](RequestOutcome o) { outcomes.push_back(o); });
  // Even a failure known at once is delivered through the event loop, so callers can finish their
  // own work after Request before the answer reaches them.
  EXPECT_TRUE(outcomes.empty()) << "never answered before returning";
  ASSERT_TRUE(RunEventsUntil([&] { return !outcomes.empty(); }, 2000));
  EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::Failed});
  // Longer than the 300 ms limit, so a time-out still running after the first failure would fire
  // now and give a second answer.
  RunEventsFor(400);
  EXPECT_EQ(outcomes.size(), 1u) << "answered once";
}

TEST(PowerDownDecision, TickAfterTheRequest) {
  struct Case {
    PowerDownAction action;
    RequestOutcome outcome;
    TickAfter expected;
  };
  const Case cases[] = {
      {PowerDownAction::Sleep, RequestOutcome::Accepted, TickAfter::ResumeOnWake},
      {PowerDownAction::Suspend, RequestOutcome::Accepted, TickAfter::ResumeOnWake},
      {PowerDownAction::PowerOff, RequestOutcome::Accepted, TickAfter::StaysIdle},
      {PowerDownAction::Reboot, RequestOutcome::Accepted, TickAfter::StaysIdle},
      {PowerDownAction::Sleep, RequestOutcome::Refused, TickAfter::ResumeNow},
      {PowerDownAction::Suspend, RequestOutcome::Failed, TickAfter::ResumeNow},
      {PowerDownAction::PowerOff, RequestOutcome::Refused, TickAfter::ResumeNow},
      {PowerDownAction::Reboot, RequestOutcome::Failed, TickAfter::ResumeNow},
  };
  // The decision needs neither bus nor window, so it is tested on plain values. Only an accepted
  // request can keep the tick idle; refusal and failure lead to the same result for each action.
  for (const Case& c : cases) {
    EXPECT_EQ(TickAfterRequest(c.action, c.outcome), c.expected)
        << static_cast<int>(c.action) << " " << static_cast<int>(c.outcome);
  }
  // Only the restart goes without preparation, in line with the tests above, where it changes
  // neither the plan nor the measurement.
  for (const Action& a : kActions) EXPECT_EQ(RowOf(a.action).prepares, a.action != PowerDownAction::Reboot);
}

TEST(PowerDownDecision, SleptWhenTheWallClockRanAheadOfTheMonotonicClock) {
  struct Case {
    std::int64_t wallSeconds;  // since the suspension
    std::int64_t monotonicMs;
    std::int64_t thresholdSeconds;
    bool slept;
  };
  // The comparison must be made in milliseconds: 12 s against 2001 ms is 9999 ms ahead and falls
  // short, while 2000 ms gives exactly 10000 and counts. Cutting to whole seconds too early would
  // blur this edge.
  const Case cases[] = {
      {0, 0, kSleepJumpSeconds, false},
      {5, 5000, kSleepJumpSeconds, false},
      {3600, 3'600'000, kSleepJumpSeconds, false},  // awake all along
      {10, 0, kSleepJumpSeconds, true},             // exactly the threshold
      {9, 0, kSleepJumpSeconds, false},
      {12, 2001, kSleepJumpSeconds, false},  // 9.999 s ahead
      {12, 2000, kSleepJumpSeconds, true},
      {6 * 3600, 1500, kSleepJumpSeconds, true},
      {-3600, 1000, kSleepJumpSeconds, false},  // clock set back
      {4, 0, 3, true},
      {4, 0, 5, false},
  };
  // Any starting point would do, since only the differences between the two readings matter.
  const ClockReading suspended{1'800'000'000, 77'000'000};
  for (const Case& c : cases) {
    const ClockReading now{suspended.wallSeconds + c.wallSeconds, suspended.monotonicMs + c.monotonicMs};
    EXPECT_EQ(SleptSince(suspended, now, c.thresholdSeconds), c.slept)
        << c.wallSeconds << " s wall, " << c.monotonicMs << " ms monotonic, threshold " << c.thresholdSeconds;
  }
  // Called without a threshold, to pin the default to 10 s from both sides: 10 counts as a sleep
  // and 9 does not.
  EXPECT_TRUE(SleptSince(suspended, {suspended.wallSeconds + 10, suspended.monotonicMs})) << "10 s by default";
  EXPECT_FALSE(SleptSince(suspended, {suspended.wallSeconds + 9, suspended.monotonicMs}));
}

}  // namespace
