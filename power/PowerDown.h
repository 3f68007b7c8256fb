#pragma once
// The four power-down actions: what each one asks, does before the request
// and requests, and what becomes of the tick afterwards.

#include "platform/dbus/Logind.h"
#include "settings/Settings.h"

#include <cstdint>

enum class PowerDownAction { Sleep, Suspend, PowerOff, Reboot };

struct PowerDownRow {
  bool SettingsGroup::*confirmation;  // ask first when set
  const char* question;               // UTF-8, the OK button's caption
  bool prepares;                      // plan change and measurement restart first
  platform::PowerRequest request;
  int button;  // index of the pressed button among the four power buttons
};

const PowerDownRow& RowOf(PowerDownAction action);

enum class TickAfter {
  ResumeNow,     // the request did not go through: the panel goes on
  ResumeOnWake,  // the machine sleeps; the tick resumes once it has woken
  StaysIdle,     // the system is going down
};

TickAfter TickAfterRequest(PowerDownAction action, platform::RequestOutcome outcome);

// Both clocks read at one moment.
struct ClockReading {
  std::int64_t wallSeconds;
  std::int64_t monotonicMs;
};

// The wall clock is read in whole seconds and may be stepped a little by
// time synchronisation; a sleep worth waking from is far longer than either.
inline constexpr std::int64_t kSleepJumpSeconds = 10;

// Whether the machine has slept since `suspended`: the wall clock has run
// ahead of the monotonic clock by the threshold or more. A wake that logind
// announced and we missed is then treated as any other wake.
bool SleptSince(const ClockReading& suspended, const ClockReading& now,
                std::int64_t thresholdSeconds = kSleepJumpSeconds);
