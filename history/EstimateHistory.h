#pragma once
// What the history teaches the estimate: how much this user draws on
// battery, by power profile and hour of the day, and how long the earlier
// charges took from each per cent to where they stopped. After an unplug
// the first rate is the typical one until the battery's own figures have
// said enough; a time to full follows the earlier charges' taper before the
// limit instead of a constant rate. Learned from the one-minute samples of
// the last days, all batteries together. Pure.

#include "history/HistoryRecords.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace history {

inline constexpr int kLearnDays = 30;
// A bucket of use is believed from this much time on battery on.
inline constexpr double kShortestTypicalSeconds = 1800.0;
// Two samples further apart than this (the gadget stopped, the machine
// asleep) tell nothing of the time between them.
inline constexpr std::int64_t kLongestLearnGapSeconds = 300;
// A charge counts as ended at its limit within this many per cent points.
inline constexpr double kLimitReachedSlackPercent = 1.5;
inline constexpr int kHoursPerDay = 24;
inline constexpr int kWholePercents = 101;

// Energy used and time spent on battery.
struct UseTotal {
  double wattHours = 0;
  double seconds = 0;
};

struct ProfileUse {
  std::string profile;
  std::array<UseTotal, kHoursPerDay> byHour{};  // local hour of the day
};

// The earlier charges that stopped at one limit (per cent of the full
// energy of all batteries together; 100 without a limit): the median time
// from each whole per cent to the end, and the median power there.
struct ChargeCurve {
  int limitPercent = 100;
  int charges = 0;
  std::array<std::optional<double>, kWholePercents> secondsToEnd{};
  std::array<std::optional<double>, kWholePercents> powerW{};
};

struct EstimateHistory {
  std::vector<ProfileUse> profiles;
  std::vector<ChargeCurve> charges;
};

// Every battery's sample of one time, together.
struct LearnMoment {
  std::int64_t time = 0;
  std::size_t batteries = 0;
  bool complete = true;  // every battery has its energy and full energy
  double energyWh = 0;
  double fullWh = 0;
  double targetWh = 0;  // each battery's limit, or its full energy
  std::optional<double> powerW;
  bool mains = false;
  bool discharging = true;  // every battery
  bool charging = false;    // any battery
  bool resting = true;      // every battery full or not charging
  std::string profile;

  void Add(const Sample& sample);
  double Percent() const;
  int LimitPercent() const;
};

// Learns moment by moment, in the order of time, keeping only what it has
// learned and the charge under way: the history is read as a stream.
class EstimateLearner {
 public:
  // The local hour of a time is that of the UTC offset given.
  explicit EstimateLearner(int utcOffsetSeconds) : m_utcOffset(utcOffsetSeconds) {}
  void Add(const LearnMoment& moment);
  EstimateHistory Result() const;

  // Each charge's times to the end at each whole per cent, and its power
  // there; the last few charges of each limit.
  struct CurveValues {
    int charges = 0;
    std::vector<std::array<std::optional<double>, kWholePercents>> seconds;
    std::vector<std::array<std::optional<double>, kWholePercents>> power;
  };

 private:
  struct ChargeRun {
    int limitPercent = 100;
    std::array<std::optional<std::int64_t>, kWholePercents> reached{};
    std::array<std::optional<double>, kWholePercents> powerW{};
  };
  void LearnUse(const LearnMoment& a, const LearnMoment& b);
  void LearnCharge(const LearnMoment& m, bool follows);
  void EndRun(std::int64_t end);

  int m_utcOffset;
  std::optional<LearnMoment> m_last;
  std::vector<ProfileUse> m_profiles;
  std::vector<std::pair<int, CurveValues>> m_curves;
  std::optional<ChargeRun> m_run;
  std::optional<double> m_lastPercent;
};

// The charges kept for each limit: the latest tell of the battery now.
inline constexpr std::size_t kMostLearnedCharges = 20;

// samples by battery, then time (as the history hands them out); those
// before `from` are left out.
EstimateHistory LearnEstimateHistory(const std::vector<Sample>& samples, int utcOffsetSeconds,
                                     std::int64_t from = std::numeric_limits<std::int64_t>::min());

// The mean discharge power of this profile around this hour (the hour
// before and after with it), else of the profile, else of all use; nothing
// from less than half an hour of each. A magnitude, in W.
std::optional<double> TypicalDischargeW(const EstimateHistory& history, const std::string& profile, int hour);

// The curve of the charges to this limit; null without one.
const ChargeCurve* ChargeCurveFor(const EstimateHistory& history, int limitPercent);

}  // namespace history
