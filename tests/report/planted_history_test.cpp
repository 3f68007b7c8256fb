// A history file someone else has had a hand in: objects planted in its
// schema, rows far beyond what a gadget writes, a folder that cannot be
// written, a link where the page goes. Neither the report, the metrics nor
// the writer runs anything of the file's, and the report and the metrics
// stay within their bounds.

#include "ReportFixture.h"
#include "history/HistorySchema.h"
#include "history/Sqlite.h"
#include "report/BatteryFigures.h"
#include "report/Metrics.h"
#include "report/ReportWriter.h"
#include "report/TextfileExport.h"
#include "support/MountNamespace.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using namespace reportfixture;

// A day of minute samples up to now, a sleep and the daily rows, written
// by the real store and closed.
std::int64_t WriteHistory(const std::filesystem::path& db) {
  history::Store store(db);
  EXPECT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
  const std::int64_t now = kT0 + 2 * kDay;
  std::vector<history::Record> records;
  for (std::int64_t m = 24 * 60; m >= 0; --m) records.push_back(Discharge(now - 60 * m, 40000, 8000, "balanced"));
  records.push_back(history::SleepStart{now - 3 * 3600, false, true, {{Bat(), 41000, 50000}}});
  records.push_back(history::SleepEnd{now - 2 * 3600, now - 3 * 3600, false, {{Bat(), 40900, 50000}}});
  EXPECT_EQ(store.Write(records), history::WriteOutcome::Written);
  EXPECT_EQ(store.Prune(now, {}), history::WriteOutcome::Written);
  return now;
}

int Plant(const std::filesystem::path& db, const char* sql) {
  history::sqlite::Database editor;
  const int opened = editor.Open(db.string(), history::sqlite::Database::Mode::ReadWriteCreate);
  return opened == SQLITE_OK ? editor.Exec(sql) : opened;
}

std::int64_t Count(const std::filesystem::path& db, const char* sql) {
  history::sqlite::Database reader;
  if (reader.Open(db.string(), history::sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return -1;
  return reader.QueryInt(sql).value_or(-1);
}

struct Planted {
  const char* name;
  const char* sql;
};

const Planted kPlanted[] = {
    {"a trigger that empties the sleeps and days at every event",
     "CREATE TRIGGER wipe AFTER INSERT ON event BEGIN DELETE FROM sleep; DELETE FROM daily; END;"},
    {"a view in place of the batteries",
     "DROP TABLE battery; CREATE VIEW battery(id, model, serial, design_mwh, first_seen)"
     " AS SELECT 1, 'planted', 'planted', 1, 0;"},
    {"a view in place of the samples that counts without end",
     "DROP TABLE sample; CREATE VIEW sample(battery, t, energy_mwh, full_mwh, design_mwh, power_mw, status, mains,"
     " profile, cycles, end_threshold) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
     " SELECT 1, i, 1, 1, 1, 1, 'Discharging', 0, 'balanced', 1, NULL FROM n;"},
    {"an index of someone else's", "CREATE INDEX mine ON sample(energy_mwh);"},
    {"a table of someone else's", "CREATE TABLE notes(x);"},
    {"one of ours changed", "DROP TABLE shown_estimate; CREATE TABLE shown_estimate(t, percent, seconds);"},
};

// A history of WriteHistory with what was planted in it, and its bytes
// then.
struct PlantedFile {
  explicit PlantedFile(const Planted& planted) : now(WriteHistory(db)) {
    EXPECT_EQ(Plant(db, planted.sql), SQLITE_OK);
    before = testsupport::ReadFile(db);
  }
  testsupport::TempDir dir;
  const std::filesystem::path db = dir / history::kHistoryFileName;
  const std::int64_t now;
  std::string before;
};

// The report reads none of it and says why, nor do the metrics, and the
// gadget's textfile is not written from it; the file stays as it was.
TEST(PlantedHistory, TheReportAndTheMetricsRefuseAFileWithObjectsNotItsOwn) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.name);
    const PlantedFile file(planted);
    const auto& [dir, db, now, before] = file;
    std::string json;
    EXPECT_EQ(report::JsonReport(db, now, json), report::ReportOutcome::Foreign);
    EXPECT_EQ(json, "");
    EXPECT_EQ(report::WriteHtmlReport(db, dir / "battery-report.html", now), report::ReportOutcome::Foreign);
    EXPECT_FALSE(std::filesystem::exists(dir / "battery-report.html"));
    const report::LoadedMetrics metrics = report::LoadMetricFigures(db, now);
    EXPECT_EQ(metrics.outcome, history::ReadOutcome::Foreign);
    EXPECT_FALSE(metrics.figures);
    EXPECT_EQ(report::WriteTextfile(dir.Path(), db, now), report::TextfileOutcome::NoHistory);
    EXPECT_FALSE(std::filesystem::exists(dir / report::kTextfileName));
    EXPECT_TRUE(testsupport::ReadFile(db) == before);
  }
}

// The writer moves such a file aside as a damaged one, untouched (what was
// planted never ran), and begins a new history.
TEST(PlantedHistory, TheWriterMovesAFileWithObjectsNotItsOwnAside) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.name);
    const PlantedFile file(planted);
    const auto& [dir, db, now, before] = file;
    history::Store store(db);
    ASSERT_EQ(store.Open(now), history::OpenOutcome::Ready);
    ASSERT_FALSE(store.MovedAside().empty());
    EXPECT_EQ(store.Write({history::Event{now, history::events::kStart, "", std::nullopt},
                           Discharge(now, 40000, 8000, "balanced")}),
              history::WriteOutcome::Written);
    store.Close();
    EXPECT_TRUE(testsupport::ReadFile(store.MovedAside()) == before);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM sample"), 1);
    std::string json;
    EXPECT_EQ(report::JsonReport(db, now, json), report::ReportOutcome::Written);
  }
}

// A file of our own objects, but more to read than a report may: each
// bound refuses it rather than let it run on.
TEST(PlantedHistory, EachBoundOfTheReportRefusesWhatGoesBeyondIt) {
  testsupport::TempDir dir;
  const std::filesystem::path db = dir / history::kHistoryFileName;
  const std::int64_t now = WriteHistory(db);
  ASSERT_EQ(Plant(db, "UPDATE battery SET model = printf('%.*c', 200, 'x')"), SQLITE_OK);
  struct Case {
    const char* name;
    history::ReadBounds bounds;
    history::ReadOutcome outcome;
  };
  const history::ReadBounds usual;
  const Case cases[] = {
      {"the usual bounds", usual, history::ReadOutcome::Read},
      {"few steps", {usual.heapBytes, 5'000, usual.seconds, usual.longestValue}, history::ReadOutcome::TooLarge},
      {"little memory", {64 << 10, usual.steps, usual.seconds, usual.longestValue}, history::ReadOutcome::TooLarge},
      {"no time", {usual.heapBytes, usual.steps, -1, usual.longestValue}, history::ReadOutcome::TooLarge},
      {"a shorter longest text", {usual.heapBytes, usual.steps, usual.seconds, 100}, history::ReadOutcome::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const report::LoadedFigures loaded = report::LoadFigures(db, now, 31, c.bounds);
    EXPECT_EQ(loaded.outcome, c.outcome);
    EXPECT_EQ(loaded.figures.has_value(), c.outcome == history::ReadOutcome::Read);
    const report::LoadedMetrics metrics = report::LoadMetricFigures(db, now, 31, c.bounds);
    EXPECT_EQ(metrics.outcome, c.outcome) << "the metrics";
    EXPECT_EQ(metrics.figures.has_value(), c.outcome == history::ReadOutcome::Read) << "the metrics";
  }
  // The bound on memory is the reader's: it is lifted with it.
  EXPECT_EQ(sqlite3_hard_heap_limit64(-1), 0);
}

// Whatever the file holds, a report takes the first batteries, the last
// sleeps and a chart point every few seconds at most.
TEST(PlantedHistory, AReportKeepsToItsLimitsWhateverTheFileHolds) {
  testsupport::TempDir dir;
  const std::filesystem::path db = dir / history::kHistoryFileName;
  const std::int64_t now = WriteHistory(db);
  const std::string rows =
      "INSERT INTO battery(model, serial, design_mwh, first_seen)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 100) SELECT 'm', i, 1, 0 FROM n;"
      "INSERT INTO sleep WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 5000)"
      " SELECT " +
      std::to_string(now - 10 * kDay) +
      " + i * 60, NULL, 0, NULL, 0 FROM n;"
      "INSERT OR REPLACE INTO sample WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT 259200)"
      " SELECT 1, " +
      std::to_string(now - 3 * kDay) +
      " + i, 40000, 50000, 57020, -8000, 'Discharging', 0,"
      " 'balanced', 100, NULL FROM n;";
  ASSERT_EQ(Plant(db, rows.c_str()), SQLITE_OK);
  const report::LoadedFigures loaded = report::LoadFigures(db, now);
  ASSERT_EQ(loaded.outcome, history::ReadOutcome::Read);
  ASSERT_TRUE(loaded.figures);
  EXPECT_EQ(loaded.figures->batteries.size(), report::kMostBatteries);
  EXPECT_EQ(loaded.figures->sleeps.size(), report::kMostSleeps);
  EXPECT_LE(loaded.figures->recent.size(),
            static_cast<std::size_t>(report::kChartSeconds / report::kChartStepSeconds) + 1);
  EXPECT_GT(loaded.figures->recent.size(),
            static_cast<std::size_t>(report::kChartSeconds / report::kChartStepSeconds) / 2);
  // The metrics within the same limits: the sleeps, and of the batteries
  // those in the machine now.
  const report::LoadedMetrics metrics = report::LoadMetricFigures(db, now);
  ASSERT_EQ(metrics.outcome, history::ReadOutcome::Read);
  ASSERT_TRUE(metrics.figures);
  EXPECT_EQ(metrics.figures->sleeps, static_cast<std::int64_t>(report::kMostSleeps));
  EXPECT_EQ(metrics.figures->batteries.size(), 1u);
}

// A folder that cannot be written (a read-only mount) leaves SQLite no room
// for the log's index: the file is read as it stands.
TEST(PlantedHistory, AHistoryInAFolderThatCannotBeWrittenIsReported) {
  testsupport::TempDir dir;
  const std::filesystem::path db = dir / history::kHistoryFileName;
  const std::int64_t now = WriteHistory(db);
  ASSERT_FALSE(std::filesystem::exists(dir / "history.sqlite-shm"));
  const testsupport::ChildOutcome outcome = testsupport::RunInOwnMountNamespace([&]() -> std::string {
    if (!testsupport::MountReadOnly(dir.Path())) return "no read-only mount";
    const std::set<std::string> listing = testsupport::Listing(dir.Path());
    std::string json;
    if (report::JsonReport(db, now, json) != report::ReportOutcome::Written) return "no report";
    if (json.find("\"45N1001\"") == std::string::npos) return "not the battery: " + json;
    if (json.find("\"duration_s\": 3600") == std::string::npos) return "not the sleep: " + json;
    if (testsupport::Listing(dir.Path()) != listing) return "the folder changed";
    return "";
  });
  if (!outcome.ran) GTEST_SKIP() << "no mount namespace (not root)";
  EXPECT_EQ(outcome.failures, "");
}

// A link where the page goes would have it written wherever the link
// points: the page is not written at all.
TEST(PlantedHistory, APageIsNeverWrittenThroughALink) {
  testsupport::TempDir dir;
  const std::filesystem::path db = dir / history::kHistoryFileName;
  const std::int64_t now = WriteHistory(db);
  std::filesystem::create_directory(dir / "elsewhere");
  const std::filesystem::path target = dir / "elsewhere" / "planted";
  std::filesystem::create_symlink(target, dir / "battery-report.html");
  EXPECT_EQ(report::WriteHtmlReport(db, dir / "battery-report.html", now), report::ReportOutcome::OutputIsLink);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "battery-report.html"));
}

}  // namespace
