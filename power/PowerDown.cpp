/*
 * Keeps the table of power-down actions, and decides from a request's outcome when ticking resumes
 * and from two clock readings whether the machine slept in between.
 */
#include "power/PowerDown.h"

#include <QtGlobal>

namespace {

using platform::PowerRequest;

// RowOf uses the action's numeric value as the index, so the rows must stay in the order of the
// enumerators.
const PowerDownRow kRows[] = {
    {&SettingsGroup::BeforeSleep, QT_TRANSLATE_NOOP("Lumivex", "スリープしますよ？"), true, PowerRequest::Suspend, 0},
    {&SettingsGroup::BeforeSuspend, QT_TRANSLATE_NOOP("Lumivex", "休止しますよ？"), true, PowerRequest::Hibernate, 1},
    {&SettingsGroup::BeforeShutdown, QT_TRANSLATE_NOOP("Lumivex", "シャットダウンしますよ？"), true,
     PowerRequest::PowerOff, 2},
    {&SettingsGroup::BeforeReboot, QT_TRANSLATE_NOOP("Lumivex", "再起動しますよ？"), false, PowerRequest::Reboot, 3},
};

}  // namespace

const PowerDownRow& RowOf(PowerDownAction action) { return kRows[static_cast<int>(action)]; }

TickAfter TickAfterRequest(PowerDownAction action, platform::RequestOutcome outcome) {
  // A refused or failed shutdown leaves the machine running, so the panel
  // must not stay dead either.
  if (outcome != platform::RequestOutcome::Accepted) return TickAfter::ResumeNow;
  const bool sleeps = action == PowerDownAction::Sleep || action == PowerDownAction::Suspend;
  return sleeps ? TickAfter::ResumeOnWake : TickAfter::StaysIdle;
}

bool SleptSince(const ClockReading& suspended, const ClockReading& now, std::int64_t thresholdSeconds) {
  constexpr std::int64_t kMsPerSecond = 1000;
  const std::int64_t wallMs = (now.wallSeconds - suspended.wallSeconds) * kMsPerSecond;
  const std::int64_t monotonicMs = now.monotonicMs - suspended.monotonicMs;
  // Relies on a monotonic clock that stands still during sleep. If the wall clock moved 60 s and
  // the monotonic one 5000 ms, the gap is 55000 ms, which meets a threshold of 30 s.
  return wallMs - monotonicMs >= thresholdSeconds * kMsPerSecond;
}
