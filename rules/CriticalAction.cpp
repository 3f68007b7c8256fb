/*
 * Runs the countdown to the critical action as a state machine stepped once per call.
 * DecideCriticalAction first handles what resets it to Idle, then goes by phase: Idle arms, Armed
 * cancels, restarts or requests, and Requested and Cancelled wait for a reset. The returned step
 * tells the caller what to announce or request, and the text functions take the wording from a
 * table indexed by the action.
 */
#include "rules/CriticalAction.h"

#include "battery/Percent.h"
#include "rules/Alerts.h"

#include <QCoreApplication>

#include <iterator>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Lumivex", text); }

// The three texts of each action, in the order of CriticalAction.
struct ActionTexts {
  const char* plan;  // %1: seconds
  const char* cancelled;
  const char* refused;
};

// The rows have to follow the order of CriticalAction, since TextsOf indexes with the enum's
// value; the assert below checks their number, not their order.
constexpr ActionTexts kTexts[] = {
    {"", "", ""},
    {QT_TRANSLATE_NOOP("Lumivex", "%1 秒後にスリープします"), QT_TRANSLATE_NOOP("Lumivex", "スリープを取りやめました"),
     QT_TRANSLATE_NOOP("Lumivex", "スリープできませんでした")},
    {QT_TRANSLATE_NOOP("Lumivex", "%1 秒後に休止状態にします"),
     QT_TRANSLATE_NOOP("Lumivex", "休止状態を取りやめました"),
     QT_TRANSLATE_NOOP("Lumivex", "休止状態にできませんでした")},
    {QT_TRANSLATE_NOOP("Lumivex", "%1 秒後にシャットダウンします"),
     QT_TRANSLATE_NOOP("Lumivex", "シャットダウンを取りやめました"),
     QT_TRANSLATE_NOOP("Lumivex", "シャットダウンできませんでした")},
};
static_assert(std::size(kTexts) == kCriticalActionCount);

const ActionTexts& TextsOf(CriticalAction action) { return kTexts[static_cast<int>(action)]; }

QString TextOrNone(CriticalAction action, const char* text) {
  return action == CriticalAction::Nothing ? QString() : Tr(text);
}

}  // namespace

CriticalActionDecision DecideCriticalAction(const CriticalActionInputs& in, const CriticalActionState& previous,
                                            const CriticalActionSettings& settings, int criticalPercent) {
  CriticalActionDecision decision{previous, CriticalStep::None};
  CriticalActionState& state = decision.state;
  // Switching the action off during a countdown drops it without a message, as the step stays
  // None.
  if (settings.Action == CriticalAction::Nothing || criticalPercent <= 0) {
    state = {};
    return decision;
  }
  const bool trusted = in.percent && in.readingAgeSeconds <= kStaleReadingSeconds &&
                       in.batteriesSteadySeconds >= kBatteriesSettleSeconds;
  // Whole per cents, as the critical alert compares them.
  const int percent = trusted ? TruncatedPercent(*in.percent) : -1;
  const bool below = trusted && in.onBattery && percent >= 0 && percent < criticalPercent;
  // A new crossing: mains power, or the charge well above the level again.
  if (in.mains || (trusted && percent >= criticalPercent + kRearmPoints)) {
    // Mains ends the countdown even when the charge reading is unusable. With level 5 a whole per
    // cent of 8 ends it too, 6 or 7 does not.
    if (state.phase == CriticalPhase::Armed) decision.step = CriticalStep::CalledOff;
    state = {};
    return decision;
  }
  switch (state.phase) {
    case CriticalPhase::Idle:
      if (below) {
        state = {CriticalPhase::Armed, in.now};
        decision.step = CriticalStep::Announce;
      }
      break;
    case CriticalPhase::Armed:
      // Tested first, so a cancel that arrives in the tick the delay runs out still wins.
      if (in.cancelled) {
        state.phase = CriticalPhase::Cancelled;
        decision.step = CriticalStep::CancelledByUser;
      } else if (in.resumed || in.now < state.armedAt) {
        // After a sleep (or the clock set back) the user is told again and
        // given the whole delay once more.
        state.armedAt = in.now;
        decision.step = CriticalStep::Announce;
      } else if (below && in.now - state.armedAt >= settings.DelaySeconds) {
        // Armed at 100 with a delay of 60, this is reached from 160 on. If the charge is not known
        // to be below the level then, the phase stays Armed and a later tick can still request.
        state.phase = CriticalPhase::Requested;
        decision.step = CriticalStep::Request;
      }
      break;
    case CriticalPhase::Requested:
    case CriticalPhase::Cancelled: break;
  }
  return decision;
}

QString CriticalActionPlanText(CriticalAction action, int seconds) {
  if (action == CriticalAction::Nothing) return {};
  // The number goes in after the lookup, so a translation can place %1 where its grammar needs it.
  return Tr(TextsOf(action).plan).arg(seconds);
}

QString CriticalActionCancelledText(CriticalAction action) { return TextOrNone(action, TextsOf(action).cancelled); }

QString CriticalActionRefusedText(CriticalAction action) { return TextOrNone(action, TextsOf(action).refused); }

QString CriticalActionCancelLabel() { return Tr(QT_TRANSLATE_NOOP("Lumivex", "キャンセル")); }
