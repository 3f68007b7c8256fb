// The estimate replayed over seeded traces of a day's use: per trace and
// pooled, how far the figure shown each minute was from the time that
// really remained, how far it jumped from one minute to the next and how
// often it showed none, beside the instant estimate of the same run. With
// --history each trace is preceded by earlier days of the same use, which
// the estimate learns from as from the gadget's history.
//
//   lumivex_estimate_replay [--seeds N] [--first SEED] [--history none|same|other|all]

#include "support/DischargeTraces.h"
#include "support/EstimateReplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kStart = 1799053200;  // 2027-01-04 09:00 UTC
constexpr std::int64_t kDay = 86400;
constexpr int kEarlierDays = 5;

struct Options {
  int seeds = 4;
  std::uint64_t first = 1;
  std::vector<std::string> histories{"none", "same"};
};

traces::Kind OtherKind(traces::Kind kind) {
  switch (kind) {
    case traces::Kind::Office: return traces::Kind::Video;
    case traces::Kind::IdleBursts: return traces::Kind::Office;
    case traces::Kind::Video: return traces::Kind::IdleBursts;
    case traces::Kind::LightThenHeavy: return traces::Kind::Office;
    case traces::Kind::HeavyAtTheEnd: return traces::Kind::IdleBursts;
    case traces::Kind::NoPowerNow: return traces::Kind::Video;
    case traces::Kind::ChargeToLimit: return traces::Kind::ChargeToLimit;
  }
  return kind;
}

history::EstimateHistory Earlier(traces::Kind kind, std::uint64_t seed, const traces::Machine& machine) {
  std::vector<traces::Trace> days;
  for (int d = 1; d <= kEarlierDays; ++d)
    days.push_back(traces::MakeTrace(kind, 1000 + seed * 16 + d, kStart - d * kDay, machine));
  return replay::LearnFrom(days);
}

struct Row {
  replay::Scores shown, instant;
};

void PrintHeader() {
  std::printf("%-18s %-7s | %7s %7s %7s %6s %7s | %7s %7s %7s %6s\n", "trace", "history", "median", "p90", "signed",
              "jump", "blank", "median", "p90", "signed", "jump");
  std::printf("%-18s %-7s | %7s %7s %7s %6s %7s | %7s %7s %7s %6s\n", "", "", "%", "%", "%", "min", "%", "%", "%", "%",
              "min");
}

void PrintRow(const char* name, const char* history, const Row& row) {
  std::printf("%-18s %-7s | %7.1f %7.1f %+7.1f %6.0f %7.1f | %7.1f %7.1f %+7.1f %6.0f\n", name, history,
              replay::MedianOfSizes(row.shown), replay::PercentileOfSizes(row.shown, 0.9),
              replay::MedianSigned(row.shown), row.shown.largestJumpMinutes, replay::BlankPercent(row.shown),
              replay::MedianOfSizes(row.instant), replay::PercentileOfSizes(row.instant, 0.9),
              replay::MedianSigned(row.instant), row.instant.largestJumpMinutes);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seeds") == 0) options.seeds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--first") == 0) options.first = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--history") == 0) {
      const std::string h = argv[i + 1];
      options.histories = h == "all" ? std::vector<std::string>{"none", "same", "other"} : std::vector<std::string>{h};
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  PrintHeader();
  for (const std::string& history : options.histories) {
    Row pooled, charge;
    for (const traces::Kind kind : traces::AllKinds()) {
      Row row;
      for (int s = 0; s < options.seeds; ++s) {
        const std::uint64_t seed = options.first + static_cast<std::uint64_t>(s);
        const traces::Machine machine = traces::MachineOf(seed);
        const traces::Trace trace = traces::MakeTrace(kind, seed, kStart, machine);
        history::EstimateHistory learned;
        if (history == "same") learned = Earlier(kind, seed, machine);
        if (history == "other") learned = Earlier(OtherKind(kind), seed, machine);
        const auto minutes = replay::Replay(trace, history == "none" ? nullptr : &learned);
        replay::Pool(row.shown, replay::Score(minutes, replay::Figure::Shown));
        replay::Pool(row.instant, replay::Score(minutes, replay::Figure::Instant));
      }
      PrintRow(traces::NameOf(kind), history.c_str(), row);
      Row& into = kind == traces::Kind::ChargeToLimit ? charge : pooled;
      replay::Pool(into.shown, row.shown);
      replay::Pool(into.instant, row.instant);
    }
    PrintRow("pooled discharges", history.c_str(), pooled);
    std::printf("\n");
  }
  return 0;
}
