/*
 * Checks when a critically low battery leads to sleep, hibernation or shutdown, and the texts that
 * go with it. A crossing of the level announces the action, a countdown runs, and the request
 * comes once at its end, unless mains, a rise in charge or the user stops it. RunTicks feeds a run
 * of ticks through DecideCriticalAction, hands each returned state to the next call and keeps the
 * steps that say something. The small helpers before the tests build those runs. The texts are
 * checked apart from the decisions, first in Japanese and then in English.
 */
#include "rules/CriticalAction.h"

#include "support/InLanguage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLevel = 5;

// One tick's inputs; by default a trusted reading on battery.
struct Tick {
  std::int64_t t;
  std::optional<double> percent;
  // Not simply the opposite of mains: with both false the battery is charging or in an unknown
  // state, which pauses the action but does not call it off.
  bool onBattery = true;
  bool mains = false;
  // Seconds since the reading was taken. The cases use 16 and 20 as too old to act on.
  std::int64_t age = 0;
  // How long the battery has been there, in seconds: 1 is too short to trust its charge, 10 is
  // enough.
  std::int64_t steady = 600;
  bool resumed = false;
  bool cancelled = false;
};

Tick Mains(std::int64_t t, double percent) { return {t, percent, false, true}; }

using Steps = std::vector<std::pair<std::int64_t, CriticalStep>>;

// The steps that were not None, at their times.
Steps RunTicks(const std::vector<Tick>& ticks, CriticalActionSettings settings = {CriticalAction::Hibernate, 60},
               int level = kLevel) {
  // Quiet ticks are left out, so a step repeated on later ticks would show as extra entries.
  Steps steps;
  CriticalActionState state;
  for (const Tick& t : ticks) {
    const CriticalActionInputs in{t.t, t.percent, t.age, t.steady, t.onBattery, t.mains, t.resumed, t.cancelled};
    const CriticalActionDecision d = DecideCriticalAction(in, state, settings, level);
    if (d.step != CriticalStep::None) steps.emplace_back(t.t, d.step);
    // Taken over on quiet ticks as well, since the phase and the countdown live in it.
    state = d.state;
  }
  return steps;
}

// A discharge through the level at t = 10, then one tick a second.
std::vector<Tick> Discharge(std::int64_t until, double percent = 4.5) {
  // 5.2 is still above the level of 5, so the crossing falls on the tick at 10, where the
  // countdown starts.
  std::vector<Tick> ticks{{0, 6.0}, {5, 5.2}};
  for (std::int64_t t = 10; t <= until; ++t) ticks.push_back({t, percent});
  return ticks;
}

constexpr CriticalStep kAnnounce = CriticalStep::Announce;
constexpr CriticalStep kRequest = CriticalStep::Request;
constexpr CriticalStep kCalledOff = CriticalStep::CalledOff;
constexpr CriticalStep kCancelled = CriticalStep::CancelledByUser;

struct Case {
  const char* name;
  std::vector<Tick> ticks;
  Steps expected;
  // Cases that name no settings get a 60 s delay: announced at 10, asked at 70.
  CriticalActionSettings settings{CriticalAction::Hibernate, 60};
  int level = kLevel;
};

std::vector<Tick> With(std::vector<Tick> ticks, const std::vector<Tick>& more) {
  // Works on its own copy, so calls can be nested to join several runs.
  ticks.insert(ticks.end(), more.begin(), more.end());
  return ticks;
}

// Ticks from `first` to `last` with the same inputs but for the time.
std::vector<Tick> Span(std::int64_t first, std::int64_t last, Tick like) {
  std::vector<Tick> ticks;
  for (std::int64_t t = first; t <= last; ++t) {
    // Replaces the time in the pattern, so the 0 the callers write there has no meaning.
    like.t = t;
    ticks.push_back(like);
  }
  return ticks;
}

TEST(CriticalAction, DecisionsOverRunsOfTicks) {
  // A deadline that passes while the reading is stale, the state unknown or the charge just above
  // the level is not lost: the request comes on the first good tick, at 91, 91 and 81. Ending a
  // countdown by mains or by a rise to 8 makes the next tick below a new crossing with a full
  // delay. After the user's cancel, staying at 4.3 does nothing; only the rise to 8.0 allows the
  // announcement at 161. On waking at 4000 the old deadline of 70 is long past, so the delay
  // starts over.
  const Case cases[] = {
      {"a crossing announces, and the delay later asks once", Discharge(200), {{10, kAnnounce}, {70, kRequest}}},
      {"a delay of its own", Discharge(100), {{10, kAnnounce}, {20, kRequest}}, {CriticalAction::Sleep, 10}},
      {"mains back at 59 s calls it off; nothing is asked",
       With(Discharge(68), Span(69, 200, Mains(0, 4.5))),
       {{10, kAnnounce}, {69, kCalledOff}}},
      {"unplugged again below the level is a new crossing",
       With(With(Discharge(68), Span(69, 80, Mains(0, 4.6))), Span(81, 200, {0, 4.6})),
       {{10, kAnnounce}, {69, kCalledOff}, {81, kAnnounce}, {141, kRequest}}},
      {"the user's cancel holds until a new crossing",
       With(With(With(Discharge(40), {{41, 4.4, true, false, 0, 600, false, true}}), Span(42, 150, {0, 4.3})),
            With(Span(151, 160, {0, 8.0}), Span(161, 260, {0, 4.0}))),
       {{10, kAnnounce}, {41, kCancelled}, {161, kAnnounce}, {221, kRequest}}},
      {"an unknown charge never arms it", Span(0, 300, {0, std::nullopt}), {}},
      {"a stale reading waits for a fresh one",
       With(With(Discharge(69), Span(70, 90, {0, 4.4, true, false, 16})), Span(91, 95, {0, 4.4})),
       {{10, kAnnounce}, {91, kRequest}}},
      {"a stale reading does not arm it", Span(0, 100, {0, 4.0, true, false, 20}), {}},
      {"a battery that just came is not trusted until it settles",
       With(Span(0, 8, {0, 3.0, true, false, 0, 1}), Span(9, 100, {0, 3.0, true, false, 0, 10})),
       {{9, kAnnounce}, {69, kRequest}}},
      {"the sum of two batteries well above the level arms nothing", Span(0, 300, {0, 52.0}), {}},
      {"charging or an unknown state neither acts nor calls off",
       With(With(Discharge(60), Span(61, 90, {0, 4.5, false, false})), Span(91, 95, {0, 4.5})),
       {{10, kAnnounce}, {91, kRequest}}},
      {"just above the level at the deadline waits; below again it acts",
       With(With(Discharge(65), Span(66, 80, {0, 5.5})), Span(81, 90, {0, 4.9})),
       {{10, kAnnounce}, {81, kRequest}}},
      {"well above the level (3 points) is a new crossing",
       With(With(Discharge(30), Span(31, 40, {0, 8.0})), Span(41, 120, {0, 4.0})),
       {{10, kAnnounce}, {31, kCalledOff}, {41, kAnnounce}, {101, kRequest}}},
      {"a sleep in the countdown starts it again, said again",
       With(Discharge(40), With({{4000, 4.2, true, false, 0, 600, true}}, Span(4001, 4100, {0, 4.2}))),
       {{10, kAnnounce}, {4000, kAnnounce}, {4060, kRequest}}},
      {"never twice for one crossing, however long below", Discharge(2000), {{10, kAnnounce}, {70, kRequest}}},
      // Whole per cents as the alerts take them: the arithmetic's residue
      // below a whole per cent is that per cent.
      {"a residue below the level is the level: nothing", Span(0, 200, {0, 5.0 - 1e-12}), {}},
      {"a residue below three points above it is a new crossing",
       With(Discharge(30), Span(31, 40, {0, 8.0 - 1e-12})),
       {{10, kAnnounce}, {31, kCalledOff}}},
      {"nothing set: nothing", Discharge(200), {}, {CriticalAction::Nothing, 60}},
      {"the critical alert off: nothing", Discharge(200), {}, {CriticalAction::ShutDown, 60}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares steps and times together, so a step that comes a second early or late fails as
    // well.
    EXPECT_EQ(RunTicks(c.ticks, c.settings, c.level), c.expected);
  }
}

TEST(CriticalAction, ChangedToNothingMidwayForgetsTheCountdown) {
  CriticalActionState state;
  const CriticalActionInputs below{10, 4.0, 0, 600, true, false, false, false};
  state = DecideCriticalAction(below, state, {CriticalAction::ShutDown, 60}, kLevel).state;
  // Makes sure a countdown is running, or the check after it would pass without one to forget.
  ASSERT_EQ(state.phase, CriticalPhase::Armed);
  // At 80 the countdown begun at 10 is 70 s old, past its 60 s. Had the change of settings left it
  // alone, this tick would ask for the shutdown.
  const CriticalActionDecision off = DecideCriticalAction({80, 4.0, 0, 600, true}, state, {}, kLevel);
  // The state must equal a new one, so that choosing an action again later does not find an old
  // countdown.
  EXPECT_EQ(off, (CriticalActionDecision{{}, CriticalStep::None}));
}

TEST(CriticalAction, TextsSayWhatAndWhenInBothLanguages) {
  struct Text {
    CriticalAction action;
    const char* plan;
    const char* cancelled;
    const char* refused;
  };
  const Text japanese[] = {
      {CriticalAction::Sleep, "60 秒後にスリープします", "スリープを取りやめました", "スリープできませんでした"},
      {CriticalAction::Hibernate, "60 秒後に休止状態にします", "休止状態を取りやめました",
       "休止状態にできませんでした"},
      {CriticalAction::ShutDown, "60 秒後にシャットダウンします", "シャットダウンを取りやめました",
       "シャットダウンできませんでした"},
  };
  const Text english[] = {
      {CriticalAction::Sleep, "Sleeping in 60 s", "Sleep cancelled", "Could not sleep"},
      {CriticalAction::Hibernate, "Hibernating in 60 s", "Hibernation cancelled", "Could not hibernate"},
      {CriticalAction::ShutDown, "Shutting down in 60 s", "Shutdown cancelled", "Could not shut down"},
  };
  // Uses whichever language is set when it is called, so one lambda serves both tables.
  const auto check = [](const Text& t) {
    SCOPED_TRACE(t.plan);
    EXPECT_EQ(CriticalActionPlanText(t.action, 60), QString::fromUtf8(t.plan));
    EXPECT_EQ(CriticalActionCancelledText(t.action), QString::fromUtf8(t.cancelled));
    EXPECT_EQ(CriticalActionRefusedText(t.action), QString::fromUtf8(t.refused));
  };
  // Run before the English object exists; after it these texts would not match.
  for (const Text& t : japanese) check(t);
  // With no action there is nothing to announce, and the text is empty rather than a sentence
  // without a verb.
  EXPECT_TRUE(CriticalActionPlanText(CriticalAction::Nothing, 60).isEmpty());
  EXPECT_EQ(CriticalActionCancelLabel(), QStringLiteral("キャンセル"));
  // Switches the texts for the rest of the test, so the Japanese checks must stay above it.
  const testsupport::InLanguage shown(language::Language::English);
  for (const Text& t : english) check(t);
  EXPECT_EQ(CriticalActionCancelLabel(), QStringLiteral("Cancel"));
}

}  // namespace
