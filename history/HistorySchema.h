#pragma once
// The layout of the history database and the way each older layout is
// brought up to date: the file's user_version names its layout, and every
// step from version 1 on is kept here, so that a file written by any
// earlier release opens in this one.

#include "history/Sqlite.h"

#include <cstdint>

namespace history {

inline constexpr int kSchemaVersion = 5;

enum class SchemaOutcome {
  Current,  // at kSchemaVersion now
  Newer,    // written by a later release: left alone
  Failed,   // a step failed; the result code tells why
};

// Brings the open database to kSchemaVersion, each step in a transaction
// of its own. result receives SQLite's code of a failed step.
SchemaOutcome MigrateSchema(sqlite::Database& db, int& result);

enum class SchemaCheck {
  Ours,     // the tables and indexes of its layout, and nothing else
  Foreign,  // objects of someone else's: triggers, views, other tables or indexes, ours changed
  Failed,   // the schema could not be read; the result code tells why
};

// Whether the file of layout `version` holds what this program's steps
// made and nothing more. A later release's file has to hold this
// release's objects unchanged and no trigger or view; other tables and
// indexes may be its own.
SchemaCheck CheckSchema(sqlite::Database& db, std::int64_t version, int& result);

}  // namespace history
