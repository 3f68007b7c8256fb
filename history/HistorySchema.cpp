#include "history/HistorySchema.h"

#include <sqlite3.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace history {
namespace {

// Step n takes a database from version n to version n + 1. The samples are
// keyed by battery and time without a rowid, so that the key is the only
// index and a year of samples stays small.
constexpr const char* kSteps[] = {
    // 0 -> 1
    "CREATE TABLE battery("
    " id INTEGER PRIMARY KEY,"
    " model TEXT NOT NULL, serial TEXT NOT NULL, design_mwh INTEGER NOT NULL,"
    " first_seen INTEGER NOT NULL,"
    " UNIQUE(model, serial, design_mwh));"
    "CREATE TABLE sample("
    " battery INTEGER NOT NULL REFERENCES battery(id), t INTEGER NOT NULL,"
    " energy_mwh INTEGER, full_mwh INTEGER, design_mwh INTEGER, power_mw INTEGER,"
    " status TEXT NOT NULL, mains INTEGER NOT NULL, profile TEXT NOT NULL,"
    " cycles INTEGER, end_threshold INTEGER,"
    " PRIMARY KEY(battery, t)) WITHOUT ROWID;"
    "CREATE TABLE daily("
    " battery INTEGER NOT NULL REFERENCES battery(id), day INTEGER NOT NULL,"
    " full_mwh INTEGER, design_mwh INTEGER, cycles INTEGER,"
    " PRIMARY KEY(battery, day)) WITHOUT ROWID;"
    "CREATE TABLE event("
    " id INTEGER PRIMARY KEY, t INTEGER NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL,"
    " battery INTEGER REFERENCES battery(id));"
    "CREATE INDEX event_time ON event(t);",
    // 1 -> 2: the times to empty shown at each 10 % step.
    "CREATE TABLE shown_estimate("
    " t INTEGER NOT NULL, percent INTEGER NOT NULL, seconds INTEGER NOT NULL,"
    " PRIMARY KEY(t, percent)) WITHOUT ROWID;",
    // 2 -> 3: the sleeps, each battery's energy before (side 0) and after
    // (side 1).
    "CREATE TABLE sleep("
    " start INTEGER PRIMARY KEY, end INTEGER, mains_before INTEGER NOT NULL, mains_after INTEGER,"
    " requested INTEGER NOT NULL);"
    "CREATE TABLE sleep_energy("
    " start INTEGER NOT NULL, side INTEGER NOT NULL, battery INTEGER NOT NULL REFERENCES battery(id),"
    " energy_mwh INTEGER, full_mwh INTEGER,"
    " PRIMARY KEY(start, side, battery)) WITHOUT ROWID;",
    // 3 -> 4: the charge each shown time to empty ran to (the critical
    // level); the figures of older releases ran to empty.
    "ALTER TABLE shown_estimate ADD COLUMN target_percent INTEGER NOT NULL DEFAULT 0;",
    // 4 -> 5: the energy of each hour on battery split among the
    // applications (the idle and the rest as lines of their own), by the
    // discharge it belongs to; and the power of the minutes on battery
    // when the processors were nearly idle, that the idle line is learnt
    // from.
    "CREATE TABLE app_energy("
    " hour INTEGER NOT NULL, discharge INTEGER NOT NULL, desktop_id TEXT NOT NULL, name TEXT NOT NULL,"
    " seconds INTEGER NOT NULL, cpu_ms INTEGER NOT NULL, energy_uwh INTEGER NOT NULL,"
    " PRIMARY KEY(hour, discharge, desktop_id, name)) WITHOUT ROWID;"
    "CREATE TABLE quiet_minute(t INTEGER PRIMARY KEY, power_mw INTEGER NOT NULL);",
};
// A new step and a higher kSchemaVersion have to come together: the loop below indexes kSteps by
// version and would otherwise run past its end or leave a step out.
static_assert(std::size(kSteps) == kSchemaVersion);

// Returning before Commit leaves the step uncommitted. The version number is part of the same
// transaction, so it cannot get ahead of the tables.
int RunStep(sqlite::Database& db, int from) {
  sqlite::Transaction transaction(db);
  if (transaction.BeginResult() != SQLITE_OK) return transaction.BeginResult();
  if (const int result = db.Exec(kSteps[from]); result != SQLITE_OK) return result;
  char pragma[40];
  std::snprintf(pragma, sizeof pragma, "PRAGMA user_version=%d", from + 1);
  if (const int result = db.Exec(pragma); result != SQLITE_OK) return result;
  return transaction.Commit();
}

// A file holds a dozen objects; one with many more is not ours, and is not
// read any further.
constexpr int kMostObjects = 64;

struct SchemaObject {
  std::string type, name, table, sql;
  bool operator<(const SchemaObject& other) const {
    return std::tie(type, name, table, sql) < std::tie(other.type, other.name, other.table, other.sql);
  }
  bool operator==(const SchemaObject&) const = default;
};

// SQLITE_DONE with every object in `objects`, SQLITE_ROW when there are
// more than kMostObjects, or the failure's code.
int ReadObjects(sqlite::Database& db, std::set<SchemaObject>& objects) {
  sqlite::Statement select(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    if (objects.size() >= static_cast<std::size_t>(kMostObjects)) return SQLITE_ROW;
    objects.insert({select.Text(0), select.Text(1), select.Text(2), select.Text(3)});
  }
  return step;
}

// What the steps make of an empty database, layout by layout, as SQLite
// keeps it: made once, in memory.
const std::vector<std::set<SchemaObject>>& OurObjects() {
  static const std::vector<std::set<SchemaObject>> objects = [] {
    std::vector<std::set<SchemaObject>> layouts(kSchemaVersion + 1);
    sqlite::Database db;
    if (db.Open(":memory:", sqlite::Database::Mode::ReadWriteCreate) != SQLITE_OK) return layouts;
    for (int version = 0; version <= kSchemaVersion; ++version) {
      if (version > 0 && db.Exec(kSteps[version - 1]) != SQLITE_OK) break;
      ReadObjects(db, layouts[static_cast<std::size_t>(version)]);
    }
    return layouts;
  }();
  return objects;
}

bool LaterReleasesOwn(const SchemaObject& object) { return object.type == "table" || object.type == "index"; }

}  // namespace

SchemaCheck CheckSchema(sqlite::Database& db, std::int64_t version, int& result) {
  result = SQLITE_OK;
  std::set<SchemaObject> found;
  const int step = ReadObjects(db, found);
  if (step == SQLITE_ROW) return SchemaCheck::Foreign;
  if (step != SQLITE_DONE) {
    result = step;
    return SchemaCheck::Failed;
  }
  if (version < 0) return SchemaCheck::Foreign;
  if (version <= kSchemaVersion)
    return found == OurObjects()[static_cast<std::size_t>(version)] ? SchemaCheck::Ours : SchemaCheck::Foreign;
  const std::set<SchemaObject>& ours = OurObjects()[kSchemaVersion];
  for (const SchemaObject& object : found) {
    if (!ours.contains(object) && !LaterReleasesOwn(object)) return SchemaCheck::Foreign;
  }
  for (const SchemaObject& object : ours) {
    if (!found.contains(object)) return SchemaCheck::Foreign;
  }
  return SchemaCheck::Ours;
}

SchemaOutcome MigrateSchema(sqlite::Database& db, int& result) {
  result = SQLITE_OK;
  sqlite::Statement version(db, "PRAGMA user_version");
  if (!version.Ok()) {
    result = version.PrepareResult();
    return SchemaOutcome::Failed;
  }
  const int step = version.Step();
  if (step != SQLITE_ROW) {
    result = step;
    return SchemaOutcome::Failed;
  }
  int current = static_cast<int>(version.Int(0));
  // The version query is ended before the steps begin, as a statement still on its row would keep
  // its read open across their transactions.
  version.Reset();
  if (current > kSchemaVersion) return SchemaOutcome::Newer;
  // From version 1 this runs kSteps[1] and then kSteps[2]. If the second fails, the file stays at
  // version 2.
  for (; current < kSchemaVersion; ++current) {
    result = RunStep(db, current);
    if (result != SQLITE_OK) return SchemaOutcome::Failed;
  }
  return SchemaOutcome::Current;
}

}  // namespace history
