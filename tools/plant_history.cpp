// A history file as no gadget leaves one, for measuring the report: the
// real store makes it and writes a battery, then SAMPLES samples STEP
// seconds apart (60 unless given) up to NOW are put in with SQL
// (discharging and charging by turns), as large a file as an old, unpruned
// or planted history may be.
// Usage: lumivex_plant_history FILE SAMPLES NOW [STEP]

#include "history/HistoryStore.h"
#include "history/Sqlite.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs("usage: lumivex_plant_history FILE SAMPLES NOW [STEP]\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  const long long samples = std::atoll(argv[2]);
  const long long now = std::atoll(argv[3]);
  const long long step = argc == 5 ? std::atoll(argv[4]) : 60;
  {
    history::Store store(path);
    if (store.Open(now) != history::OpenOutcome::Ready) {
      std::fprintf(stderr, "lumivex_plant_history: cannot make %s\n", path.c_str());
      return 1;
    }
    history::Sample first;
    first.battery = {"45N1001", "12345", 57020};
    first.time = now - samples * step;
    first.status = "Discharging";
    if (store.Write({first}) != history::WriteOutcome::Written) return 1;
  }
  history::sqlite::Database db;
  if (db.Open(path, history::sqlite::Database::Mode::ReadWriteCreate) != SQLITE_OK) return 1;
  const std::string rows =
      "INSERT OR REPLACE INTO sample"
      " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT " +
      std::to_string(samples) +
      ")"
      " SELECT 1, " +
      std::to_string(now) + " - i * " + std::to_string(step) +
      ", 20000 + (i * 37) % 30000, 50000, 57020,"
      " CASE WHEN i % 600 < 400 THEN -8000 ELSE 15000 END,"
      " CASE WHEN i % 600 < 400 THEN 'Discharging' ELSE 'Charging' END, i % 600 >= 400, 'balanced', 100, 80 FROM n";
  if (db.Exec(rows.c_str()) != SQLITE_OK) {
    std::fprintf(stderr, "lumivex_plant_history: %s\n", db.LastMessage().c_str());
    return 1;
  }
  return 0;
}
