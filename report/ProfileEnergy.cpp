#include "report/ProfileEnergy.h"

#include "power/PowerPlans.h"
#include "report/Moments.h"

#include <algorithm>
#include <cstdlib>
#include <map>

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

void ProfileTally::Add(std::int64_t time, const std::vector<const history::Sample*>& samples) {
  if (samples.empty()) return;
  // A moment counts for the time to the next one, which it learns now.
  if (m_pending && m_pending->counts && time - m_pending->time <= kLongestSampleSeconds) {
    const auto sum = m_sums.find(m_pending->profile);
    if (sum != m_sums.end() || m_sums.size() < kMostProfiles) {
      Sum& into = sum != m_sums.end() ? sum->second : m_sums[m_pending->profile];
      const auto span = static_cast<double>(time - m_pending->time);
      into.seconds += span;
      into.energyMws += static_cast<double>(m_pending->dischargeMw) * span;
    }
  }
  Pending moment{time, samples.front()->profile, 0, true};
  for (const history::Sample* sample : samples) {
    if (moment.profile.empty()) moment.profile = sample->profile;
    if (!Discharging(*sample)) {
      moment.counts = false;
      continue;
    }
    moment.dischargeMw += std::llabs(*sample->powerMw);
  }
  if (m_pending && moment.profile != m_pending->profile) m_changedAt = time;
  moment.counts = moment.counts && !moment.profile.empty() && time - m_changedAt >= kProfileSettleSeconds;
  m_pending = std::move(moment);
}

std::vector<ProfileEnergy> ProfileTally::Result(std::optional<double> fullMwh) const {
  std::vector<ProfileEnergy> result;
  for (const auto& [profile, sum] : m_sums) {
    ProfileEnergy energy{profile, sum.seconds / kSecondsPerHour, std::nullopt, std::nullopt};
    if (energy.hoursOnBattery >= kShortestProfileHours && sum.energyMws > 0) {
      energy.meanMw = sum.energyMws / sum.seconds;
      if (fullMwh && *fullMwh > 0) energy.runtimeFullHours = *fullMwh / *energy.meanMw;
    }
    result.push_back(std::move(energy));
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const ProfileEnergy& a, const ProfileEnergy& b) { return Rank(a.profile) < Rank(b.profile); });
  return result;
}

std::vector<ProfileEnergy> EnergyPerProfile(const std::vector<history::Sample>& samples,
                                            std::optional<double> fullMwh) {
  ProfileTally tally;
  for (const auto& [time, moment] : ByTime(samples)) tally.Add(time, moment);
  return tally.Result(fullMwh);
}

}  // namespace report
