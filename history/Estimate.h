#pragma once
// Time to empty and time to full, over all batteries together: energies,
// full energies and rates are summed, so that a notebook with two batteries
// gets one figure. The rate is the kernel's power smoothed with a
// time-weighted exponential average and checked against the change of
// energy over the last minutes; where no battery reports a rate, that
// change alone, and never a change against the way the kernel's state
// says the energy goes (a step of the gauge). After the start, a change of power source, a resume or a
// change of batteries the estimate waits a few seconds before it shows a
// figure, and it never shows one from a rate too small to mean anything or
// one beyond 99 hours. Charging aims at the charge limit where the kernel
// has one; a battery held at its limit reads as paused, not as a time.
// Pure: the track is advanced by each observation, the estimate read off it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace history {

inline constexpr double kHalfLifeSeconds = 180.0;
inline constexpr std::int64_t kSettleSeconds = 10;
inline constexpr double kMinimumRateW = 0.1;
inline constexpr std::int64_t kLongestFigureSeconds = 99 * 3600;
// The energy change checks the smoothed rate over this window.
inline constexpr std::int64_t kEnergyWindowSeconds = 600;
inline constexpr std::int64_t kShortestEnergySpanSeconds = 120;
// Observations further apart than this (a stalled tick, a sleep that went
// unnoticed) start afresh.
inline constexpr std::int64_t kLongestGapSeconds = 120;
// The smoothed rate gives way to the energy change when they disagree by
// more than this factor.
inline constexpr double kRateDisagreement = 2.0;
// A battery this close below its limit counts as at it (per cent points).
inline constexpr double kLimitSlackPercent = 1.0;

// One battery as seen now, in Wh and W.
struct BatteryNow {
  std::string name;
  std::optional<double> energyWh;
  std::optional<double> fullWh;
  std::optional<double> powerW;  // magnitude as the kernel gives it
  std::string status;            // "Charging", "Discharging", "Not charging", "Full", ...
  std::optional<int> endThreshold;
};

struct EstimateInput {
  std::int64_t now = 0;
  bool mains = false;
  bool resumed = false;  // the machine has come back from sleep since the last observation
  std::vector<BatteryNow> batteries;
};

struct EstimateTrack {
  bool started = false;
  std::int64_t lastTime = 0;
  std::int64_t settledAt = 0;  // no figure before this time
  bool mains = false;
  std::vector<std::string> names;
  std::optional<double> smoothedW;                      // signed: positive while charging
  std::vector<std::pair<std::int64_t, double>> energy;  // (time, total Wh), the last window
};

enum class EstimateKind {
  NoBattery,
  Estimating,
  ToEmpty,
  ToFull,
  PausedAtLimit,
  NotCharging,  // on mains, below any limit, and yet not charging
  Full,
};

struct BatteryLine {
  std::string name;
  std::optional<double> energyWh;
  std::optional<double> percent;
  std::optional<double> rateW;  // signed
};

struct Estimate {
  EstimateKind kind = EstimateKind::NoBattery;
  std::int64_t seconds = 0;        // to empty or to full
  bool toLimit = false;            // to full means to the charge limit
  std::optional<double> rateW;     // signed, the rate the figure comes from
  std::vector<BatteryLine> lines;  // each battery's own, when there is more than one
};

EstimateTrack AdvanceEstimate(EstimateTrack track, const EstimateInput& input);
Estimate EvaluateEstimate(const EstimateTrack& track, const EstimateInput& input);

}  // namespace history
