/*
 * Works out what sleeping cost the batteries, per sleep and per local week. SessionOf turns one
 * history row into a session and leaves empty what cannot be known, SleepSessions does so for a
 * list in its order, and SleepWeeks folds sessions into weekly means. SleepWeeks compares a
 * session with the latest week only, so its input must be ordered by start.
 */
#include "report/SleepDrain.h"

#include "platform/Clock.h"

#include <algorithm>
#include <ctime>

namespace report {
namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kPercent = 100.0;

// The sum over all batteries, unknown when one of them does not tell.
std::optional<std::int64_t> Sum(const std::vector<history::SleepEnergy>& energies,
                                std::optional<std::int64_t> history::SleepEnergy::*field) {
  // No batteries means unknown, not zero; a zero would pass for a real reading and give a false
  // drain.
  if (energies.empty()) return std::nullopt;
  std::int64_t sum = 0;
  for (const history::SleepEnergy& energy : energies) {
    const std::optional<std::int64_t>& value = energy.*field;
    if (!value) return std::nullopt;
    sum += *value;
  }
  return sum;
}

// Sorted, so that two lists of the same batteries compare equal whatever order they were stored
// in.
std::vector<history::BatteryIdentity> Identities(const std::vector<history::SleepEnergy>& energies) {
  std::vector<history::BatteryIdentity> ids;
  for (const history::SleepEnergy& energy : energies) ids.push_back(energy.battery);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

SleepSession SessionOf(const history::SleepRow& row) {
  SleepSession session;
  session.start = row.start;
  session.end = row.end;
  // An unknown mains state after the sleep counts as off mains.
  session.onMains = row.mainsBefore || row.mainsAfter.value_or(false);
  session.requestedByGadget = row.requestedByGadget;
  // An end equal to the start gives a duration of 0, which is kept but gets no drain below.
  if (row.end && *row.end >= row.start) session.durationSeconds = *row.end - row.start;
  session.energyBeforeMwh = Sum(row.before, &history::SleepEnergy::energyMwh);
  if (row.end) session.energyAfterMwh = Sum(row.after, &history::SleepEnergy::energyMwh);

  const bool sameBatteries = Identities(row.before) == Identities(row.after);
  // The session goes back with what is filled in so far. The duration check also keeps the
  // division below from dividing by zero.
  if (session.onMains || !sameBatteries || !session.durationSeconds || *session.durationSeconds <= 0 ||
      !session.energyBeforeMwh || !session.energyAfterMwh)
    return session;
  const double hours = static_cast<double>(*session.durationSeconds) / kSecondsPerHour;
  // 50000 mWh before and 48000 after 8 hours give 250 mW; with 50000 mWh as the full energy that
  // is 0.5 per cent per hour. The drain is negative when the energy rose.
  session.drainMw = static_cast<double>(*session.energyBeforeMwh - *session.energyAfterMwh) / hours;
  const std::optional<std::int64_t> full = Sum(row.before, &history::SleepEnergy::fullMwh);
  if (full && *full > 0) session.drainPercentPerHour = *session.drainMw / static_cast<double>(*full) * kPercent;
  return session;
}

namespace {

constexpr int kDaysPerWeek = 7;

// Monday 00:00 of the local week of a time; the time itself when the C
// library cannot tell.
std::int64_t WeekStart(std::int64_t utc) {
  std::tm local{};
  if (!platform::ToLocalTime(utc, local)) return utc;
  // tm_wday counts from Sunday as 0, so Monday goes back (1 + 6) % 7 = 0 days and Sunday 6. The
  // day may fall below 1: Wednesday the 1st becomes -1, which the conversion back has to normalise
  // as mktime does.
  local.tm_mday -= (local.tm_wday + kDaysPerWeek - 1) % kDaysPerWeek;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  const std::int64_t start = platform::FromLocalTime(local);
  return start == -1 ? utc : start;
}

// The two means keep separate weights, because a sleep can have a drain in mW but no percentage
// when the full energy is unknown.
struct WeekSums {
  SleepWeek week;
  double drainSeconds = 0, drain = 0, percentSeconds = 0, percent = 0;
};

}  // namespace

std::vector<SleepWeek> SleepWeeks(const std::vector<SleepSession>& sessions) {
  std::vector<WeekSums> sums;
  for (const SleepSession& s : sessions) {
    const std::int64_t start = WeekStart(s.start);
    if (sums.empty() || sums.back().week.start != start) sums.push_back({{start, 0, 0, {}, {}}, 0, 0, 0, 0});
    WeekSums& w = sums.back();
    ++w.week.sleeps;
    // A sleep of unknown length is still counted in the week, but has no weight to add.
    if (!s.durationSeconds) continue;
    const double seconds = static_cast<double>(*s.durationSeconds);
    w.week.seconds += *s.durationSeconds;
    if (s.drainMw) {
      w.drain += *s.drainMw * seconds;
      w.drainSeconds += seconds;
    }
    if (s.drainPercentPerHour) {
      w.percent += *s.drainPercentPerHour * seconds;
      w.percentSeconds += seconds;
    }
  }
  std::vector<SleepWeek> weeks;
  for (WeekSums& w : sums) {
    // 300 mW over 8 hours and 600 mW over 4 hours give 400 mW, not the plain mean of 450.
    if (w.drainSeconds > 0) w.week.drainMw = w.drain / w.drainSeconds;
    if (w.percentSeconds > 0) w.week.drainPercentPerHour = w.percent / w.percentSeconds;
    weeks.push_back(w.week);
  }
  return weeks;
}

std::vector<SleepSession> SleepSessions(const std::vector<history::SleepRow>& rows) {
  std::vector<SleepSession> sessions;
  sessions.reserve(rows.size());
  for (const history::SleepRow& row : rows) sessions.push_back(SessionOf(row));
  return sessions;
}

}  // namespace report
