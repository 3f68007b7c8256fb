#pragma once
// The layout of the history database and the way each older layout is
// brought up to date: the file's user_version names its layout, and every
// step from version 1 on is kept here, so that a file written by any
// earlier release opens in this one.

#include "history/Sqlite.h"

namespace history {

inline constexpr int kSchemaVersion = 4;

enum class SchemaOutcome {
  Current,  // at kSchemaVersion now
  Newer,    // written by a later release: left alone
  Failed,   // a step failed; the result code tells why
};

// Brings the open database to kSchemaVersion, each step in a transaction
// of its own. result receives SQLite's code of a failed step.
SchemaOutcome MigrateSchema(sqlite::Database& db, int& result);

}  // namespace history
