// The sleeps in the history file: each start and end written once, kept as
// long as the events, and a file of the layout before them still read.

#include "history/HistoryReport.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr std::int64_t kT0 = 1798761600;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Both helpers below record this one battery, so a row read back can be compared with it whole, as
// the first test does.
const history::BatteryIdentity kBattery{"45N1001", "12345", 57020};

// Energies are in mWh against a fixed full charge of 50000. The first false says the machine was
// on battery when it went to sleep, and `requested` that the gadget itself asked for the sleep.
history::SleepStart StartAt(std::int64_t t, std::int64_t energy, bool requested = false) {
  return {t, false, requested, {{kBattery, energy, 50000}}};
}
// An end has no key of its own: `start` must equal the time of a stored start, or the end belongs
// to no sleep.
history::SleepEnd EndAt(std::int64_t t, std::int64_t start, std::int64_t energy) {
  return {t, start, false, {{kBattery, energy, 50000}}};
}

class SleepStore : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready); }
  // The window runs from 0 to 1000 days past kT0, wide enough that a sleep missing here is missing
  // from the file, not just out of range. ASSERT_TRUE can't be used in a function that returns a
  // value, so a failed load is recorded and gives an empty list.
  std::vector<history::SleepRow> Sleeps() {
    const auto report = history::LoadHistoryReport(path, 0, kT0 + 1000 * kDay);
    EXPECT_TRUE(report);
    return report ? report->sleeps : std::vector<history::SleepRow>{};
  }

  // The order matters: path is built from dir and store from path, and in reverse the store is
  // destroyed before the directory.
  testsupport::TempDir dir;
  std::filesystem::path path = dir / history::kHistoryFileName;
  history::Store store{path};
};

TEST_F(SleepStore, EachSleepStartsAndEndsOnce) {
  const std::int64_t start = kT0 + kHour;
  ASSERT_EQ(store.Write({StartAt(start, 40000, true)}), history::WriteOutcome::Written);
  // Energy and request flag differ from the first write, so an overwrite would show below as 1
  // instead of 40000 and as a sleep not requested.
  ASSERT_EQ(store.Write({StartAt(start, 1, false)}), history::WriteOutcome::Written);  // the same second again
  ASSERT_EQ(store.Write({EndAt(start + 6 * kHour, start, 39000)}), history::WriteOutcome::Written);
  // A wake told twice, and an end naming no stored start.
  ASSERT_EQ(store.Write({EndAt(start + 7 * kHour, start, 1), EndAt(start + kHour, start - 5, 1)}),
            history::WriteOutcome::Written);
  const std::vector<history::SleepRow> sleeps = Sleeps();
  ASSERT_EQ(sleeps.size(), 1u);
  const history::SleepRow& s = sleeps[0];
  EXPECT_EQ(s.start, start);
  // The first wake stands: the second, an hour later with an energy of 1, changes neither the time
  // nor the 39000.
  EXPECT_EQ(s.end, start + 6 * kHour);
  EXPECT_TRUE(s.requestedByGadget);
  EXPECT_FALSE(s.mainsBefore);
  EXPECT_EQ(s.mainsAfter, false);
  ASSERT_EQ(s.before.size(), 1u);
  ASSERT_EQ(s.after.size(), 1u);
  EXPECT_EQ(s.before[0].battery, kBattery);
  EXPECT_EQ(s.before[0].energyMwh, 40000);
  EXPECT_EQ(s.after[0].energyMwh, 39000);
  EXPECT_EQ(s.after[0].fullMwh, 50000);
}

TEST_F(SleepStore, AnOpenSleepStaysWithoutEnd) {
  ASSERT_EQ(store.Write({StartAt(kT0, 40000)}), history::WriteOutcome::Written);
  const std::vector<history::SleepRow> sleeps = Sleeps();
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_FALSE(sleeps[0].end);
  EXPECT_FALSE(sleeps[0].mainsAfter);
  EXPECT_TRUE(sleeps[0].after.empty());
}

TEST_F(SleepStore, KeptAsLongAsTheEvents) {
  const history::Retention retention;
  // The old sleep is thus hourDays + 10 days old when pruned, past the retention, while the recent
  // one is 5 days old.
  const std::int64_t now = kT0 + (retention.hourDays + 10) * kDay;
  const std::int64_t old = kT0, recent = now - 5 * kDay;
  ASSERT_EQ(store.Write({StartAt(old, 40000), EndAt(old + kHour, old, 39900), StartAt(recent, 30000)}),
            history::WriteOutcome::Written);
  ASSERT_EQ(store.Prune(now, retention), history::WriteOutcome::Written);
  const std::vector<history::SleepRow> sleeps = Sleeps();
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0].start, recent);
  store.Close();
  history::sqlite::Database db;
  ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
  // The remaining sleep has one battery at its start and no end, hence one row. Readings left
  // behind by the pruned sleep would raise the count.
  EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM sleep_energy"), 1);
}

// A gadget of the release before the sleeps may still hold the file: its
// report reads it, and this release brings it up to date.
TEST_F(SleepStore, AFileWithoutSleepsIsReadAndBroughtUpToDate) {
  ASSERT_EQ(store.Write({history::Event{kT0, history::events::kStart, "", std::nullopt}}),
            history::WriteOutcome::Written);
  store.Close();
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
    // SetUp made the file in the current layout, so it is taken back by hand to layout 2. The
    // version must go down too, or the file would pass for a current one.
    ASSERT_EQ(db.Exec("DROP TABLE sleep; DROP TABLE sleep_energy; DROP TABLE app_energy; DROP TABLE quiet_minute;"
                      " ALTER TABLE shown_estimate DROP COLUMN target_percent; PRAGMA user_version=2;"),
              SQLITE_OK);
  }
  // Loaded before the store opens the file again, so this tests the reader on the old layout, not
  // the upgrade.
  const auto older = history::LoadHistoryReport(path, 0, kT0 + kDay);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->events.size(), 1u);
  EXPECT_TRUE(older->sleeps.empty());

  ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
  // This write needs the sleep tables dropped above, so the row read back proves they were made
  // again.
  ASSERT_EQ(store.Write({StartAt(kT0 + kHour, 40000)}), history::WriteOutcome::Written);
  EXPECT_EQ(Sleeps().size(), 1u);
  store.Close();
  history::sqlite::Database db;
  ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
  EXPECT_EQ(db.QueryInt("PRAGMA user_version"), history::kSchemaVersion);
}

}  // namespace
