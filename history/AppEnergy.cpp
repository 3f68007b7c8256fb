/*
 * Splits the energy of a measured window into an idle line, a line per app that used the
 * processor, and a remainder, which together add up to the window's rounded energy. IdlePower
 * supplies an idle power estimate from quiet windows, or from the least power seen while those are
 * too few.
 */
#include "history/AppEnergy.h"

#include <algorithm>
#include <cmath>

namespace history {
namespace {

constexpr double kUsecPerSecond = 1e6;
constexpr std::int64_t kUsecPerMs = 1000;
// µWh of a power in mW over seconds: 1 µWh is 3.6 mJ.
constexpr double kMicroJoulesPerMicroWattHour = 3600.0;
constexpr std::int64_t kMsPerSecond = 1000;

std::int64_t Ms(std::uint64_t usec) { return static_cast<std::int64_t>((usec + kUsecPerMs / 2) / kUsecPerMs); }

}  // namespace

bool IsQuiet(std::uint64_t machineUsec, double seconds, int processors) {
  if (seconds <= 0 || processors <= 0) return false;
  return static_cast<double>(machineUsec) / kUsecPerSecond < kQuietBusyFraction * seconds * processors;
}

void IdlePower::LearnFromHistory(const std::vector<std::int64_t>& powersMw) {
  for (const std::int64_t power : powersMw) {
    if (m_quiet.size() >= kMostQuietWindows) break;
    // Each value goes in front of the one before, so the first in the list stays nearest the back
    // and LearnQuiet drops it last.
    if (power > 0) m_quiet.push_front(power);
  }
}

void IdlePower::LearnQuiet(std::int64_t powerMw) {
  if (powerMw <= 0) return;
  m_quiet.push_back(powerMw);
  if (m_quiet.size() > kMostQuietWindows) m_quiet.pop_front();
}

void IdlePower::See(double powerMw) {
  if (powerMw > 0 && (!m_least || powerMw < *m_least)) m_least = powerMw;
}

std::optional<double> IdlePower::Mw() const {
  if (m_quiet.size() < kLeastQuietWindows) return m_least;
  // Selection reorders its input, so it works on a copy; m_quiet must keep its order for dropping
  // from the front.
  std::vector<std::int64_t> sorted(m_quiet.begin(), m_quiet.end());
  const auto at = static_cast<std::size_t>(std::floor(kIdlePercentile * static_cast<double>(sorted.size() - 1)));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
  return static_cast<double>(sorted[at]);
}

std::vector<AppShare> SplitWindow(const WindowUse& use, double idleMw) {
  const std::int64_t energy = std::max<std::int64_t>(0, std::llround(use.energyUwh));
  // mW over ms is µJ.
  const double idleUwh = std::max(0.0, idleMw) * static_cast<double>(use.ms) / kMicroJoulesPerMicroWattHour;
  const std::int64_t seconds = (std::max<std::int64_t>(0, use.ms) + kMsPerSecond / 2) / kMsPerSecond;
  // Capped at the measured energy, so active cannot go negative.
  const std::int64_t idle = std::min<std::int64_t>(energy, std::llround(idleUwh));
  const std::int64_t active = energy - idle;

  std::uint64_t appsUsec = 0;
  for (const AppUse& app : use.apps) appsUsec += app.cpuUsec;
  // Keeps the subtraction for the remainder from wrapping below zero when the apps' sum exceeds
  // the machine's figure.
  const std::uint64_t machineUsec = std::max(use.machineUsec, appsUsec);

  std::vector<AppShare> apps;
  std::int64_t shared = 0;
  for (const AppUse& app : use.apps) {
    if (app.cpuUsec == 0) continue;
    // Rounded down, so that the rest never comes out below nothing.
    const auto part = static_cast<std::int64_t>(
        std::floor(static_cast<double>(active) * static_cast<double>(app.cpuUsec) / static_cast<double>(machineUsec)));
    apps.push_back({app.desktopId, app.name, seconds, Ms(app.cpuUsec), part});
    shared += part;
  }
  std::stable_sort(apps.begin(), apps.end(),
                   [](const AppShare& a, const AppShare& b) { return a.energyUwh > b.energyUwh; });

  std::vector<AppShare> lines;
  lines.push_back({apps::kIdleId, "", seconds, 0, idle});
  lines.insert(lines.end(), apps.begin(), apps.end());
  lines.push_back({apps::kOtherId, "", seconds, Ms(machineUsec - appsUsec), active - shared});
  return lines;
}

}  // namespace history
