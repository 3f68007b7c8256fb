#pragma once
// What to do when the charge stays below the critical level on battery:
// the critical alert says what will happen and when; after the delay, still
// on battery and still below the level, the machine sleeps, hibernates or
// shuts down. Mains power coming back, or the user's cancel, calls it off,
// and only a new crossing (mains back, or the charge well above the level,
// then below it again) arms it again. Pure: the model keeps the state and
// calls the decision each tick.
//
// A reading the gadget cannot trust never triggers it: an unknown charge, a
// reading older than kStaleReadingSeconds, or one taken while a battery has
// just come or gone (the sum of all batteries jumps then). The charge is
// that of all batteries together, so one spent battery beside a full one
// does not put the machine down.

#include "settings/AlertSettings.h"

#include <QString>

#include <cstdint>
#include <optional>

// A reading older than this is not acted on.
inline constexpr std::int64_t kStaleReadingSeconds = 15;
// A battery that came or went less than this long ago leaves the sum unsettled.
inline constexpr std::int64_t kBatteriesSettleSeconds = 10;

struct CriticalActionInputs {
  std::int64_t now = 0;
  // All batteries together, per cent; nothing when unknown.
  std::optional<double> percent;
  // Seconds since the batteries were read and since the set of batteries
  // last changed.
  std::int64_t readingAgeSeconds = 0;
  std::int64_t batteriesSteadySeconds = 0;
  // Discharging with mains away; mains power known to be there. Neither,
  // while the state is unknown, which neither acts nor calls anything off.
  bool onBattery = false;
  bool mains = false;
  // The machine slept since the last tick: a countdown starts again.
  bool resumed = false;
  // The user cancelled since the last tick.
  bool cancelled = false;
};

enum class CriticalPhase {
  Idle,       // waiting for the charge to fall below the level on battery
  Armed,      // the countdown runs from armedAt
  Requested,  // asked of the system; not again until a new crossing
  Cancelled,  // called off by the user; not again until a new crossing
};

struct CriticalActionState {
  CriticalPhase phase = CriticalPhase::Idle;
  std::int64_t armedAt = 0;

  bool operator==(const CriticalActionState&) const = default;
};

enum class CriticalStep {
  None,
  Announce,         // the countdown began: say what will happen and when
  Request,          // the delay has run out: ask the system now
  CancelledByUser,  // the user's cancel: say that it was called off
  CalledOff,        // mains (or the charge) came back during the countdown
};

struct CriticalActionDecision {
  CriticalActionState state;
  CriticalStep step = CriticalStep::None;

  bool operator==(const CriticalActionDecision&) const = default;
};

// `criticalPercent` is [ALERTS] CriticalBatteryPercent; 0 turns the action
// off with the alert.
CriticalActionDecision DecideCriticalAction(const CriticalActionInputs& in, const CriticalActionState& state,
                                            const CriticalActionSettings& settings, int criticalPercent);

// The texts: "60 秒後に休止状態にします", "休止状態を取りやめました",
// "休止状態にできませんでした". Empty for CriticalAction::Nothing.
QString CriticalActionPlanText(CriticalAction action, int seconds);
QString CriticalActionCancelledText(CriticalAction action);
QString CriticalActionRefusedText(CriticalAction action);
// The alert's action that cancels the countdown.
QString CriticalActionCancelLabel();
