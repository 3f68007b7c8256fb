#include "report/ProfileEnergy.h"

#include "power/PowerPlans.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace report {
namespace {

constexpr double kSecondsPerHour = 3600.0;

// All batteries at one moment.
struct Moment {
  std::int64_t time = 0;
  std::string profile;
  bool onBattery = true;
  std::int64_t dischargeMw = 0;
};

bool Discharging(const history::Sample& sample) {
  return !sample.mains && sample.status == "Discharging" && sample.powerMw.has_value();
}

std::vector<Moment> Moments(const std::vector<history::Sample>& samples) {
  std::map<std::int64_t, Moment> byTime;
  for (const history::Sample& sample : samples) {
    Moment& moment = byTime[sample.time];
    moment.time = sample.time;
    if (moment.profile.empty()) moment.profile = sample.profile;
    if (!Discharging(sample)) {
      moment.onBattery = false;
      continue;
    }
    moment.dischargeMw += std::llabs(*sample.powerMw);
  }
  std::vector<Moment> moments;
  moments.reserve(byTime.size());
  for (auto& entry : byTime) moments.push_back(std::move(entry.second));
  return moments;
}

// From the least power to the most, the profiles of no daemon last.
int Rank(const std::string& profile) {
  const PlanIndex plan = PlanOfProfile(profile);
  return IsPlan(plan) ? plan : kPlanCount;
}

struct Sum {
  double seconds = 0;
  double energyMws = 0;
};

}  // namespace

std::vector<ProfileEnergy> EnergyPerProfile(const std::vector<history::Sample>& samples,
                                            std::optional<double> fullMwh) {
  const std::vector<Moment> moments = Moments(samples);
  std::map<std::string, Sum> sums;
  std::int64_t changedAt = 0;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    const Moment& moment = moments[i];
    if (i > 0 && moment.profile != moments[i - 1].profile) changedAt = moment.time;
    if (i + 1 == moments.size() || !moment.onBattery || moment.profile.empty()) continue;
    if (moment.time - changedAt < kProfileSettleSeconds) continue;
    const std::int64_t span = moments[i + 1].time - moment.time;
    if (span > kLongestSampleSeconds) continue;
    Sum& sum = sums[moment.profile];
    sum.seconds += static_cast<double>(span);
    sum.energyMws += static_cast<double>(moment.dischargeMw) * static_cast<double>(span);
  }
  std::vector<ProfileEnergy> result;
  for (const auto& [profile, sum] : sums) {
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

}  // namespace report
