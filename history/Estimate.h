#pragma once
// Time to empty and time to full, over all batteries together: energies,
// full energies and rates are summed, so that a notebook with two batteries
// gets one figure. The time to empty runs to the user's critical level
// (below it, to empty), the charge at which the machine is to be put away.
//
// The rate blends the kernel's power with the change of energy, both
// averaged over the same stretch: at first mostly the power (the energy
// moves in steps), then more and more the energy, which is what the figure
// counts down. The stretch grows with the time left, from a few minutes
// near the end to about twenty with hours to go, so that a change of use
// shows within minutes but a burst of a few minutes moves a figure of
// hours only a little. A change of energy against the way the kernel says
// it goes is a step of the gauge, not use, and is left out. After an
// unplug, where the history knows the user's typical power for this
// profile and hour, the figure starts from it and gives way to the
// battery's own as those accumulate.
//
// A time to full aims at the charge limit where the kernel has one and
// follows the earlier charges' times from each per cent to it (the taper
// before the limit); without them, a constant rate up to a knee a few
// points below the target and a constant-voltage taper after it. A battery
// held at its limit reads as paused, not as a time.
//
// After the start, a change of power source, a resume or a change of
// batteries the estimate waits a few seconds before it shows a figure, and
// it never shows one from a rate too small to mean anything or one beyond
// 99 hours. Pure: the track is advanced by each observation, the estimate
// read off it.

#include "history/EstimateHistory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

inline constexpr std::int64_t kSettleSeconds = 10;
inline constexpr double kMinimumRateW = 0.1;
inline constexpr std::int64_t kLongestFigureSeconds = 99 * 3600;
// Observations further apart than this (a stalled tick, a sleep that went
// unnoticed) start afresh.
inline constexpr std::int64_t kLongestGapSeconds = 120;
// The averaging's half-life: this share of the time left, within bounds.
inline constexpr double kHalfLifeShareOfTimeLeft = 0.1;
inline constexpr double kShortestHalfLifeSeconds = 120.0;
inline constexpr double kLongestHalfLifeSeconds = 1200.0;
// While charging, the charger's rate moves slowly and the taper is
// followed closely (no shorter: the energy's change must still span enough
// for a battery that reports no power).
inline constexpr double kChargeHalfLifeSeconds = 120.0;
// The energy's change counts from this stretch on (below what the shortest
// half-life lets the stretch reach); its share of the blend is its stretch
// over itself and this.
inline constexpr double kShortestEnergySpanSeconds = 120.0;
inline constexpr double kEnergyTrustSeconds = 300.0;
// The kernel's power and the energy's change agree within this factor; from
// the second the power is not believed at all.
inline constexpr double kRateAgreement = 1.25;
inline constexpr double kRateDisagreement = 2.0;
// The typical power of the history weighs as this many seconds of the
// battery's own figures, a weight that halves every half hour.
inline constexpr double kTypicalWeightSeconds = 900.0;
inline constexpr double kTypicalHalfLifeSeconds = 1800.0;
// The shown figure may move by this share of itself a minute beyond
// counting down (at least a minute, at most three quarters of an hour).
inline constexpr double kSlewSharePerMinute = 0.12;
inline constexpr double kSlewLeastSeconds = 60.0;
inline constexpr double kSlewMostSeconds = 2700.0;
// A battery this close below its limit counts as at it (per cent points).
inline constexpr double kLimitSlackPercent = 1.0;
// Without earlier charges: constant power up to this many points below the
// target (no higher than the knee of a full charge), a taper after it that
// ends at this share of the constant power.
inline constexpr double kTaperPoints = 8.0;
inline constexpr double kHighestKneePercent = 80.0;
inline constexpr double kTaperEndShare = 0.2;
// The earlier charges' times are scaled by their power against the power
// now, within these bounds.
inline constexpr double kCurveScaleLeast = 0.5;
inline constexpr double kCurveScaleMost = 2.0;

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
  // The time to empty runs to this charge of all batteries together; 0: to empty.
  int criticalPercent = 0;
  // The history's typical discharge power now (a magnitude, W), and its
  // earlier charges to the target now; none where it knows nothing.
  std::optional<double> typicalW;
  const ChargeCurve* chargeCurve = nullptr;
};

// An average weighted by time that forgets exponentially, and is the plain
// average over the time seen while that is short.
struct TimeAverage {
  double sum = 0;     // of value x seconds
  double weight = 0;  // seconds
};

struct EstimateTrack {
  bool started = false;
  std::int64_t lastTime = 0;
  std::int64_t startTime = 0;
  std::int64_t settledAt = 0;  // no figure before this time
  bool mains = false;
  std::vector<std::string> names;
  TimeAverage power;                                  // W, signed: positive while charging
  TimeAverage energy;                                 // the change of Wh over the seconds
  double halfLifeSeconds = kShortestHalfLifeSeconds;  // of both, the last one set
  std::optional<double> lastEnergyWh;
  std::optional<double> typicalW;  // signed, from the history, kept from the start
  // The figure shown at the last observation, which the next may move
  // only so far.
  std::optional<double> shownSeconds;
  std::int64_t shownAt = 0;
  bool shownToFull = false;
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
  std::int64_t seconds = 0;        // to empty (the critical level) or to full
  bool toLimit = false;            // to full means to the charge limit
  std::optional<double> rateW;     // signed, the rate the figure comes from
  std::vector<BatteryLine> lines;  // each battery's own, when there is more than one
};

EstimateTrack AdvanceEstimate(EstimateTrack track, const EstimateInput& input);
Estimate EvaluateEstimate(const EstimateTrack& track, const EstimateInput& input);

// Where charging stops, in Wh of all batteries together: each battery's
// limit, or its full energy; toLimit tells whether any has a limit.
double ChargeTargetWh(const std::vector<BatteryNow>& batteries, bool& toLimit);
// Seconds to charge from energyWh to targetWh at powerW now, with a
// constant-voltage taper before the target (fullWh is all batteries').
double TaperSeconds(double energyWh, double targetWh, double fullWh, double powerW);
// The same from the earlier charges to this target: their time from the
// per cent now, scaled by their power there against the power now;
// nothing where the curve does not cover the per cent now.
std::optional<double> CurveSeconds(const ChargeCurve& curve, double percent, double powerW);

}  // namespace history
