#pragma once
// Fixture histories for the report's figures, written by the real store
// and read back by the real loader, so that the figures are taken from
// what a gadget leaves on disk.

#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "report/Moments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace reportfixture {

inline constexpr std::int64_t kDay = 86400;
inline constexpr std::int64_t kT0 = 1798761600;  // 2027-01-01 00:00 UTC
inline constexpr std::int64_t kDesignMwh = 57020;

inline history::BatteryIdentity Bat() { return {"45N1001", "12345", kDesignMwh}; }

inline history::Sample Discharge(std::int64_t t, std::int64_t energyMwh, std::int64_t powerMw, const char* profile,
                                 std::int64_t fullMwh = 50000) {
  history::Sample s;
  s.battery = Bat();
  s.time = t;
  s.energyMwh = energyMwh;
  s.fullMwh = fullMwh;
  s.designMwh = kDesignMwh;
  s.powerMw = -powerMw;
  s.status = "Discharging";
  s.profile = profile;
  s.cycles = 100;
  return s;
}

inline history::Sample Charge(std::int64_t t, std::int64_t energyMwh, const char* profile = "balanced") {
  history::Sample s = Discharge(t, energyMwh, 0, profile);
  s.powerMw = 20000;
  s.status = "Charging";
  s.mains = true;
  return s;
}

class Fixture {
 public:
  Fixture() : m_store(Path()) { EXPECT_EQ(m_store.Open(kT0), history::OpenOutcome::Ready); }
  std::filesystem::path Path() const { return m_dir / history::kHistoryFileName; }
  void Write(const std::vector<history::Record>& records) {
    EXPECT_EQ(m_store.Write(records), history::WriteOutcome::Written);
  }
  void Prune(std::int64_t now) { EXPECT_EQ(m_store.Prune(now, {}), history::WriteOutcome::Written); }
  history::HistoryReport Load(std::int64_t from, std::int64_t to) const {
    const auto report = history::LoadHistoryReport(Path(), from, to);
    EXPECT_TRUE(report.has_value());
    return report.value_or(history::HistoryReport{});
  }
  // The rows as the report's reader hands them over: the shown estimates,
  // read first, then every moment given to the tally as it is read (the
  // number of them returned).
  std::vector<history::ShownEstimate> Shown(std::int64_t from, std::int64_t to) const {
    history::HistoryReader reader;
    EXPECT_EQ(reader.Open(Path()), history::ReadOutcome::Read);
    std::vector<history::ShownEstimate> shown;
    EXPECT_TRUE(reader.Shown(from, to, kAll, shown));
    return shown;
  }
  template <class Tally>
  std::size_t Stream(std::int64_t from, std::int64_t to, Tally& tally) const {
    history::HistoryReader reader;
    EXPECT_EQ(reader.Open(Path()), history::ReadOutcome::Read);
    std::vector<history::StoredBattery> batteries;
    EXPECT_TRUE(reader.Batteries(kAll, batteries));
    std::size_t moments = 0;
    EXPECT_TRUE(reader.EachMoment(batteries, from, to, [&](std::int64_t time, const report::Moment& moment) {
      tally.Add(time, moment);
      ++moments;
    }));
    return moments;
  }

 private:
  static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  testsupport::TempDir m_dir;
  history::Store m_store;
};

}  // namespace reportfixture

namespace reportfixture {

// A history such as a notebook leaves: 120 days of one sample a day with
// the full energy slowly falling, then three days of minute samples that
// discharge from 90 % to 15 % under balanced and power-saver, charge back
// on mains, and discharge again until now, with the figures shown on the
// way down; before them a night's sleep of 6 h on battery and a sleep on
// mains.
inline std::int64_t RichHistory(Fixture& fixture) {
  constexpr int kDays = 120;
  std::vector<history::Record> records;
  for (int d = 0; d < kDays; ++d) {
    history::Sample s = Charge(kT0 + d * kDay + 12 * 3600, 40000);
    s.fullMwh = 50000 - 5 * d;
    s.cycles = 100 + d / 3;
    records.push_back(s);
  }
  fixture.Write(records);
  fixture.Prune(kT0 + kDays * kDay);
  records.clear();
  std::int64_t t = kT0 + kDays * kDay;
  const std::int64_t full = 50000 - 5 * (kDays - 1);
  const std::int64_t night = t - 12 * 3600, evening = t - 3 * 3600;
  records.push_back(history::SleepStart{night, false, true, {{Bat(), 40000, full}}});
  records.push_back(history::SleepEnd{night + 6 * 3600, night, false, {{Bat(), 39000, full}}});
  records.push_back(history::SleepStart{evening, true, false, {{Bat(), 39000, full}}});
  records.push_back(history::SleepEnd{evening + 2 * 3600, evening, true, {{Bat(), 45000, full}}});
  for (int cycle = 0; cycle < 3; ++cycle) {
    // Down from 90 % to 15 % at 60 mWh a minute (3.6 W).
    const std::int64_t top = full * 9 / 10, bottom = full * 15 / 100;
    int minute = 0;
    for (std::int64_t e = top; e >= bottom; e -= 60, t += 60, ++minute) {
      const char* profile = minute < 300 ? "balanced" : "power-saver";
      records.push_back(Discharge(t, e, minute < 300 ? 3600 : 3000, profile, full));
      const double percent = static_cast<double>(e) / full * 100;
      const double before = static_cast<double>(e + 60) / full * 100;
      if (minute > 0 && static_cast<int>(percent / 10) < static_cast<int>(before / 10))
        records.push_back(history::ShownEstimate{t, static_cast<int>(before / 10) * 10, e * 3600 / 3300});
    }
    // Back up on mains at 300 mWh a minute.
    for (std::int64_t e = bottom; e <= top; e += 300, t += 60) {
      history::Sample s = Charge(t, e);
      s.fullMwh = full;
      records.push_back(s);
    }
  }
  // Discharging now.
  for (int m = 0; m < 20; ++m, t += 60) records.push_back(Discharge(t, 40000 - 60 * m, 3600, "balanced", full));
  fixture.Write(records);
  return t - 60;
}

}  // namespace reportfixture

namespace reportfixture {

// Ninety days of a notebook used as people use one: asleep on battery from
// midnight to seven (now and then on mains), the morning on battery under
// balanced (every third day down to about 10 %), lunch on mains charging to
// the limit (75 % for the first forty days, 80 % after) with a taper before
// it, the afternoon under power-saver (performance every fifth day), the
// evening on mains held at the limit. The last twelve days have a sample a
// minute and the times to empty shown at each 10 % step (running a little
// long, mostly); the days before, the sample of each hour that the pruning keeps.
// Times are local at the offset given. Returns the last sample's time.
inline std::int64_t NinetyDays(Fixture& fixture, std::int64_t localOffset = 0) {
  constexpr int kDays = 90, kMinuteDays = 12;
  constexpr std::int64_t kMinute = 60;
  const std::int64_t first = kT0 - localOffset;
  std::vector<history::Record> records;
  std::uint32_t noise = 12345;
  const auto wobble = [&noise](double size) {
    noise = noise * 1103515245u + 12345u;
    return (static_cast<double>((noise >> 16) % 1000) / 1000.0 - 0.5) * 2 * size;
  };
  double wh = 38.0;
  std::int64_t t = first;
  for (int d = 0; d < kDays; ++d) {
    const std::int64_t day = first + d * kDay;
    const bool minutes = d >= kDays - kMinuteDays;
    const double full = (50000.0 - 8.0 * d) / 1000.0;
    const int limit = d < 40 ? 75 : 80;
    const auto sample = [&](std::int64_t at, double w, const char* status, bool mains, const char* profile) {
      if (!minutes && (at - first) % 3600 != 0) return;
      history::Sample s =
          Discharge(at, std::llround(wh * 1000), std::llround(w * 1000), profile, std::llround(full * 1000));
      s.powerMw = std::string(status) == "Discharging" ? -std::llround(w * 1000) : std::llround(w * 1000);
      s.status = status;
      s.mains = mains;
      s.cycles = 100 + d / 2;
      s.endThreshold = limit;
      records.push_back(s);
    };
    // Asleep from midnight to seven.
    const bool nightOnMains = d % 7 == 6;
    const double before = wh;
    const double drain = 0.15 + 0.1 * ((d * 37) % 10) / 10.0;
    if (!nightOnMains) wh -= drain * 7;
    records.push_back(history::SleepStart{
        day, nightOnMains, d % 2 == 0, {{Bat(), std::llround(before * 1000), std::llround(full * 1000)}}});
    if (d != kDays - 1)
      records.push_back(history::SleepEnd{
          day + 7 * 3600, day, nightOnMains, {{Bat(), std::llround(wh * 1000), std::llround(full * 1000)}}});
    // A day on battery and on mains, a minute at a time.
    const bool deep = d % 3 == 0;
    const double bias = 0.04 + wobble(0.08);
    double lastPercent = wh / full * 100;
    for (int m = 7 * 60; m < 24 * 60; ++m) {
      t = day + m * kMinute;
      const bool morning = m < (deep ? 11 * 60 + 30 : 11 * 60);
      const bool afternoon = m >= 14 * 60 && m < 18 * 60;
      if (morning || afternoon) {
        const char* profile = morning ? "balanced" : (d % 5 == 0 ? "performance" : "power-saver");
        const double mean = morning ? (deep ? 7.5 : 6.5) : (d % 5 == 0 ? 9.0 : 4.5);
        const double w = mean + wobble(1.5);
        sample(t, w, "Discharging", false, profile);
        wh -= w / 60;
        const double percent = wh / full * 100;
        if (minutes && std::floor(percent / 10) < std::floor(lastPercent / 10)) {
          // The time left to 5 % at the mean, shown a little long.
          const double seconds = (wh - full * 0.05) / mean * 3600 * (1 + bias);
          records.push_back(
              history::ShownEstimate{t, static_cast<int>(std::floor(lastPercent / 10)) * 10, std::llround(seconds), 5});
        }
        lastPercent = percent;
        continue;
      }
      const double target = full * limit / 100;
      if (wh >= target - 1e-9) {
        sample(t, 0, "Not charging", true, "balanced");
      } else {
        const double w = wh < target - full * 0.06 ? 30.0 : 30.0 * std::max(0.2, (target - wh) / (full * 0.06));
        sample(t, w, "Charging", true, "balanced");
        wh = std::min(target, wh + w / 60);
      }
      lastPercent = wh / full * 100;
    }
    fixture.Write(records);
    records.clear();
  }
  fixture.Prune(t);
  return t;
}

}  // namespace reportfixture
