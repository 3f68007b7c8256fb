#pragma once
// A trace (DischargeTraces.h) fed through the estimate as the tick feeds
// it: every battery's details every few seconds, and at once when the state
// changes, turned into the estimate's input as monitor/model/HistoryTrack
// turns them; the figure shown read each minute beside the time that really
// remained and the instant estimate (energy now over power now, to the same
// target). Earlier traces become the history it learns from, as the gadget
// records them: a sample a minute.

#include "DischargeTraces.h"
#include "history/EstimateHistory.h"
#include "history/HistoryRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace replay {

inline constexpr std::int64_t kObserveEverySeconds = 5;
inline constexpr std::int64_t kReadEverySeconds = 60;
// Errors count where more than this remains: near the end a minute is a
// large share of the time left.
inline constexpr std::int64_t kScoredAboveSeconds = 20 * 60;

struct Minute {
  std::optional<std::int64_t> shown;    // seconds; nothing while no figure shows
  std::optional<std::int64_t> instant;  // seconds
  std::optional<std::int64_t> truth;    // seconds; nothing past the target
};

std::vector<Minute> Replay(const traces::Trace& trace, const history::EstimateHistory* learned);

struct Scores {
  std::vector<double> errors;  // per cent of the truth, signed: positive runs long
  double largestJumpMinutes = 0;
  int minutes = 0;  // before the target
  int blank = 0;    // of them, with no figure
};

enum class Figure { Shown, Instant };
Scores Score(const std::vector<Minute>& minutes, Figure figure);
// Pools several traces' scores.
void Pool(Scores& into, const Scores& more);
double MedianOfSizes(const Scores& scores);
double PercentileOfSizes(const Scores& scores, double share);
double MedianSigned(const Scores& scores);
double BlankPercent(const Scores& scores);

// The samples a gadget would have kept of the trace: one a minute.
std::vector<history::Sample> SamplesOf(const traces::Trace& trace);
// What the estimate learns from those earlier traces (UTC as local time).
history::EstimateHistory LearnFrom(const std::vector<traces::Trace>& earlier);

}  // namespace replay
