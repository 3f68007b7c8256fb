#include "history/HistoryReport.h"

#include "history/Sqlite.h"

#include <sqlite3.h>

#include <limits>
#include <map>
#include <memory>
#include <string>

namespace history {
namespace {

constexpr std::int64_t kAllSleeps = -1;  // SQLite's LIMIT without a limit

std::optional<std::int64_t> Optional(const sqlite::Statement& statement, int column) {
  if (statement.IsNull(column)) return std::nullopt;
  return statement.Int(column);
}

bool LoadBatteries(sqlite::Database& db, HistoryReport& report, std::map<std::int64_t, BatteryIdentity>& byId) {
  sqlite::Statement select(db, "SELECT id, model, serial, design_mwh FROM battery ORDER BY id");
  if (!select.Ok()) return false;
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    BatteryIdentity battery{select.Text(1), select.Text(2), select.Int(3)};
    byId[select.Int(0)] = battery;
    report.batteries.push_back(std::move(battery));
  }
  return step == SQLITE_DONE;
}

constexpr char kSampleColumns[] =
    "SELECT battery, t, energy_mwh, full_mwh, design_mwh, power_mw, status, mains, profile, cycles, end_threshold"
    " FROM sample";

Sample SampleOf(const sqlite::Statement& select, const std::map<std::int64_t, BatteryIdentity>& byId) {
  Sample sample;
  if (const auto found = byId.find(select.Int(0)); found != byId.end()) sample.battery = found->second;
  sample.time = select.Int(1);
  sample.energyMwh = Optional(select, 2);
  sample.fullMwh = Optional(select, 3);
  sample.designMwh = Optional(select, 4);
  sample.powerMw = Optional(select, 5);
  sample.status = select.Text(6);
  sample.mains = select.Int(7) != 0;
  sample.profile = select.Text(8);
  sample.cycles = Optional(select, 9);
  sample.endThreshold = Optional(select, 10);
  return sample;
}

bool LoadSamples(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId, std::int64_t from,
                 std::int64_t to, HistoryReport& report) {
  sqlite::Statement select(db, std::string(kSampleColumns) + " WHERE t >= ?1 AND t < ?2 ORDER BY battery, t");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) report.samples.push_back(SampleOf(select, byId));
  return step == SQLITE_DONE;
}

// One cursor a battery along its key (battery, time), merged by time: no
// sort of the whole table, and one row a battery held at a time.
bool StreamSamples(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId, std::int64_t from,
                   std::int64_t to, const MomentVisitor& visit) {
  struct Cursor {
    std::unique_ptr<sqlite::Statement> select;
    bool onRow = false;
  };
  auto advance = [](Cursor& cursor) {
    const int step = cursor.select->Step();
    cursor.onRow = step == SQLITE_ROW;
    return step == SQLITE_ROW || step == SQLITE_DONE;
  };
  std::vector<Cursor> cursors;
  for (const auto& entry : byId) {
    Cursor cursor{std::make_unique<sqlite::Statement>(
        db, std::string(kSampleColumns) + " WHERE battery = ?3 AND t >= ?1 AND t < ?2 ORDER BY t")};
    if (!cursor.select->Ok()) return false;
    cursor.select->Bind(1, from).Bind(2, to).Bind(3, entry.first);
    if (!advance(cursor)) return false;
    cursors.push_back(std::move(cursor));
  }
  std::vector<Sample> moment;
  for (;;) {
    std::optional<std::int64_t> next;
    for (const Cursor& cursor : cursors) {
      if (cursor.onRow && (!next || cursor.select->Int(1) < *next)) next = cursor.select->Int(1);
    }
    if (!next) return true;
    moment.clear();
    for (Cursor& cursor : cursors) {
      if (!cursor.onRow || cursor.select->Int(1) != *next) continue;
      moment.push_back(SampleOf(*cursor.select, byId));
      if (!advance(cursor)) return false;
    }
    visit(moment);
  }
}

bool LoadDaily(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId, std::int64_t from,
               std::int64_t to, HistoryReport& report) {
  sqlite::Statement select(db,
                           "SELECT battery, day, full_mwh, design_mwh, cycles FROM daily"
                           " WHERE day >= ?1 / 86400 AND day * 86400 < ?2 ORDER BY battery, day");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    DailyRow row;
    if (const auto found = byId.find(select.Int(0)); found != byId.end()) row.battery = found->second;
    row.day = select.Int(1);
    row.fullMwh = Optional(select, 2);
    row.designMwh = Optional(select, 3);
    row.cycles = Optional(select, 4);
    report.daily.push_back(std::move(row));
  }
  return step == SQLITE_DONE;
}

bool LoadEvents(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId, std::int64_t from,
                std::int64_t to, HistoryReport& report) {
  sqlite::Statement select(db, "SELECT t, kind, detail, battery FROM event WHERE t >= ?1 AND t < ?2 ORDER BY t, id");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    Event event{select.Int(0), select.Text(1), select.Text(2), std::nullopt};
    if (!select.IsNull(3)) {
      if (const auto found = byId.find(select.Int(3)); found != byId.end()) event.battery = found->second;
    }
    report.events.push_back(std::move(event));
  }
  return step == SQLITE_DONE;
}

// A file of the layout before the shown estimates (a gadget of an older
// release still running) has none of them, and everything else.
bool LoadShown(sqlite::Database& db, std::int64_t from, std::int64_t to, HistoryReport& report) {
  if (db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'shown_estimate'").value_or(0) == 0) return true;
  sqlite::Statement select(db, "SELECT t, percent, seconds FROM shown_estimate WHERE t >= ?1 AND t < ?2 ORDER BY t");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW)
    report.shown.push_back({select.Int(0), static_cast<int>(select.Int(1)), select.Int(2)});
  return step == SQLITE_DONE;
}

bool HasTable(sqlite::Database& db, const char* table) {
  sqlite::Statement count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  count.Bind(1, std::string_view(table));
  return count.Step() == SQLITE_ROW && count.Int(0) > 0;
}

bool LoadSleepEnergies(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId,
                       std::vector<SleepRow>& sleeps) {
  std::map<std::int64_t, SleepRow*> byStart;
  for (SleepRow& row : sleeps) byStart[row.start] = &row;
  sqlite::Statement select(db,
                           "SELECT start, side, battery, energy_mwh, full_mwh FROM sleep_energy"
                           " ORDER BY start, side, battery");
  if (!select.Ok()) return false;
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    const auto row = byStart.find(select.Int(0));
    if (row == byStart.end()) continue;
    SleepEnergy energy;
    if (const auto found = byId.find(select.Int(2)); found != byId.end()) energy.battery = found->second;
    energy.energyMwh = Optional(select, 3);
    energy.fullMwh = Optional(select, 4);
    (select.Int(1) == 0 ? row->second->before : row->second->after).push_back(std::move(energy));
  }
  return step == SQLITE_DONE;
}

// The sleeps with from <= start < to, by start: the last `limit` of them,
// all for a negative limit. A file of a layout before the sleeps has none.
bool LoadSleeps(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId, std::int64_t from,
                std::int64_t to, std::int64_t limit, std::vector<SleepRow>& sleeps) {
  if (!HasTable(db, "sleep")) return true;
  sqlite::Statement select(db,
                           "SELECT * FROM (SELECT start, end, mains_before, mains_after, requested FROM sleep"
                           " WHERE start >= ?1 AND start < ?2 ORDER BY start DESC LIMIT ?3) ORDER BY start");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to).Bind(3, limit);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    SleepRow row;
    row.start = select.Int(0);
    row.end = Optional(select, 1);
    row.mainsBefore = select.Int(2) != 0;
    if (!select.IsNull(3)) row.mainsAfter = select.Int(3) != 0;
    row.requestedByGadget = select.Int(4) != 0;
    sleeps.push_back(std::move(row));
  }
  return step == SQLITE_DONE && LoadSleepEnergies(db, byId, sleeps);
}

}  // namespace

std::optional<HistoryReport> LoadHistoryReport(const std::filesystem::path& path, std::int64_t from, std::int64_t to) {
  sqlite::Database db;
  if (db.Open(path.string(), sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return std::nullopt;
  db.SetBusyTimeout(250);
  // One snapshot for all the reads.
  if (db.Exec("BEGIN") != SQLITE_OK) return std::nullopt;
  HistoryReport report;
  std::map<std::int64_t, BatteryIdentity> byId;
  const bool loaded = LoadBatteries(db, report, byId) && LoadSamples(db, byId, from, to, report) &&
                      LoadDaily(db, byId, from, to, report) && LoadEvents(db, byId, from, to, report) &&
                      LoadShown(db, from, to, report) && LoadSleeps(db, byId, from, to, kAllSleeps, report.sleeps);
  db.Exec("COMMIT");
  if (!loaded) return std::nullopt;
  return report;
}

std::optional<HistoryReport> StreamHistoryReport(const std::filesystem::path& path, std::int64_t from, std::int64_t to,
                                                 const MomentVisitor& visit) {
  sqlite::Database db;
  if (db.Open(path.string(), sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return std::nullopt;
  db.SetBusyTimeout(250);
  // The rows are read once, in order: a small page cache does, and the
  // reader may run inside the gadget.
  db.Exec("PRAGMA cache_size=-64");
  if (db.Exec("BEGIN") != SQLITE_OK) return std::nullopt;
  HistoryReport report;
  std::map<std::int64_t, BatteryIdentity> byId;
  const bool loaded = LoadBatteries(db, report, byId) && LoadDaily(db, byId, from, to, report) &&
                      LoadShown(db, from, to, report) && LoadSleeps(db, byId, from, to, kAllSleeps, report.sleeps) &&
                      StreamSamples(db, byId, from, to, visit);
  db.Exec("COMMIT");
  if (!loaded) return std::nullopt;
  return report;
}

std::optional<SleepRow> LoadNewestSleep(sqlite::Database& db) {
  HistoryReport batteries;
  std::map<std::int64_t, BatteryIdentity> byId;
  std::vector<SleepRow> sleeps;
  if (!LoadBatteries(db, batteries, byId) ||
      !LoadSleeps(db, byId, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 1,
                  sleeps) ||
      sleeps.empty())
    return std::nullopt;
  return std::move(sleeps.front());
}

}  // namespace history
