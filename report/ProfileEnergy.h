#pragma once
// What each power profile costs: the mean discharge power under it, from
// the one-minute samples on battery, and the runtime a full battery would
// give at that power. The first two minutes after a change of profile are
// left out (the machine has not settled to the new one yet), and a sample
// counts for the time to the next one, at most a minute and a half, so that
// a gap in the history (the gadget stopped, the machine asleep) counts for
// nothing. A profile seen less than half an hour has no figures.

#include "history/HistoryRecords.h"
#include "report/Moments.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace report {

inline constexpr std::int64_t kProfileSettleSeconds = 120;
inline constexpr std::int64_t kLongestSampleSeconds = 90;
inline constexpr double kShortestProfileHours = 0.5;

struct ProfileEnergy {
  std::string profile;
  double hoursOnBattery = 0;
  double energyMwh = 0;  // discharged in those hours
  std::optional<double> meanMw;
  std::optional<double> runtimeFullHours;
};

// The sums over moments given one at a time, in time order, for a reader
// that does not hold the history.
class ProfileEnergyTally {
 public:
  void Add(const Moment& moment);
  // Full energy of all batteries together, for the runtime. From
  // power-saver to performance, other names after them.
  std::vector<ProfileEnergy> Result(std::optional<double> fullMwh) const;

 private:
  // The latest moment, counted for the time to the next one once that comes.
  struct Latest {
    std::int64_t time = 0;
    std::string profile;
    bool counts = false;
    std::int64_t dischargeMw = 0;
  };
  struct Sum {
    double seconds = 0;
    double energyMws = 0;
  };
  std::optional<Latest> m_latest;
  std::int64_t m_changedAt = 0;
  std::map<std::string, Sum> m_sums;
};

// samples by battery, then time (as the report loads them).
std::vector<ProfileEnergy> EnergyPerProfile(const std::vector<history::Sample>& samples, std::optional<double> fullMwh);

}  // namespace report
