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

#include <cstddef>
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

// A file may name any number of profiles; past this many, new names go
// uncounted.
inline constexpr std::size_t kMostProfiles = 16;

// The sums over moments given one at a time, in the order of time, for a
// reader that does not hold the history: the report's and the metrics'.
class ProfileEnergyTally {
 public:
  void Add(std::int64_t time, const Moment& moment);
  // Full energy of all batteries together, for the runtime. From
  // power-saver to performance, other names after them.
  std::vector<ProfileEnergy> Result(std::optional<double> fullMwh) const;

 private:
  struct Sum {
    double seconds = 0;
    double energyMws = 0;
  };
  // The latest moment, counted for the time to the next one once that comes.
  struct Latest {
    std::int64_t time = 0;
    std::string profile;
    std::int64_t dischargeMw = 0;
    bool counts = false;
  };
  std::optional<Latest> m_latest;
  std::int64_t m_changedAt = 0;
  std::map<std::string, Sum> m_sums;
};

// samples by battery, then time (as the report loads them); fullMwh as for
// ProfileEnergyTally::Result.
std::vector<ProfileEnergy> EnergyPerProfile(const std::vector<history::Sample>& samples, std::optional<double> fullMwh);

}  // namespace report
