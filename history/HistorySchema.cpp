#include "history/HistorySchema.h"

#include <sqlite3.h>

#include <cstdio>
#include <iterator>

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
};
static_assert(std::size(kSteps) == kSchemaVersion);

int RunStep(sqlite::Database& db, int from) {
  sqlite::Transaction transaction(db);
  if (transaction.BeginResult() != SQLITE_OK) return transaction.BeginResult();
  if (const int result = db.Exec(kSteps[from]); result != SQLITE_OK) return result;
  char pragma[40];
  std::snprintf(pragma, sizeof pragma, "PRAGMA user_version=%d", from + 1);
  if (const int result = db.Exec(pragma); result != SQLITE_OK) return result;
  return transaction.Commit();
}

}  // namespace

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
  version.Reset();
  if (current > kSchemaVersion) return SchemaOutcome::Newer;
  for (; current < kSchemaVersion; ++current) {
    result = RunStep(db, current);
    if (result != SQLITE_OK) return SchemaOutcome::Failed;
  }
  return SchemaOutcome::Current;
}

}  // namespace history
