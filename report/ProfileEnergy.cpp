/*
 * Sums time and energy on battery per profile, one moment behind. Add books the previous moment
 * once the next time is known, then decides whether the new one may count. The last moment given
 * is therefore not booked, and times must not go backwards.
 */
#include "report/ProfileEnergy.h"

#include "power/PowerPlans.h"

#include <algorithm>
#include <cstdlib>

namespace report {
namespace {

constexpr double kSecondsPerHour = 3600.0;

bool Discharging(const history::Sample& sample) {
  return !sample.mains && sample.status == "Discharging" && sample.powerMw.has_value();
}

// From the least power to the most, the profiles of no daemon last.
int Rank(const std::string& profile) {
  const PlanIndex plan = PlanOfProfile(profile);
  return IsPlan(plan) ? plan : kPlanCount;
}

}  // namespace

void ProfileEnergyTally::Add(std::int64_t time, const Moment& moment) {
  if (moment.empty()) return;
  // A moment counts for the time to the next one, which it learns now.
  if (m_latest && m_latest->counts && time - m_latest->time <= kLongestSampleSeconds) {
    const auto sum = m_sums.find(m_latest->profile);
    // At the limit of kMostProfiles a known name still adds up; only a new one is turned away.
    if (sum != m_sums.end() || m_sums.size() < kMostProfiles) {
      Sum& into = sum != m_sums.end() ? sum->second : m_sums[m_latest->profile];
      const auto span = static_cast<double>(time - m_latest->time);
      into.seconds += span;
      into.energyMws += static_cast<double>(m_latest->dischargeMw) * span;
    }
  }
  Latest now{time, moment.front()->profile, 0, true};
  for (const history::Sample* sample : moment) {
    if (now.profile.empty()) now.profile = sample->profile;
    if (!Discharging(*sample)) {
      // One battery that is not discharging rules out the whole moment, whatever the others give.
      now.counts = false;
      continue;
    }
    // Either sign will do: -8000 and 8000 both add 8000 mW.
    now.dischargeMw += std::llabs(*sample->powerMw);
  }
  if (m_latest && now.profile != m_latest->profile) m_changedAt = time;
  // After a change at 1000, moments count again from 1120.
  now.counts = now.counts && !now.profile.empty() && time - m_changedAt >= kProfileSettleSeconds;
  m_latest = std::move(now);
}

std::vector<ProfileEnergy> ProfileEnergyTally::Result(std::optional<double> fullMwh) const {
  std::vector<ProfileEnergy> result;
  for (const auto& [profile, sum] : m_sums) {
    ProfileEnergy energy{profile, sum.seconds / kSecondsPerHour, sum.energyMws / kSecondsPerHour, std::nullopt,
                         std::nullopt};
    // Past this check there are at least 1800 seconds and some energy, so neither division below
    // meets a 0.
    if (energy.hoursOnBattery >= kShortestProfileHours && sum.energyMws > 0) {
      energy.meanMw = sum.energyMws / sum.seconds;
      if (fullMwh && *fullMwh > 0) energy.runtimeFullHours = *fullMwh / *energy.meanMw;
    }
    result.push_back(std::move(energy));
  }
  // Names of equal rank keep the map's alphabetical order.
  std::stable_sort(result.begin(), result.end(),
                   [](const ProfileEnergy& a, const ProfileEnergy& b) { return Rank(a.profile) < Rank(b.profile); });
  return result;
}

std::vector<ProfileEnergy> EnergyPerProfile(const std::vector<history::Sample>& samples,
                                            std::optional<double> fullMwh) {
  ProfileEnergyTally tally;
  for (const auto& [time, moment] : MomentsOf(samples)) tally.Add(time, moment);
  return tally.Result(fullMwh);
}

}  // namespace report
