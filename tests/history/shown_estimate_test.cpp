// The times to empty kept at each 10 % step: when, and in the file.

#include "history/EstimateSteps.h"
#include "history/HistoryReport.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

namespace {

// Exercises two halves of the kept estimates: a pure function that turns two successive
// percentages into the multiple of ten fallen through, and the way of an estimate through a Store
// into the file and back out by LoadHistoryReport. The second test takes one file through three
// stages: written by a Store, cut back to an older layout with raw SQL, then opened by a Store
// again. The Stores and the altering connection each live in a block of their own, so each is
// destroyed before the next stage uses the file.
constexpr std::int64_t kT0 = 1798761600;

TEST(EstimateSteps, TheMultipleOfTenFallenThrough) {
  struct Case {
    std::optional<double> last;
    double now;
    std::optional<int> step;
  };
  const Case cases[] = {
      {std::nullopt, 49.0, std::nullopt},  // the first reading is no fall
      {50.2, 49.9, 50},
      {50.0, 49.9, 50},
      {49.9, 49.5, std::nullopt},
      {49.0, 50.5, std::nullopt},  // rising
      {40.5, 39.0, 40},
      {41.0, 28.0, 30},  // fell through two at once: the lowest
      {10.2, 9.8, 10},
      {0.5, 0.0, std::nullopt},
      // Exactly 90 % of 31 Wh worked out in floating point: 89.99999999999999,
      // still on 90, not through it.
      {90.5, 27.9 / 31.0 * 100.0, std::nullopt},
      {27.9 / 31.0 * 100.0, 89.9, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(history::EstimateStepReached(c.last, c.now), c.step);
  }
}

TEST(ShownEstimates, KeptAndReadBackAndAnOlderFileGainsTheirTable) {
  testsupport::TempDir dir;
  const auto path = dir / history::kHistoryFileName;
  {
    history::Store store(path);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    history::Event start{kT0, history::events::kStart, "", std::nullopt};
    ASSERT_EQ(store.Write({start}), history::WriteOutcome::Written);
  }
  // The file as the release before the figures left it.
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
    ASSERT_EQ(db.Exec("DROP TABLE shown_estimate; DROP TABLE sleep; DROP TABLE sleep_energy; DROP TABLE app_energy;"
                      " DROP TABLE quiet_minute; PRAGMA user_version=1;"),
              SQLITE_OK);
  }
  // Its report reads it still, without figures.
  const auto older = history::LoadHistoryReport(path, kT0, kT0 + 3600);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->events.size(), 1u);
  EXPECT_TRUE(older->shown.empty());
  {
    history::Store store(path);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    ASSERT_EQ(store.Write({history::ShownEstimate{kT0 + 60, 50, 18000}, history::ShownEstimate{kT0 + 120, 40, 14000}}),
              history::WriteOutcome::Written);
  }
  history::sqlite::Database reader;
  ASSERT_EQ(reader.Open(path.string(), history::sqlite::Database::Mode::ReadOnly), SQLITE_OK);
  EXPECT_EQ(reader.QueryInt("PRAGMA user_version"), history::kSchemaVersion);
  reader.Close();
  const auto report = history::LoadHistoryReport(path, kT0, kT0 + 3600);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->events.size(), 1u);
  ASSERT_EQ(report->shown.size(), 2u);
  EXPECT_EQ(report->shown[0].time, kT0 + 60);
  EXPECT_EQ(report->shown[0].percent, 50);
  EXPECT_EQ(report->shown[0].seconds, 18000);
  EXPECT_EQ(report->shown[1].percent, 40);
}

// The figures of the layout before their target ran to empty: read so
// beside an older gadget, and kept so once this one brings the file up to
// date, beside its own figures that run to the critical level.
TEST(ShownEstimates, TheirTargetIsKeptAndAnOlderFilesFiguresRanToEmpty) {
  testsupport::TempDir dir;
  const auto path = dir / history::kHistoryFileName;
  {
    history::Store store(path);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    ASSERT_EQ(store.Write({history::ShownEstimate{kT0 + 60, 50, 18000, 5}}), history::WriteOutcome::Written);
  }
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(path.string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
    ASSERT_EQ(db.Exec("DELETE FROM shown_estimate; ALTER TABLE shown_estimate DROP COLUMN target_percent;"
                      " INSERT INTO shown_estimate(t, percent, seconds) VALUES(1798761660, 50, 18000);"
                      " DROP TABLE app_energy; DROP TABLE quiet_minute; PRAGMA user_version=3;"),
              SQLITE_OK);
  }
  const auto older = history::LoadHistoryReport(path, kT0, kT0 + 3600);
  ASSERT_TRUE(older);
  ASSERT_EQ(older->shown.size(), 1u);
  EXPECT_EQ(older->shown[0].targetPercent, 0);
  {
    history::Store store(path);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    ASSERT_EQ(store.Write({history::ShownEstimate{kT0 + 120, 40, 14000, 5}}), history::WriteOutcome::Written);
  }
  const auto report = history::LoadHistoryReport(path, kT0, kT0 + 3600);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->shown.size(), 2u);
  EXPECT_EQ(report->shown[0].targetPercent, 0);
  EXPECT_EQ(report->shown[1].targetPercent, 5);
}

}  // namespace
