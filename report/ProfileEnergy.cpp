#include "report/ProfileEnergy.h"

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
  if (profile == "power-saver") return 0;
  if (profile == "balanced") return 1;
  if (profile == "performance") return 2;
  return 3;
}

}  // namespace

void ProfileEnergyTally::Add(const Moment& moment) {
  if (moment.empty()) return;
  Latest now{moment.front()->time, {}, true, 0};
  bool onBattery = true;
  for (const history::Sample* sample : moment) {
    if (now.profile.empty()) now.profile = sample->profile;
    if (!Discharging(*sample)) {
      onBattery = false;
      continue;
    }
    now.dischargeMw += std::llabs(*sample->powerMw);
  }
  if (m_latest) {
    const std::int64_t span = now.time - m_latest->time;
    if (m_latest->counts && span <= kLongestSampleSeconds) {
      Sum& sum = m_sums[m_latest->profile];
      sum.seconds += static_cast<double>(span);
      sum.energyMws += static_cast<double>(m_latest->dischargeMw) * static_cast<double>(span);
    }
    if (now.profile != m_latest->profile) m_changedAt = now.time;
  }
  now.counts = onBattery && !now.profile.empty() && now.time - m_changedAt >= kProfileSettleSeconds;
  m_latest = std::move(now);
}

std::vector<ProfileEnergy> ProfileEnergyTally::Result(std::optional<double> fullMwh) const {
  std::vector<ProfileEnergy> result;
  for (const auto& [profile, sum] : m_sums) {
    ProfileEnergy energy{profile, sum.seconds / kSecondsPerHour, sum.energyMws / kSecondsPerHour, std::nullopt,
                         std::nullopt};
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
  ProfileEnergyTally tally;
  for (const auto& entry : MomentsOf(samples)) tally.Add(entry.second);
  return tally.Result(fullMwh);
}

}  // namespace report
