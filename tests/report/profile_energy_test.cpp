// Energy per power profile, from fixture histories.

#include "ReportFixture.h"
#include "report/ProfileEnergy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace reportfixture;

// Minutes of one profile at one power, one sample a minute.
void Minutes(std::vector<history::Record>& records, std::int64_t& t, int minutes, const char* profile,
             std::int64_t powerMw) {
  for (int m = 0; m < minutes; ++m, t += 60) records.push_back(Discharge(t, 30000, powerMw, profile));
}

struct ProfileRow {
  std::string profile;
  double hours;
  double energyMwh;
  std::optional<double> meanMw;
  std::optional<double> runtimeH;
};

void ExpectRows(const std::vector<report::ProfileEnergy>& got, const std::vector<ProfileRow>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].profile);
    EXPECT_EQ(got[i].profile, want[i].profile);
    EXPECT_NEAR(got[i].hoursOnBattery, want[i].hours, 1e-9);
    EXPECT_NEAR(got[i].energyMwh, want[i].energyMwh, 1e-6);
    ASSERT_EQ(got[i].meanMw.has_value(), want[i].meanMw.has_value());
    if (want[i].meanMw) {
      EXPECT_NEAR(*got[i].meanMw, *want[i].meanMw, 1e-6);
    }
    ASSERT_EQ(got[i].runtimeFullHours.has_value(), want[i].runtimeH.has_value());
    if (want[i].runtimeH) {
      EXPECT_NEAR(*got[i].runtimeFullHours, *want[i].runtimeH, 1e-6);
    }
  }
}

TEST(ProfileEnergy, MeanPowerHoursAndRuntimeWithTheFirstTwoMinutesLeftOut) {
  Fixture fixture;
  std::vector<history::Record> records;
  std::int64_t t = kT0;
  // 60 minutes of balanced at 8 W; then power-saver, whose first two
  // minutes still draw balanced's 12 W, then 5 W for 58 minutes; then 20
  // minutes of performance, too little for figures; the last sample of a
  // run counts for nothing, having no next one.
  Minutes(records, t, 60, "balanced", 8000);
  Minutes(records, t, 2, "power-saver", 12000);
  Minutes(records, t, 58, "power-saver", 5000);
  Minutes(records, t, 21, "performance", 20000);
  fixture.Write(records);
  const auto history = fixture.Load(kT0, t);
  const std::vector<ProfileRow> rows = {
      {"power-saver", 58.0 / 60, 58.0 / 60 * 5000, 5000.0, 10.0},
      {"balanced", 1.0, 8000, 8000.0, 50000.0 / 8000.0},
      // Under half an hour: no mean, but the energy all the same.
      {"performance", 18.0 / 60, 18.0 / 60 * 20000, std::nullopt, std::nullopt},
  };
  ExpectRows(report::EnergyPerProfile(history.samples, 50000.0), rows);
  report::ProfileEnergyTally tally;
  fixture.Stream(kT0, t, tally);
  ExpectRows(tally.Result(50000.0), rows);
}

TEST(ProfileEnergy, MainsChargingAndGapsCountForNothing) {
  Fixture fixture;
  std::vector<history::Record> records;
  std::int64_t t = kT0;
  Minutes(records, t, 40, "balanced", 6000);
  // On mains an hour: the samples there count for nothing.
  for (int m = 0; m < 60; ++m, t += 60) records.push_back(Charge(t, 30000));
  Minutes(records, t, 40, "balanced", 6000);
  // Asleep four hours, then 40 minutes more.
  t += 4 * 3600;
  Minutes(records, t, 40, "balanced", 9000);
  fixture.Write(records);
  const auto history = fixture.Load(kT0, t);
  // 40 + 39 + 39 minutes on battery: the minute before the sleep has no
  // next sample within reach, nor has the last.
  const double minutes = 40 + 39 + 39;
  const double energy = (79 * 6000.0 + 39 * 9000.0) / 60;
  const std::vector<ProfileRow> rows = {{"balanced", minutes / 60, energy, energy * 60 / minutes, std::nullopt}};
  ExpectRows(report::EnergyPerProfile(history.samples, std::nullopt), rows);
  report::ProfileEnergyTally tally;
  fixture.Stream(kT0, t, tally);
  ExpectRows(tally.Result(std::nullopt), rows);
}

TEST(ProfileEnergy, NoSamplesNoProfilesAndTheProfilesInTheirOrder) {
  EXPECT_TRUE(report::EnergyPerProfile({}, 50000.0).empty());
}

}  // namespace
