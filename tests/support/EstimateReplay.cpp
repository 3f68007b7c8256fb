/*
 * Steps through a trace second by second, feeds the estimator and grades its figures against the
 * true time left. Replay carries one track from each observation to the next and yields a Minute
 * every sixty seconds. Score condenses those minutes, Pool merges several scores, and the
 * functions after them reduce the result to single numbers. LearnFrom prepares the history that a
 * later Replay can be given, using the same DetailsOf conversion, so learning and replay see
 * readings alike.
 */
#include "EstimateReplay.h"

#include "history/BatterySnapshot.h"
#include "history/Estimate.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace replay {
namespace {

constexpr double kMicro = 1e6;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kPercent = 100.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr char kProfile[] = "balanced";

// Only reported values go in, never trueWh. Watt-hours become micro-units, so 12.34 Wh turns into
// 12340000; a reading without power leaves powerUw unset instead of zero.
platform::BatteryDetails DetailsOf(const traces::Trace& trace, const traces::Reading& r) {
  // The names from strings, not literals: GCC 12 warns wrongly of
  // overlapping copies when a literal is assigned to one at -O3.
  static const std::string kName = "BAT0", kModel = "Replay", kSerial = "1";
  platform::BatteryDetails details;
  details.name = kName;
  details.model = kModel;
  details.serial = kSerial;
  details.status = r.status;
  details.energyNowUwh = static_cast<std::uint64_t>(std::llround(r.energyWh * kMicro));
  details.energyFullUwh = static_cast<std::uint64_t>(std::llround(traces::kFullWh * kMicro));
  details.energyDesignUwh = static_cast<std::uint64_t>(std::llround(traces::kFullWh * 1.1 * kMicro));
  if (r.powerW) details.powerUw = static_cast<std::uint64_t>(std::llround(*r.powerW * kMicro));
  if (trace.limit) details.endThreshold = static_cast<std::uint64_t>(*trace.limit);
  return details;
}

// Works from the reported energy: 12.5 Wh against a target of 2.5 Wh at 10 W gives 3600 seconds.
// Missing or zero power gives nothing, which also keeps the division valid, and so does reported
// energy already at the target.
std::optional<std::int64_t> Instant(const traces::Trace& trace, const traces::Reading& r) {
  if (!r.powerW || *r.powerW <= 0) return std::nullopt;
  const double target = trace.TargetWh();
  const double wh = trace.Charging() ? target - r.energyWh : r.energyWh - target;
  if (wh <= 0) return std::nullopt;
  return std::llround(wh / *r.powerW * kSecondsPerHour);
}

// The remainder is taken before the division: 90000 leaves 3600 seconds of the day, which is hour
// 1.
int HourOf(std::int64_t utc) { return static_cast<int>(utc % kSecondsPerDay / 3600); }

// Sorts its own copy, so the caller's order stays. An even count averages the middle pair: 1, 3,
// 5, 9 gives 4.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Dropping the signs keeps errors of -10 and +10 from cancelling out; MedianSigned keeps them to
// show a bias.
std::vector<double> Sizes(const Scores& scores) {
  std::vector<double> sizes;
  for (const double e : scores.errors) sizes.push_back(std::fabs(e));
  return sizes;
}

}  // namespace

std::vector<Minute> Replay(const traces::Trace& trace, const history::EstimateHistory* learned) {
  std::vector<Minute> minutes;
  history::EstimateTrack track;
  history::Estimate estimate;
  const bool mains = trace.Charging();
  // The hour is that of the trace's start and stays fixed, even when the trace runs into later
  // hours.
  const history::EstimateContext context{traces::kCriticalPercent, learned, kProfile, HourOf(trace.start)};
  std::string lastStatus;
  for (std::size_t i = 0; i < trace.seconds.size(); ++i) {
    const traces::Reading& r = trace.seconds[i];
    const std::int64_t now = trace.start + static_cast<std::int64_t>(i);
    // A status change at second 7 is observed at 7 and again at 10, since the five-second grid
    // does not shift.
    if (static_cast<std::int64_t>(i) % kObserveEverySeconds == 0 || r.status != lastStatus) {
      const history::EstimateInput input = history::EstimateInputOf(now, mains, false, {DetailsOf(trace, r)}, context);
      // The track takes in the reading before it is evaluated, so the figure already reflects this
      // second.
      track = history::AdvanceEstimate(std::move(track), input);
      estimate = history::EvaluateEstimate(track, input);
      lastStatus = r.status;
    }
    // Sixty is a multiple of five, so each minute read follows an observation made in the same
    // second.
    if (static_cast<std::int64_t>(i) % kReadEverySeconds != 0) continue;
    Minute minute;
    // An estimate of another kind leaves shown empty, which Score counts as blank.
    const bool figure = estimate.kind == (mains ? history::EstimateKind::ToFull : history::EstimateKind::ToEmpty);
    if (figure) minute.shown = estimate.seconds;
    minute.instant = Instant(trace, r);
    minute.truth = trace.TruthAt(i);
    minutes.push_back(minute);
  }
  return minutes;
}

// With 3000 seconds truly left, a figure of 3300 scores +10 and one of 2700 scores -10. A minute
// with 15 minutes left still counts towards minutes and blank, but adds no error.
Scores Score(const std::vector<Minute>& minutes, Figure figure) {
  Scores scores;
  std::optional<std::int64_t> last;
  for (const Minute& m : minutes) {
    const std::optional<std::int64_t> value = figure == Figure::Shown ? m.shown : m.instant;
    if (m.truth) {
      ++scores.minutes;
      if (!value) ++scores.blank;
      if (value && *m.truth > kScoredAboveSeconds)
        scores.errors.push_back(static_cast<double>(*value - *m.truth) / static_cast<double>(*m.truth) * kPercent);
    }
    // Compares neighbouring minutes only: a blank one clears last, so a figure returning after a
    // gap is no jump.
    if (value && last)
      scores.largestJumpMinutes =
          std::max(scores.largestJumpMinutes, std::fabs(static_cast<double>(*value - *last)) / 60.0);
    last = value;
  }
  return scores;
}

// Each minute weighs the same, whatever its trace: 1 blank of 10 pooled with 0 of 30 gives 2.5 per
// cent.
void Pool(Scores& into, const Scores& more) {
  into.errors.insert(into.errors.end(), more.errors.begin(), more.errors.end());
  into.largestJumpMinutes = std::max(into.largestJumpMinutes, more.largestJumpMinutes);
  into.minutes += more.minutes;
  into.blank += more.blank;
}

double MedianOfSizes(const Scores& scores) { return Median(Sizes(scores)); }

// Expects a share from 0 to 1 and interpolates between neighbours: for 2, 4, 6, 10 and 0.9 the
// position is 2.7, giving 8.8.
double PercentileOfSizes(const Scores& scores, double share) {
  std::vector<double> sizes = Sizes(scores);
  if (sizes.empty()) return 0;
  std::sort(sizes.begin(), sizes.end());
  const double at = share * static_cast<double>(sizes.size() - 1);
  const std::size_t below = static_cast<std::size_t>(std::floor(at));
  // At a share of 1, below is already the last index, and the next one would lie past the end.
  const std::size_t above = std::min(below + 1, sizes.size() - 1);
  return sizes[below] + (sizes[above] - sizes[below]) * (at - static_cast<double>(below));
}

double MedianSigned(const Scores& scores) { return Median(scores.errors); }

double BlankPercent(const Scores& scores) {
  return scores.minutes == 0 ? 0 : static_cast<double>(scores.blank) / scores.minutes * kPercent;
}

std::vector<history::Sample> SamplesOf(const traces::Trace& trace) {
  std::vector<history::Sample> samples;
  for (std::size_t i = 0; i < trace.seconds.size(); i += kReadEverySeconds) {
    const traces::Reading& r = trace.seconds[i];
    const std::int64_t now = trace.start + static_cast<std::int64_t>(i);
    samples.push_back(history::SampleOf(DetailsOf(trace, r), {now, r.mains, kProfile, std::nullopt}));
  }
  return samples;
}

history::EstimateHistory LearnFrom(const std::vector<traces::Trace>& earlier) {
  std::vector<history::Sample> samples;
  for (const traces::Trace& trace : earlier) {
    const std::vector<history::Sample> more = SamplesOf(trace);
    samples.insert(samples.end(), more.begin(), more.end());
  }
  // Puts the samples in time order, so callers may pass the traces in any order.
  std::sort(samples.begin(), samples.end(),
            [](const history::Sample& a, const history::Sample& b) { return a.time < b.time; });
  return history::LearnEstimateHistory(samples, 0);
}

}  // namespace replay
