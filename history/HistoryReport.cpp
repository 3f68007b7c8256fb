#include "history/HistoryReport.h"

#include "history/Sqlite.h"

#include <sqlite3.h>

#include <limits>
#include <map>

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

bool LoadSamples(sqlite::Database& db, const std::map<std::int64_t, BatteryIdentity>& byId, std::int64_t from,
                 std::int64_t to, HistoryReport& report) {
  sqlite::Statement select(db,
                           "SELECT battery, t, energy_mwh, full_mwh, design_mwh, power_mw, status, mains, profile,"
                           " cycles, end_threshold FROM sample WHERE t >= ?1 AND t < ?2 ORDER BY battery, t");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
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
    report.samples.push_back(std::move(sample));
  }
  return step == SQLITE_DONE;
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
// release still running) has none of them, and everything else; one of the
// layout before their target has figures that ran to empty.
bool LoadShown(sqlite::Database& db, std::int64_t from, std::int64_t to, HistoryReport& report) {
  if (db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'shown_estimate'").value_or(0) == 0) return true;
  const bool targeted = db.QueryInt("PRAGMA user_version").value_or(0) >= 4;
  sqlite::Statement select(db, targeted ? "SELECT t, percent, seconds, target_percent FROM shown_estimate"
                                          " WHERE t >= ?1 AND t < ?2 ORDER BY t"
                                        : "SELECT t, percent, seconds, 0 FROM shown_estimate"
                                          " WHERE t >= ?1 AND t < ?2 ORDER BY t");
  if (!select.Ok()) return false;
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW)
    report.shown.push_back(
        {select.Int(0), static_cast<int>(select.Int(1)), select.Int(2), static_cast<int>(select.Int(3))});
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
