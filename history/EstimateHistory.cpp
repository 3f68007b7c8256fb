/*
 * Samples are summed per time into moments, and the learner compares each moment with the one
 * before it. A pair on battery adds energy and seconds to a bucket of profile and hour; a run of
 * charging moments becomes one row of a limit's curve once it ends at that limit. Result() turns
 * the rows into medians for ChargeCurveFor to look up, while TypicalDischargeW reads the buckets.
 * Moments must reach the learner in rising time, or they do not count as neighbours.
 */
#include "history/EstimateHistory.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace history {
namespace {

constexpr double kMilli = 1000.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kPercent = 100.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHourWhole = 3600;
// A drop of energy faster than this between two samples is a step of the
// battery's gauge, not use.
constexpr double kMostPlausibleW = 200.0;
// A whole per cent is believed from this many earlier charges on.
constexpr std::size_t kFewestCharges = 2;

// The remainder of a negative time is negative, so a day is added and the remainder taken again.
// With utc 1800 and an offset of -3600 the sum is -1800, which becomes 84600 and so hour 23.
int HourOf(std::int64_t utc, int utcOffsetSeconds) {
  const std::int64_t local = ((utc + utcOffsetSeconds) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  return static_cast<int>(local / kSecondsPerHourWhole);
}

bool Follows(const LearnMoment& a, const LearnMoment& b) {
  return b.time > a.time && b.time - a.time <= kLongestLearnGapSeconds && a.batteries == b.batteries && a.complete &&
         b.complete;
}

// The reference holds only until the next new profile, as push_back may move the entries.
ProfileUse& UseOf(std::vector<ProfileUse>& profiles, const std::string& profile) {
  for (ProfileUse& use : profiles) {
    if (use.profile == profile) return use;
  }
  profiles.push_back({profile, {}});
  return profiles.back();
}

// Takes a copy because it sorts. For 100, 200, 400 and 800 the result is (200 + 400) / 2 = 300.
std::optional<double> Median(std::vector<double> values) {
  if (values.size() < kFewestCharges) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

template <typename Rows>
std::optional<double> MedianAt(const Rows& rows, int percent) {
  // Charges without a value at this per cent are left out, so neighbouring points of a curve may
  // rest on different numbers of charges.
  std::vector<double> values;
  for (const auto& row : rows) {
    if (row[percent]) values.push_back(*row[percent]);
  }
  return Median(std::move(values));
}

std::optional<double> MeanW(const UseTotal& total) {
  if (total.seconds < kShortestTypicalSeconds) return std::nullopt;
  return total.wattHours / total.seconds * kSecondsPerHour;
}

void Sum(UseTotal& into, const UseTotal& more) {
  into.wattHours += more.wattHours;
  into.seconds += more.seconds;
}

}  // namespace

void LearnMoment::Add(const Sample& s) {
  ++batteries;
  mains = mains || s.mains;
  profile = s.profile;
  discharging = discharging && s.status == "Discharging";
  charging = charging || s.status == "Charging";
  resting = resting && (s.status == "Full" || s.status == "Not charging");
  // The sums lack this battery once this returns, so they can be compared only while complete is
  // true.
  if (!s.energyMwh || !s.fullMwh || *s.fullMwh <= 0) {
    complete = false;
    return;
  }
  const double full = static_cast<double>(*s.fullMwh) / kMilli;
  energyWh += static_cast<double>(*s.energyMwh) / kMilli;
  fullWh += full;
  const bool limited = s.endThreshold && *s.endThreshold > 0 && *s.endThreshold < 100;
  // A 50 Wh battery limited to 80 % and a 30 Wh one without a limit aim at 40 + 30 = 70 of 80 Wh,
  // which LimitPercent() rounds from 87.5 to 88.
  targetWh += limited ? full * static_cast<double>(*s.endThreshold) / kPercent : full;
  if (s.powerMw) powerW = powerW.value_or(0.0) + static_cast<double>(*s.powerMw) / kMilli;
}

double LearnMoment::Percent() const { return fullWh > 0 ? energyWh / fullWh * kPercent : 0.0; }

int LearnMoment::LimitPercent() const {
  return fullWh > 0 ? static_cast<int>(std::lround(targetWh / fullWh * kPercent)) : 100;
}

void EstimateLearner::Add(const LearnMoment& moment) {
  const bool follows = m_last && Follows(*m_last, moment);
  if (follows) LearnUse(*m_last, moment);
  LearnCharge(moment, follows);
  // Replaced last: LearnUse and LearnCharge both still need the moment before.
  m_last = moment;
}

// The energy used between two samples on battery counts for the profile
// and the hour of the first.
void EstimateLearner::LearnUse(const LearnMoment& a, const LearnMoment& b) {
  if (a.mains || b.mains || !a.discharging || !b.discharging) return;
  const double used = a.energyWh - b.energyWh;
  const double seconds = static_cast<double>(b.time - a.time);
  // Over 60 seconds, a drop of 4 Wh is 240 W and is skipped along with its seconds. Follows() has
  // made sure that seconds is above zero.
  if (used < 0 || used / seconds * kSecondsPerHour > kMostPlausibleW) return;
  UseTotal& total = UseOf(m_profiles, a.profile).byHour[HourOf(a.time, m_utcOffset)];
  total.wattHours += used;
  total.seconds += seconds;
}

// A charge on mains counts once it ends where charging stops at the limit
// (or full); one broken off (unplugged, a gap) tells nothing of the end.
void EstimateLearner::LearnCharge(const LearnMoment& m, bool follows) {
  // The moment that breaks a run may itself begin a new one below.
  if (!follows || !m.mains || !m.complete) {
    m_run.reset();
    m_lastPercent.reset();
  }
  if (!m.mains || !m.complete) return;
  if (m.charging) {
    if (!m_run) m_run = ChargeRun{m.LimitPercent(), {}, {}};
    // The first moment of a run only sets the starting point, since nobody saw when its own per
    // cent was reached.
    if (m_lastPercent) {
      // From 41.7 to 43.2 this marks 42 and 43, both with the time of this moment. If the charge
      // fell, from lies above to and nothing is marked.
      const int from = std::max(static_cast<int>(std::floor(*m_lastPercent)) + 1, 0);
      const int to = std::min(static_cast<int>(std::floor(m.Percent())), kWholePercents - 1);
      for (int p = from; p <= to; ++p) {
        // The first time counts, should the charge dip and pass the same per cent again.
        if (m_run->reached[p]) continue;
        m_run->reached[p] = m.time;
        if (m.powerW && *m.powerW > 0) m_run->powerW[p] = m.powerW;
      }
    }
    m_lastPercent = m.Percent();
    return;
  }
  // Charging stopped somewhere between the two samples.
  if (m_run && m_last && m.resting && m.Percent() >= m.LimitPercent() - kLimitReachedSlackPercent)
    EndRun((m_last->time + m.time) / 2);
  m_run.reset();
  m_lastPercent.reset();
}

void EstimateLearner::EndRun(std::int64_t end) {
  auto found = std::find_if(m_curves.begin(), m_curves.end(),
                            [&](const auto& curve) { return curve.first == m_run->limitPercent; });
  // The iterator is taken anew from insert, because growing the vector may move the curves.
  if (found == m_curves.end()) found = m_curves.insert(m_curves.end(), {m_run->limitPercent, {}});
  CurveValues& values = found->second;
  // Counts on past kMostLearnedCharges, so it can exceed the number of rows the medians are made
  // from.
  ++values.charges;
  std::array<std::optional<double>, kWholePercents> seconds{};
  for (int p = 0; p < kWholePercents; ++p) {
    if (m_run->reached[p]) seconds[p] = static_cast<double>(end - *m_run->reached[p]);
  }
  values.seconds.push_back(seconds);
  values.power.push_back(m_run->powerW);
  // Both lists lose their oldest row together, so that one index stays one charge in each.
  if (values.seconds.size() > kMostLearnedCharges) {
    values.seconds.erase(values.seconds.begin());
    values.power.erase(values.power.begin());
  }
}

EstimateHistory EstimateLearner::Result() const {
  EstimateHistory history;
  history.profiles = m_profiles;
  for (const auto& [limit, values] : m_curves) {
    ChargeCurve curve;
    curve.limitPercent = limit;
    curve.charges = values.charges;
    for (int p = 0; p < kWholePercents; ++p) {
      curve.secondsToEnd[p] = MedianAt(values.seconds, p);
      curve.powerW[p] = MedianAt(values.power, p);
    }
    history.charges.push_back(curve);
  }
  return history;
}

EstimateHistory LearnEstimateHistory(const std::vector<Sample>& samples, int utcOffsetSeconds, std::int64_t from) {
  // The samples come battery by battery; the map brings them together by time and hands them on in
  // rising order.
  std::map<std::int64_t, LearnMoment> moments;
  for (const Sample& s : samples) {
    if (s.time < from) continue;
    LearnMoment& m = moments[s.time];
    m.time = s.time;
    m.Add(s);
  }
  EstimateLearner learner(utcOffsetSeconds);
  for (const auto& [time, moment] : moments) learner.Add(moment);
  return learner.Result();
}

std::optional<double> TypicalDischargeW(const EstimateHistory& history, const std::string& profile, int hour) {
  UseTotal around, ofProfile, all;
  for (const ProfileUse& use : history.profiles) {
    for (int h = 0; h < kHoursPerDay; ++h) {
      Sum(all, use.byHour[h]);
      if (use.profile != profile) continue;
      Sum(ofProfile, use.byHour[h]);
      const int apart = std::abs(h - hour);
      // The distance goes round midnight: hours 23 and 0 are 23 apart one way and 24 - 23 = 1 the
      // other, so they are neighbours.
      if (std::min(apart, kHoursPerDay - apart) <= 1) Sum(around, use.byHour[h]);
    }
  }
  if (const std::optional<double> w = MeanW(around)) return w;
  if (const std::optional<double> w = MeanW(ofProfile)) return w;
  return MeanW(all);
}

const ChargeCurve* ChargeCurveFor(const EstimateHistory& history, int limitPercent) {
  for (const ChargeCurve& curve : history.charges) {
    // Only the very same limit matches. The pointer leads into history and lasts no longer than
    // its list of charges stays as it is.
    if (curve.limitPercent == limitPercent) return &curve;
  }
  return nullptr;
}

}  // namespace history
