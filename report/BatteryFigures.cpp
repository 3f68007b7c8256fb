/*
 * Works out the figures of the battery report, either from samples already in memory (FiguresOf)
 * or from the history file (LoadFigures). Both first find each battery's newest sample, because
 * its time sets the windows of the other figures; with no sample at all there are no figures. The
 * moments then go through one MomentFigures in order of time, which picks for each moment the
 * windows it falls in. Assemble joins its results with the daily rows and the sleeps once the last
 * moment is in.
 */
#include "report/BatteryFigures.h"

#include "history/BatterySnapshot.h"
#include "history/Estimate.h"
#include "history/EstimateHistory.h"
#include "platform/Clock.h"
#include "report/Moments.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace report {
namespace {

constexpr double kMilli = 1000.0;
constexpr double kPercent = 100.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPerWeek = 7;

// What the figures are made of besides the moments of the samples.
struct Parts {
  std::vector<history::BatteryIdentity> batteries;
  std::vector<std::optional<history::Sample>> latest;  // each battery's, in the same order
  std::vector<history::DailyRow> daily;
  std::vector<history::SleepRow> sleeps;
  std::vector<history::ShownEstimate> shown;  // by time
};

// The battery of the latest sample, the one in the machine now: the first
// of those that share its time.
std::optional<std::size_t> InUse(const std::vector<std::optional<history::Sample>>& latest) {
  const std::vector<std::size_t> newest = NewestMoment(latest);
  if (newest.empty()) return std::nullopt;
  return newest.front();
}

// Relies on parts.latest having an entry for each battery, empty or not, so that one index serves
// both lists.
std::vector<BatteryRow> Batteries(const Parts& parts) {
  std::vector<BatteryRow> rows;
  for (std::size_t i = 0; i < parts.batteries.size(); ++i) {
    const std::optional<history::Sample>& latest = parts.latest[i];
    rows.push_back(BatteryRowOf(parts.batteries[i], latest ? &*latest : nullptr));
  }
  return rows;
}

std::optional<double> Wh(const std::optional<std::int64_t>& milli) {
  if (!milli) return std::nullopt;
  return static_cast<double>(*milli) / kMilli;
}

// The moment as the estimate takes it. One battery on mains puts the whole machine on mains, and a
// value the sample lacks stays unset rather than zero.
history::EstimateInput InputOf(std::int64_t time, const Moment& samples) {
  history::EstimateInput input;
  input.now = time;
  for (const history::Sample* sample : samples) {
    input.mains = input.mains || sample->mains;
    history::BatteryNow now;
    now.name = BatteryId(sample->battery);
    now.energyWh = Wh(sample->energyMwh);
    now.fullWh = Wh(sample->fullMwh);
    // The estimate gets the size of the power alone, the direction being in the status: -12500 mW
    // becomes 12.5 W.
    if (sample->powerMw)
      now.powerW = static_cast<double>(*sample->powerMw < 0 ? -*sample->powerMw : *sample->powerMw) / kMilli;
    now.status = sample->status;
    if (sample->endThreshold) now.endThreshold = static_cast<int>(*sample->endThreshold);
    input.batteries.push_back(std::move(now));
  }
  return input;
}

// The critical level, what the history taught, and the profile and local
// hour of the moment, as the gadget gives them to its estimate.
void ApplyContextAt(history::EstimateInput& input, const std::string& profile, history::EstimateContext context) {
  // The context comes by value, so that the profile and hour of one moment do not carry over to
  // the next. When the local time cannot be told, the hour passed in stays.
  std::tm local{};
  context.profile = profile;
  if (platform::ToLocalTime(input.now, local)) context.hour = local.tm_hour;
  history::ApplyContext(input, context);
}

// The charge of all batteries together at one moment.
void ChargeOf(const Moment& samples, EstimateNow& result) {
  std::int64_t energy = 0, full = 0;
  for (const history::Sample* sample : samples) {
    // A sum over some of the batteries would pass for the charge of all, so a moment with a gap
    // leaves the result as the moment before set it.
    if (!sample->energyMwh || !sample->fullMwh) return;
    energy += *sample->energyMwh;
    full += *sample->fullMwh;
  }
  result.energyMwh = energy;
  if (full > 0) result.percent = static_cast<double>(energy) / static_cast<double>(full) * kPercent;
}

history::LearnMoment LearnMomentOf(std::int64_t time, const Moment& samples) {
  history::LearnMoment moment;
  moment.time = time;
  for (const history::Sample* sample : samples) moment.Add(*sample);
  return moment;
}

// The names the report uses for the kinds of estimate. Both ways of being plugged in without
// charging read as paused, and a machine without a battery as unknown.
const char* StateOf(history::EstimateKind kind) {
  switch (kind) {
    case history::EstimateKind::ToEmpty: return "discharging";
    case history::EstimateKind::ToFull: return "charging";
    case history::EstimateKind::PausedAtLimit:
    case history::EstimateKind::NotCharging: return "paused";
    case history::EstimateKind::Estimating: return "estimating";
    case history::EstimateKind::Full: return "full";
    case history::EstimateKind::NoBattery: break;
  }
  return "unknown";
}

// Needs at least one sample, as the status and mains come from the first. The charge is the energy
// of all over the capacity of all, not a mean of percentages: 30000 of 50000 mWh and 10000 of
// 30000 make 50 %.
ChargePoint PointOf(std::int64_t time, const Moment& samples) {
  ChargePoint point{time, std::nullopt, std::nullopt, samples.front()->status, samples.front()->mains};
  double energy = 0, full = 0, rate = 0;
  bool complete = true, rated = true;
  for (const history::Sample* sample : samples) {
    // The charge and the rate are judged apart: one battery without a power reading drops the rate
    // of the point but keeps its charge, and the other way round.
    complete = complete && sample->energyMwh && sample->fullMwh;
    rated = rated && sample->powerMw;
    if (sample->energyMwh) energy += static_cast<double>(*sample->energyMwh);
    if (sample->fullMwh) full += static_cast<double>(*sample->fullMwh);
    // The rates keep their signs, so a battery giving 10 W while another takes 4 W makes -6 W.
    if (sample->powerMw) rate += static_cast<double>(*sample->powerMw);
  }
  if (complete && full > 0) point.percent = energy * kPercent / full;
  if (rated) point.rateW = rate / kMilli;
  return point;
}

// Where the figures of the moments begin and what they run to.
struct MomentWindows {
  std::int64_t now = 0;
  std::int64_t last = 0;  // the latest sample's time
  // The energy per profile and the estimates' accuracy, which only
  // one-minute samples make.
  std::int64_t minuteFrom = std::numeric_limits<std::int64_t>::min();
  int criticalPercent = kDefaultCriticalPercent;
};

// The figures made of the moments, each worked in as it comes, in the
// order of time: the estimate now (the last minutes run through the
// gadget's own estimate with what the gadget learned from the same days,
// which then says what the gadget shows), the chart of the last days, the
// energy per profile and the estimates' accuracy. The last minutes' inputs
// wait for the end of the learning, which runs up to the latest sample.
class MomentFigures {
 public:
  MomentFigures(const MomentWindows& windows, const std::vector<history::ShownEstimate>& shown)
      : m_windows(windows), m_learner(platform::UtcOffsetSeconds(windows.last)), m_accuracy(shown) {}

  // Moments have to come in order of time: the chart measures its step from the last point kept,
  // and the replay runs in the order stored. The windows overlap, so one moment may count in
  // several of them.
  void Add(std::int64_t time, const Moment& samples) {
    if (samples.empty()) return;
    if (time >= LearnFrom(m_windows.last)) m_learner.Add(LearnMomentOf(time, samples));
    if (time >= m_windows.last - kReplaySeconds) {
      m_replay.push_back({InputOf(time, samples), samples.front()->profile});
      ChargeOf(samples, m_charge);
    }
    // Thins the chart: with samples at 0, 5 and 10 seconds the one at 5 is left out. The step runs
    // from the last point kept, not from the last sample seen.
    if (time >= m_windows.now - kChartSeconds && (m_recent.empty() || time - m_recent.back().time >= kChartStepSeconds))
      m_recent.push_back(PointOf(time, samples));
    // Ends the work for older moments, so whatever does not depend on the one-minute samples
    // belongs above this line.
    if (time < m_windows.minuteFrom) return;
    m_profiles.Add(time, samples);
    m_accuracy.Add(time, samples);
  }

  // Samples older than a few minutes cannot tell the state now.
  EstimateNow Estimate() const {
    // The default result says unknown and carries no charge either. A sample of exactly the
    // limit's age still counts, and so does one later than now, whose age is negative.
    if (m_windows.now - m_windows.last > kFreshestSampleSeconds) return {};
    const int critical = m_windows.criticalPercent;
    const history::EstimateHistory learned = m_learner.Result();
    // The context points to learned, which therefore has to live until the replay is through.
    const history::EstimateContext context{critical, &learned, {}, 0};
    history::EstimateTrack track;
    history::Estimate estimate;
    for (const auto& [stored, profile] : m_replay) {
      // A copy, as the context is written into the input while the stored moments stay as they
      // are; the method can thus be called again.
      history::EstimateInput input = stored;
      ApplyContextAt(input, profile, context);
      // Each step builds on the track the moments before it left, so the whole stretch is run
      // through although only the last estimate is kept.
      track = history::AdvanceEstimate(std::move(track), input);
      estimate = history::EvaluateEstimate(track, input);
    }
    EstimateNow result = m_charge;
    // Above the critical level the time runs to that level, below it to empty: with a level of 5,
    // a charge of 42 % gives the target 5, and a charge of 4 % or an unknown one gives 0.
    result.targetPercent = result.percent && *result.percent > critical ? critical : 0;
    result.state = StateOf(estimate.kind);
    // The seconds mean a different thing for each kind of estimate, so they go into the field of
    // their kind, and the other stays unknown.
    if (estimate.kind == history::EstimateKind::ToEmpty) result.timeToEmptySeconds = estimate.seconds;
    if (estimate.kind == history::EstimateKind::ToFull) result.timeToFullSeconds = estimate.seconds;
    if (estimate.rateW) result.rateMw = *estimate.rateW * kMilli;
    return result;
  }
  // Hands the points over instead of copying them, so it is to be called once, after the last Add.
  std::vector<ChargePoint> TakeRecent() { return std::move(m_recent); }
  std::vector<ProfileEnergy> Profiles(std::optional<double> fullMwh) const { return m_profiles.Result(fullMwh); }
  EstimateAccuracy Accuracy() const { return m_accuracy.Result(); }

 private:
  struct Replayed {
    history::EstimateInput input;
    std::string profile;
  };
  MomentWindows m_windows;
  history::EstimateLearner m_learner;
  std::vector<Replayed> m_replay;  // the moments of the last kReplaySeconds, at most one a second
  EstimateNow m_charge;
  std::vector<ChargePoint> m_recent;
  ProfileEnergyTally m_profiles;
  EstimateAccuracyTally m_accuracy;
};

// The mean health for each block of seven days, by time, since the map sorts its keys. Wear of 10
// % and 12 % in one block gives 90 and 88, so 89 % of the design.
std::vector<HealthWeek> Weeks(const std::vector<HealthDay>& days) {
  std::map<std::int64_t, std::pair<double, int>> sums;
  for (const HealthDay& day : days) {
    // Skipped before the map is touched, so a block exists only with a count of at least one and
    // the division below never meets zero.
    if (!day.wearPercent) continue;
    // The first day of the block is the day number rounded down to a multiple of seven: day 20000
    // falls in the block from 19999.
    auto& [sum, count] = sums[day.day - day.day % kDaysPerWeek];
    sum += kPercent - *day.wearPercent;
    ++count;
  }
  std::vector<HealthWeek> weeks;
  for (const auto& [first, sum] : sums) weeks.push_back({first, sum.first / sum.second});
  return weeks;
}

// The capacity of all batteries together. One without a known capacity adds nothing, and when none
// is known the result is unknown rather than zero.
std::optional<double> FullNow(const std::vector<BatteryRow>& batteries) {
  double full = 0;
  for (const BatteryRow& row : batteries) full += row.fullMwh ? static_cast<double>(*row.fullMwh) : 0.0;
  if (full <= 0) return std::nullopt;
  return full;
}

// The order matters in places: the weeks and the trend are made from the health days, and the
// profiles need the capacity from the battery rows. The applications and the charge limit keep
// their defaults here.
BatteryFigures Assemble(const Parts& parts, std::size_t inUse, MomentFigures& moments, std::int64_t now,
                        int criticalPercent) {
  BatteryFigures figures;
  figures.generated = now;
  figures.criticalPercent = criticalPercent;
  figures.batteries = Batteries(parts);
  figures.estimate = moments.Estimate();
  figures.sleeps = SleepSessions(parts.sleeps);
  figures.recent = moments.TakeRecent();
  figures.health = HealthDays(parts.daily, parts.batteries[inUse]);
  figures.healthWeeks = Weeks(figures.health);
  figures.trend = FitHealthTrend(figures.health);
  figures.profiles = moments.Profiles(FullNow(figures.batteries));
  figures.accuracy = moments.Accuracy();
  return figures;
}

}  // namespace

std::optional<BatteryFigures> FiguresOf(const history::HistoryReport& history, std::int64_t now, int criticalPercent) {
  Parts parts{history.batteries, {}, history.daily, history.sleeps, history.shown};
  std::map<history::BatteryIdentity, const history::Sample*> latest;
  // A later sample replaces an earlier one of the same battery, so the newest wins as long as the
  // samples are in order of time. The pointers lead into the history and are used only within this
  // call.
  for (const history::Sample& sample : history.samples) latest[sample.battery] = &sample;
  for (const history::BatteryIdentity& battery : parts.batteries) {
    const auto found = latest.find(battery);
    // A battery without a sample still gets an empty entry, which keeps the places in both lists
    // the same.
    parts.latest.push_back(found == latest.end() ? std::nullopt : std::optional<history::Sample>(*found->second));
  }
  const std::optional<std::size_t> inUse = InUse(parts.latest);
  if (!inUse) return std::nullopt;
  // minuteFrom keeps its lowest value, so every moment of the history counts towards the profiles
  // and the accuracy.
  MomentWindows windows;
  windows.now = now;
  windows.last = parts.latest[*inUse]->time;
  windows.criticalPercent = criticalPercent;
  MomentFigures moments(windows, parts.shown);
  for (const auto& [time, moment] : MomentsOf(history.samples)) moments.Add(time, moment);
  return Assemble(parts, *inUse, moments, now, criticalPercent);
}

std::string BatteryId(const history::BatteryIdentity& battery) {
  return battery.serial.empty() ? battery.model : battery.serial;
}

BatteryRow BatteryRowOf(const history::BatteryIdentity& battery, const history::Sample* latest) {
  BatteryRow row{BatteryId(battery), battery.model, battery.designMwh, std::nullopt,
                 std::nullopt,       std::nullopt,  std::nullopt};
  // A design capacity of zero or less means unknown; left in, it would be taken for a real
  // capacity when the wear is worked out.
  if (battery.designMwh <= 0) row.designMwh.reset();
  if (latest) {
    // What the battery last reported goes before the capacity in its identity, which serves only
    // when the sample has none.
    if (latest->designMwh) row.designMwh = latest->designMwh;
    row.fullMwh = latest->fullMwh;
    row.cycles = latest->cycles;
    if (latest->endThreshold) row.limitPercent = static_cast<int>(*latest->endThreshold);
  }
  row.wearPercent = WearPercent(row.fullMwh, row.designMwh);
  return row;
}

// Finds the latest time first, then all that share it: times of 100, 160, none and 160 give the
// places 1 and 3. Without a sample the list is empty.
std::vector<std::size_t> NewestMoment(const std::vector<std::optional<history::Sample>>& latest) {
  std::optional<std::int64_t> time;
  for (const std::optional<history::Sample>& sample : latest) {
    if (sample && (!time || sample->time > *time)) time = sample->time;
  }
  std::vector<std::size_t> newest;
  for (std::size_t i = 0; i < latest.size(); ++i) {
    // The time is set as soon as one sample exists, so it is read here only when it has a value.
    if (latest[i] && latest[i]->time == *time) newest.push_back(i);
  }
  return newest;
}

history::ReadOutcome OpenHistory(history::HistoryReader& reader, const std::filesystem::path& path,
                                 const history::ReadBounds& bounds, std::int64_t before, StoredBatteries& batteries) {
  if (const history::ReadOutcome opened = reader.Open(path, bounds); opened != history::ReadOutcome::Read)
    return opened;
  if (!reader.Batteries(kMostBatteries, batteries.stored)) return reader.Outcome();
  for (const history::StoredBattery& battery : batteries.stored) {
    // The entry is added before the read, which keeps latest in step with stored. After a failure
    // the lists may be filled in part, so the caller has to go by the outcome.
    if (!reader.Latest(battery, before, batteries.latest.emplace_back())) return reader.Outcome();
  }
  return history::ReadOutcome::Read;
}

std::int64_t MinuteSamplesFrom(std::int64_t now, int minuteDays) {
  return now - std::int64_t{minuteDays} * kSecondsPerDay;
}

std::int64_t HistoryReadEnd(std::int64_t now) { return now + kSecondsPerDay; }

std::int64_t LearnFrom(std::int64_t last) { return last - std::int64_t{history::kLearnDays} * kSecondsPerDay; }

LoadedFigures LoadFigures(const std::filesystem::path& path, std::int64_t now, int minuteDays,
                          const history::ReadBounds& bounds, int criticalPercent) {
  history::HistoryReader reader;
  const std::int64_t to = HistoryReadEnd(now);
  StoredBatteries batteries;
  LoadedFigures loaded{OpenHistory(reader, path, bounds, to, batteries), std::nullopt};
  if (loaded.outcome != history::ReadOutcome::Read) return loaded;
  // Asks the reader for its outcome at the moment of the failure and gives back no figures, so a
  // half-read history does not show as a report.
  const auto failed = [&] { return LoadedFigures{reader.Outcome(), std::nullopt}; };
  const std::vector<history::StoredBattery>& stored = batteries.stored;
  Parts parts;
  for (const history::StoredBattery& battery : stored) parts.batteries.push_back(battery.identity);
  parts.latest = std::move(batteries.latest);
  const std::optional<std::size_t> inUse = InUse(parts.latest);
  // A history without samples was still read well: the outcome says Read and the figures stay
  // empty.
  if (!inUse) return loaded;
  const MomentWindows windows{now, parts.latest[*inUse]->time, MinuteSamplesFrom(now, minuteDays), criticalPercent};
  // The windows the figures show, the longest first; the estimate learns
  // from the days before the latest sample.
  const std::int64_t shownFrom = std::min({windows.minuteFrom, now - kChartSeconds, windows.last - kReplaySeconds});
  // One pass over the samples serves the learning and the shown windows alike, so it begins at the
  // earlier of the two.
  const std::int64_t from = std::min(shownFrom, LearnFrom(windows.last));
  AppFigures applications;
  if (!ReadAppFigures(reader, now, applications)) return failed();
  // The reads stop at the first that fails, so the outcome given back is that one's. The daily
  // rows are for the battery in use alone, the sleeps for all batteries.
  if (!reader.Daily(stored[*inUse], to, kMostHealthDays, parts.daily) ||
      !reader.Sleeps(stored, to, kMostSleeps, kMostSleepEnergies, parts.sleeps) ||
      !reader.Shown(shownFrom, to, kMostShown, parts.shown))
    return failed();
  // Made only after the shown estimates are read, as the accuracy is measured against them.
  MomentFigures moments(windows, parts.shown);
  if (!reader.EachMoment(stored, from, to, [&](std::int64_t time, const Moment& moment) { moments.Add(time, moment); }))
    return failed();
  loaded.figures = Assemble(parts, *inUse, moments, now, criticalPercent);
  loaded.figures->applications = std::move(applications);
  return loaded;
}

}  // namespace report
