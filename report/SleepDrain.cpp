/*
 * Turns raw sleep rows into sessions, one for each row and in the same order. SessionOf fills in
 * the plain facts first, then returns early if they do not allow a drain, so a partly filled
 * session is a normal result.
 */
#include "report/SleepDrain.h"

#include <algorithm>

namespace report {
namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kPercent = 100.0;

// The sum over all batteries, unknown when one of them does not tell.
std::optional<std::int64_t> Sum(const std::vector<history::SleepEnergy>& energies,
                                std::optional<std::int64_t> history::SleepEnergy::*field) {
  // Without this an empty list would give a known energy of 0.
  if (energies.empty()) return std::nullopt;
  std::int64_t sum = 0;
  for (const history::SleepEnergy& energy : energies) {
    const std::optional<std::int64_t>& value = energy.*field;
    if (!value) return std::nullopt;
    sum += *value;
  }
  return sum;
}

// Sorted so that the order in which batteries were recorded does not matter when two lists are
// compared; duplicates are kept and count.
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
  // Equal times give a known duration of 0, which the check below still excludes from the
  // division.
  if (row.end && *row.end >= row.start) session.durationSeconds = *row.end - row.start;
  session.energyBeforeMwh = Sum(row.before, &history::SleepEnergy::energyMwh);
  if (row.end) session.energyAfterMwh = Sum(row.after, &history::SleepEnergy::energyMwh);

  const bool sameBatteries = Identities(row.before) == Identities(row.after);
  if (session.onMains || !sameBatteries || !session.durationSeconds || *session.durationSeconds <= 0 ||
      !session.energyBeforeMwh || !session.energyAfterMwh)
    return session;
  const double hours = static_cast<double>(*session.durationSeconds) / kSecondsPerHour;
  // From 50000 to 49000 mWh in 7200 s is 1000 mWh over 2 h, so 500 mW; with 50000 mWh full that is
  // 1 percent per hour. Energy that rose gives a negative drain.
  session.drainMw = static_cast<double>(*session.energyBeforeMwh - *session.energyAfterMwh) / hours;
  const std::optional<std::int64_t> full = Sum(row.before, &history::SleepEnergy::fullMwh);
  // An unknown or zero full energy leaves only the percentage empty; the drain in mW stays.
  if (full && *full > 0) session.drainPercentPerHour = *session.drainMw / static_cast<double>(*full) * kPercent;
  return session;
}

std::vector<SleepSession> SleepSessions(const std::vector<history::SleepRow>& rows) {
  std::vector<SleepSession> sessions;
  sessions.reserve(rows.size());
  for (const history::SleepRow& row : rows) sessions.push_back(SessionOf(row));
  return sessions;
}

}  // namespace report
