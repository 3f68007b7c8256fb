#pragma once
// Fixture histories for the report's figures, written by the real store
// and read back by the real loader, so that the figures are taken from
// what a gadget leaves on disk.

#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

 private:
  testsupport::TempDir m_dir;
  history::Store m_store;
};

}  // namespace reportfixture
