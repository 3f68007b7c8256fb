#include "history/HistoryStore.h"

#include "history/EstimateHistoryLoad.h"
#include "history/HistoryReport.h"
#include "history/HistorySchema.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/files/FileLocations.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace history {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Only the worker waits for the file, and only briefly: a reader (a report,
// sqlite3 in a terminal) holds it for moments.
constexpr int kBusyTimeoutMs = 250;

bool IsDamage(int result) {
  const int primary = sqlite::Primary(result);
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool IsReadOnly(int result) {
  const int primary = sqlite::Primary(result);
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH;
}

// The writer touches a few pages a minute. SQLite's own defaults (a page
// cache of 2 MB, filled by the check at opening from a file of years, and
// lookaside slots for every connection) would stay in the gadget's memory
// for as long as it runs.
void TuneMemory(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
  sqlite3_exec(db, "PRAGMA cache_size=-64", nullptr, nullptr, nullptr);
}

const char* Told(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::Ready: return "open";
    case OpenOutcome::Busy: return "busy: another gadget holds its lock";
    case OpenOutcome::ReadOnly: return "cannot be written";
    case OpenOutcome::Newer: return "of a later release: left as it is";
    case OpenOutcome::Failed: return "cannot be opened now: tried again later";
  }
  return "?";
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
  return std::filesystem::path(path.string() + suffix);
}

}  // namespace

std::filesystem::path CorruptName(const std::filesystem::path& path, std::int64_t now) {
  std::tm local{};
  char stamp[32] = "unknown";
  if (platform::ToLocalTime(now, local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return WithSuffix(path, (std::string(".corrupt-") + stamp).c_str());
}

Store::Store(std::filesystem::path path) : m_path(std::move(path)) {}

Store::~Store() { Close(); }

void Store::Close() {
  if (IsOpen()) LUMIVEX_LOG("history", "%s closed", m_path.c_str());
  m_db.Close();
  m_batteryIds.clear();
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
}

OpenOutcome Store::Open(std::int64_t now) {
  if (IsOpen()) return OpenOutcome::Ready;
  const OpenOutcome outcome = TryOpen(now);
  LUMIVEX_LOG("history", "%s %s", m_path.c_str(), Told(outcome));
  return outcome;
}

OpenOutcome Store::TryOpen(std::int64_t now) {
  platform::EnsureDirectory(m_path.parent_path().string() + "/");
  // A file that cannot be written leaves no trace, not even a lock.
  if (::faccessat(AT_FDCWD, m_path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return OpenOutcome::ReadOnly;
  // The lock is a file of its own: closing any descriptor of the database
  // itself would drop SQLite's own locks on it. A link in its place is not
  // followed (it would have the gadget make a file wherever it points):
  // nothing is recorded while it is there.
  const std::string lockPath = WithSuffix(m_path, ".lock").string();
  m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_lockFd < 0) {
    const int err = errno;
    return err == EACCES || err == EROFS || err == EPERM ? OpenOutcome::ReadOnly : OpenOutcome::Failed;
  }
  if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
    Close();
    return OpenOutcome::Busy;
  }
  const OpenOutcome outcome = OpenDatabase(now, false);
  if (outcome != OpenOutcome::Ready) Close();
  return outcome;
}

OpenOutcome Store::OpenDatabase(std::int64_t now, bool afterMove) {
  const auto damaged = [&]() {
    m_db.Close();
    if (afterMove || !MoveAside(now)) return OpenOutcome::Failed;
    return OpenDatabase(now, true);
  };
  const auto failed = [&](int result) {
    if (IsDamage(result)) return damaged();
    m_db.Close();
    return IsReadOnly(result) ? OpenOutcome::ReadOnly : OpenOutcome::Failed;
  };

  if (const int result = m_db.Open(m_path.string(), sqlite::Database::Mode::ReadWriteCreate); result != SQLITE_OK)
    return failed(result);
  if (sqlite3_db_readonly(m_db.Handle(), "main") == 1) return failed(SQLITE_READONLY);
  if (const int result = m_db.Distrust(); result != SQLITE_OK) return failed(result);
  m_db.SetBusyTimeout(kBusyTimeoutMs);
  TuneMemory(m_db.Handle());

  // A later release's file is left exactly as it is: not even the journal
  // mode changes.
  std::int64_t version = 0;
  if (const int step = m_db.QueryFirst("PRAGMA user_version", version); step != SQLITE_ROW)
    return failed(step == SQLITE_DONE ? SQLITE_ERROR : step);
  if (version > kSchemaVersion) {
    m_db.Close();
    return OpenOutcome::Newer;
  }
  // Anything else in it (a trigger on our tables, a view in place of one)
  // would run with every write: such a file goes aside as a damaged one.
  int checked = SQLITE_OK;
  switch (CheckSchema(m_db, version, checked)) {
    case SchemaCheck::Ours: break;
    case SchemaCheck::Foreign: return damaged();
    case SchemaCheck::Failed: return failed(checked);
  }

  std::string journal;
  if (const int step = m_db.QueryFirst("PRAGMA journal_mode=WAL", journal); step != SQLITE_ROW)
    return failed(step == SQLITE_DONE ? SQLITE_ERROR : step);
  // A folder that cannot hold the write-ahead log leaves the old journal.
  if (journal != "wal") return failed(SQLITE_READONLY);
  if (const int result = m_db.Exec("PRAGMA synchronous=NORMAL"); result != SQLITE_OK) return failed(result);

  std::string check;
  if (const int step = m_db.QueryFirst("PRAGMA main.quick_check", check); step != SQLITE_ROW) return failed(step);
  if (check != "ok") return damaged();

  int result = SQLITE_OK;
  switch (MigrateSchema(m_db, result)) {
    case SchemaOutcome::Current: return OpenOutcome::Ready;
    case SchemaOutcome::Newer: m_db.Close(); return OpenOutcome::Newer;
    case SchemaOutcome::Failed: break;
  }
  return failed(result);
}

bool Store::MoveAside(std::int64_t now) {
  std::error_code ec;
  const std::filesystem::path aside = CorruptName(m_path, now);
  std::filesystem::rename(m_path, aside, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return false;
  // The log belongs to the damaged file; replayed into a new one it would
  // damage that too.
  std::filesystem::rename(WithSuffix(m_path, "-wal"), WithSuffix(aside, "-wal"), ec);
  std::filesystem::remove(WithSuffix(m_path, "-shm"), ec);
  LUMIVEX_LOG("history", "%s is damaged or not a database: moved aside as %s", m_path.c_str(), aside.c_str());
  m_movedAside = aside;
  return true;
}

WriteOutcome Store::Outcome(int result, std::int64_t now) {
  if (result == SQLITE_OK || result == SQLITE_DONE) return WriteOutcome::Written;
  if (IsDamage(result)) {
    m_db.Close();
    m_batteryIds.clear();
    if (!MoveAside(now)) return WriteOutcome::Dropped;
    const OpenOutcome reopened = OpenDatabase(now, true);
    if (reopened == OpenOutcome::Ready) return WriteOutcome::Reopened;
    Close();
    return reopened == OpenOutcome::ReadOnly ? WriteOutcome::ReadOnly : WriteOutcome::Closed;
  }
  LUMIVEX_LOG("history", "%s: write failed: %s", m_path.c_str(), sqlite3_errstr(result));
  if (sqlite::Primary(result) == SQLITE_READONLY) {
    Close();
    return WriteOutcome::ReadOnly;
  }
  return WriteOutcome::Dropped;
}

WriteOutcome Store::Write(const std::vector<Record>& records) {
  if (!IsOpen()) return WriteOutcome::Closed;
  const std::map<BatteryIdentity, std::int64_t> known = m_batteryIds;
  // The writer's thread does not read the program's clock: the records
  // carry their time.
  std::int64_t latest = 0;
  for (const Record& record : records)
    latest = std::max(latest, std::visit([](const auto& r) { return r.time; }, record));
  int result = SQLITE_OK;
  {
    sqlite::Transaction transaction(m_db);
    result = transaction.BeginResult();
    for (const Record& record : records) {
      if (result != SQLITE_OK) break;
      result = WriteRecord(record);
    }
    if (result == SQLITE_OK) result = transaction.Commit();
  }
  // Rows of batteries made in a transaction that did not commit are gone.
  if (result != SQLITE_OK) m_batteryIds = known;
  return Outcome(result, latest);
}

int Store::WriteRecord(const Record& record) {
  if (const Sample* sample = std::get_if<Sample>(&record)) return WriteSample(*sample);
  if (const ShownEstimate* shown = std::get_if<ShownEstimate>(&record)) return WriteShownEstimate(*shown);
  if (const SleepStart* start = std::get_if<SleepStart>(&record)) return WriteSleepStart(*start);
  if (const SleepEnd* end = std::get_if<SleepEnd>(&record)) return WriteSleepEnd(*end);
  if (const AppWindow* window = std::get_if<AppWindow>(&record)) return WriteAppWindow(*window);
  return WriteEvent(std::get<Event>(record));
}

int Store::BatteryId(const BatteryIdentity& battery, std::int64_t seen, std::int64_t& id) {
  if (const auto found = m_batteryIds.find(battery); found != m_batteryIds.end()) {
    id = found->second;
    return SQLITE_OK;
  }
  sqlite::Statement select = m_db.Cached("SELECT id FROM battery WHERE model=?1 AND serial=?2 AND design_mwh=?3");
  select.Bind(1, battery.model).Bind(2, battery.serial).Bind(3, battery.designMwh);
  const int step = select.Step();
  if (step == SQLITE_ROW) {
    id = select.Int(0);
  } else if (step == SQLITE_DONE) {
    sqlite::Statement insert =
        m_db.Cached("INSERT INTO battery(model, serial, design_mwh, first_seen) VALUES(?1, ?2, ?3, ?4)");
    insert.Bind(1, battery.model).Bind(2, battery.serial).Bind(3, battery.designMwh).Bind(4, seen);
    if (const int result = insert.Run(); result != SQLITE_DONE) return result;
    id = m_db.LastInsertId();
  } else {
    return step;
  }
  m_batteryIds[battery] = id;
  return SQLITE_OK;
}

int Store::WriteSample(const Sample& sample) {
  std::int64_t battery = 0;
  if (const int result = BatteryId(sample.battery, sample.time, battery); result != SQLITE_OK) return result;
  // A change of state within the second of a timed sample replaces it.
  sqlite::Statement insert = m_db.Cached(
      "INSERT OR REPLACE INTO sample(battery, t, energy_mwh, full_mwh, design_mwh, power_mw,"
      " status, mains, profile, cycles, end_threshold)"
      " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  insert.Bind(1, battery).Bind(2, sample.time).Bind(3, sample.energyMwh).Bind(4, sample.fullMwh);
  insert.Bind(5, sample.designMwh).Bind(6, sample.powerMw).Bind(7, sample.status);
  insert.Bind(8, std::int64_t{sample.mains ? 1 : 0}).Bind(9, sample.profile).Bind(10, sample.cycles);
  insert.Bind(11, sample.endThreshold);
  const int result = insert.Run();
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

int Store::WriteEvent(const Event& event) {
  std::optional<std::int64_t> battery;
  if (event.battery) {
    std::int64_t id = 0;
    if (const int result = BatteryId(*event.battery, event.time, id); result != SQLITE_OK) return result;
    battery = id;
  }
  sqlite::Statement insert = m_db.Cached("INSERT INTO event(t, kind, detail, battery) VALUES(?1, ?2, ?3, ?4)");
  insert.Bind(1, event.time).Bind(2, event.kind).Bind(3, event.detail).Bind(4, battery);
  const int result = insert.Run();
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

int Store::WriteShownEstimate(const ShownEstimate& shown) {
  sqlite::Statement insert =
      m_db.Cached("INSERT OR REPLACE INTO shown_estimate(t, percent, seconds, target_percent) VALUES(?1, ?2, ?3, ?4)");
  insert.Bind(1, shown.time).Bind(2, std::int64_t{shown.percent}).Bind(3, shown.seconds);
  insert.Bind(4, std::int64_t{shown.targetPercent});
  const int result = insert.Run();
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

int Store::WriteSleepEnergies(std::int64_t start, int side, const std::vector<SleepEnergy>& energies,
                              std::int64_t seen) {
  for (const SleepEnergy& energy : energies) {
    std::int64_t battery = 0;
    if (const int result = BatteryId(energy.battery, seen, battery); result != SQLITE_OK) return result;
    sqlite::Statement insert = m_db.Cached(
        "INSERT OR REPLACE INTO sleep_energy(start, side, battery, energy_mwh, full_mwh)"
        " VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.Bind(1, start).Bind(2, std::int64_t{side}).Bind(3, battery).Bind(4, energy.energyMwh);
    insert.Bind(5, energy.fullMwh);
    if (const int result = insert.Run(); result != SQLITE_DONE) return result;
  }
  return SQLITE_OK;
}

int Store::WriteSleepStart(const SleepStart& start) {
  // A second sleep begun within the same second keeps the first.
  sqlite::Statement insert = m_db.Cached(
      "INSERT OR IGNORE INTO sleep(start, end, mains_before, mains_after, requested)"
      " VALUES(?1, NULL, ?2, NULL, ?3)");
  insert.Bind(1, start.time).Bind(2, std::int64_t{start.mains ? 1 : 0});
  insert.Bind(3, std::int64_t{start.requestedByGadget ? 1 : 0});
  if (const int result = insert.Run(); result != SQLITE_DONE) return result;
  if (sqlite3_changes(m_db.Handle()) == 0) return SQLITE_OK;
  return WriteSleepEnergies(start.time, 0, start.batteries, start.time);
}

int Store::WriteSleepEnd(const SleepEnd& end) {
  // Only an open sleep is closed: an end told twice counts once.
  sqlite::Statement update =
      m_db.Cached("UPDATE sleep SET end = ?2, mains_after = ?3 WHERE start = ?1 AND end IS NULL");
  update.Bind(1, end.start).Bind(2, end.time).Bind(3, std::int64_t{end.mains ? 1 : 0});
  if (const int result = update.Run(); result != SQLITE_DONE) return result;
  if (sqlite3_changes(m_db.Handle()) == 0) return SQLITE_OK;
  return WriteSleepEnergies(end.start, 1, end.batteries, end.time);
}

// Each window adds to its hour's rows, so that a report made within the
// hour shows it up to the last minute.
int Store::WriteAppWindow(const AppWindow& window) {
  for (const AppShare& share : window.shares) {
    sqlite::Statement upsert = m_db.Cached(
        "INSERT INTO app_energy(hour, discharge, desktop_id, name, seconds, cpu_ms, energy_uwh)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(hour, discharge, desktop_id, name) DO UPDATE SET"
        " seconds = seconds + excluded.seconds, cpu_ms = cpu_ms + excluded.cpu_ms,"
        " energy_uwh = energy_uwh + excluded.energy_uwh");
    upsert.Bind(1, window.hour).Bind(2, window.discharge).Bind(3, share.desktopId).Bind(4, share.name);
    upsert.Bind(5, share.seconds).Bind(6, share.cpuMs).Bind(7, share.energyUwh);
    if (const int result = upsert.Run(); result != SQLITE_DONE) return result;
  }
  if (!window.quietPowerMw) return SQLITE_OK;
  sqlite::Statement quiet = m_db.Cached("INSERT OR REPLACE INTO quiet_minute(t, power_mw) VALUES(?1, ?2)");
  quiet.Bind(1, window.time).Bind(2, *window.quietPowerMw);
  const int result = quiet.Run();
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

std::vector<std::int64_t> Store::QuietPowers(std::size_t most) {
  std::vector<std::int64_t> powers;
  if (!IsOpen()) return powers;
  sqlite::Statement select(m_db, "SELECT power_mw FROM quiet_minute ORDER BY t DESC LIMIT ?1");
  select.Bind(1, static_cast<std::int64_t>(most));
  while (select.Step() == SQLITE_ROW) powers.push_back(select.Int(0));
  return powers;
}

std::optional<SleepRow> Store::NewestSleep() {
  if (!IsOpen()) return std::nullopt;
  return LoadNewestSleep(m_db);
}

std::optional<std::int64_t> Store::NewestSampleTime() {
  if (!IsOpen()) return std::nullopt;
  // Each battery's newest through the key, rather than a scan of them all.
  sqlite::Statement select(m_db, "SELECT MAX((SELECT MAX(t) FROM sample WHERE battery = b.id)) FROM battery AS b");
  if (select.Step() != SQLITE_ROW || select.IsNull(0)) return std::nullopt;
  return select.Int(0);
}

std::optional<EstimateHistory> Store::EstimateLessons(std::int64_t now, int utcOffsetSeconds) {
  if (!IsOpen()) return std::nullopt;
  return LoadEstimateHistory(m_db, now, utcOffsetSeconds);
}

WriteOutcome Store::Prune(std::int64_t now, const Retention& retention) {
  if (!IsOpen()) return WriteOutcome::Closed;
  const std::int64_t minuteCutoff = now - std::int64_t{retention.minuteDays} * kSecondsPerDay;
  const std::int64_t hourCutoff = now - std::int64_t{retention.hourDays} * kSecondsPerDay;
  int result = SQLITE_OK;
  {
    sqlite::Transaction transaction(m_db);
    result = transaction.BeginResult();
    // The days since the last one summed up, each from its latest sample
    // (SQLite takes the plain columns from the row of MAX(t)); up to now's
    // day, so that a day of a clock set ahead does not stand for the last.
    sqlite::Statement daily = m_db.Cached(
        "INSERT OR REPLACE INTO daily(battery, day, full_mwh, design_mwh, cycles)"
        " SELECT battery, t / 86400 AS d, full_mwh, design_mwh, cycles"
        " FROM (SELECT battery, t, full_mwh, design_mwh, cycles, MAX(t) FROM sample"
        "  WHERE t >= (SELECT COALESCE(MAX(day), 0) FROM daily WHERE day <= ?1) * 86400 AND t < (?1 + 1) * 86400"
        "  GROUP BY battery, t / 86400)");
    daily.Bind(1, now / kSecondsPerDay);
    if (result == SQLITE_OK) result = daily.Ok() ? daily.Run() : daily.PrepareResult();
    if (result == SQLITE_DONE) result = SQLITE_OK;
    // Older than the minute retention: the first sample of each hour stays.
    sqlite::Statement thin = m_db.Cached(
        "DELETE FROM sample WHERE t < ?1 AND t >= ?2 AND EXISTS(SELECT 1 FROM sample AS k"
        " WHERE k.battery = sample.battery AND k.t >= sample.t - sample.t % 3600 AND k.t < sample.t)");
    thin.Bind(1, minuteCutoff).Bind(2, hourCutoff);
    if (result == SQLITE_OK) result = thin.Ok() ? thin.Run() : thin.PrepareResult();
    if (result == SQLITE_DONE) result = SQLITE_OK;
    // Beyond the hourly retention nothing but the daily rows stays; the
    // sleeps are kept as long as the events.
    static constexpr const char* kDrops[] = {
        "DELETE FROM sample WHERE t < ?1",         "DELETE FROM event WHERE t < ?1",
        "DELETE FROM shown_estimate WHERE t < ?1", "DELETE FROM sleep_energy WHERE start < ?1",
        "DELETE FROM sleep WHERE start < ?1",      "DELETE FROM app_energy WHERE hour < ?1",
    };
    for (const char* sql : kDrops) {
      if (result != SQLITE_OK) break;
      sqlite::Statement drop = m_db.Cached(sql);
      drop.Bind(1, hourCutoff);
      result = drop.Ok() ? drop.Run() : drop.PrepareResult();
      if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    // The quiet minutes go with the minute samples they were taken beside.
    if (result == SQLITE_OK) {
      sqlite::Statement quiet = m_db.Cached("DELETE FROM quiet_minute WHERE t < ?1");
      quiet.Bind(1, minuteCutoff);
      result = quiet.Ok() ? quiet.Run() : quiet.PrepareResult();
      if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    if (result == SQLITE_OK) result = transaction.Commit();
  }
  return Outcome(result, now);
}

}  // namespace history
