/*
 * Reads the battery history back out of its SQLite file into plain structs. HistoryReader::Open
 * comes first: it sets the heap bound and the step budget, begins the snapshot and checks the
 * schema, and the later reads rely on all of that. Below it, free functions each run one query and
 * hand back SQLite's result code or a bool. The bounded reads put a failing code into m_failure,
 * from which Outcome, together with the budget, picks the reason. Close ends the snapshot and
 * gives the process its former heap limit back. LoadNewestSleep goes round the reader and uses the
 * same load functions on its caller's connection.
 */
#include "history/HistoryReport.h"

#include "history/HistorySchema.h"
#include "platform/Clock.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace history {
namespace {

constexpr std::int64_t kAll = -1;  // SQLite's LIMIT without a limit
constexpr std::int64_t kSecondsPerDay = 86400;
// The layout from which each shown time to empty keeps the charge it ran to.
constexpr std::int64_t kTargetedLayout = 4;
constexpr int kBusyTimeoutMs = 250;
// The budget is looked at every so many steps of the virtual machine.
constexpr int kStepsPerLook = 1000;
constexpr std::int64_t kMsPerSecond = 1000;
// 65536 bytes, in force only while Open reads the schema; afterwards the far smaller
// ReadBounds::longestValue takes its place.
constexpr int kLongestSchemaText = 1 << 16;

using BatteriesById = std::map<std::int64_t, BatteryIdentity>;

// Keeps an unknown figure (NULL) apart from a stored zero, which a plain integer read would merge.
std::optional<std::int64_t> Optional(const sqlite::Statement& statement, int column) {
  if (statement.IsNull(column)) return std::nullopt;
  return statement.Int(column);
}

// Turns a caller's count into a LIMIT: 5 stays 5 and 0 gives no rows, while a count at or past the
// largest 64-bit signed value becomes -1, so that it cannot turn into some other negative number
// in the cast.
std::int64_t Limit(std::size_t most) {
  return most >= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) ? kAll
                                                                                    : static_cast<std::int64_t>(most);
}

// The columns of a sample from t on, as kSampleColumns names them.
constexpr char kSampleColumns[] =
    "t, energy_mwh, full_mwh, design_mwh, power_mw, status, mains, profile, cycles, end_threshold";

// Reads ten columns by position, so their order must match kSampleColumns. `first` is 1 where the
// battery's id leads the row (LoadSamples) and 0 where the query names one battery. The battery is
// left untouched, which lets EachMoment set it once and refill the same sample for each row.
void FillSample(const sqlite::Statement& select, int first, Sample& sample) {
  sample.time = select.Int(first);
  sample.energyMwh = Optional(select, first + 1);
  sample.fullMwh = Optional(select, first + 2);
  sample.designMwh = Optional(select, first + 3);
  sample.powerMw = Optional(select, first + 4);
  sample.status = select.Text(first + 5);
  sample.mains = select.Int(first + 6) != 0;
  sample.profile = select.Text(first + 7);
  sample.cycles = Optional(select, first + 8);
  sample.endThreshold = Optional(select, first + 9);
}

// An id without a battery row gives an empty identity, so the row that names it is still kept.
BatteryIdentity IdentityOf(const BatteriesById& byId, std::int64_t id) {
  const auto found = byId.find(id);
  return found == byId.end() ? BatteryIdentity{} : found->second;
}

// Appends to `batteries`, and gives true only when the rows ran out by themselves; after a failure
// the rows read until then are still in it.
bool LoadBatteries(sqlite::Database& db, std::int64_t limit, std::vector<StoredBattery>& batteries) {
  sqlite::Statement select(db, "SELECT id, model, serial, design_mwh FROM battery ORDER BY id LIMIT ?1");
  select.Bind(1, limit);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW)
    batteries.push_back({select.Int(0), {select.Text(1), select.Text(2), select.Int(3)}});
  return step == SQLITE_DONE;
}

BatteriesById ById(const std::vector<StoredBattery>& batteries) {
  BatteriesById byId;
  for (const StoredBattery& battery : batteries) byId[battery.id] = battery.identity;
  return byId;
}

// The order by battery, then time, is the one HistoryReport promises for its samples. The span is
// half open: a sample at `to` itself is left out, so adjoining spans share none.
bool LoadSamples(sqlite::Database& db, const BatteriesById& byId, std::int64_t from, std::int64_t to,
                 HistoryReport& report) {
  sqlite::Statement select(db, std::string("SELECT battery, ") + kSampleColumns +
                                   " FROM sample WHERE t >= ?1 AND t < ?2 ORDER BY battery, t");
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    Sample sample;
    sample.battery = IdentityOf(byId, select.Int(0));
    FillSample(select, 1, sample);
    report.samples.push_back(std::move(sample));
  }
  return step == SQLITE_DONE;
}

// The division is a whole-number one, so the day that `from` falls into is included from its
// start. With from = 100000 and to = 172800, 100000 / 86400 gives 1, and day 1 (from 86400) is
// read; day 2 begins at 172800, which is not below `to`, and is left out.
bool LoadDaily(sqlite::Database& db, const BatteriesById& byId, std::int64_t from, std::int64_t to,
               HistoryReport& report) {
  sqlite::Statement select(db,
                           "SELECT battery, day, full_mwh, design_mwh, cycles FROM daily"
                           " WHERE day >= ?1 / 86400 AND day * 86400 < ?2 ORDER BY battery, day");
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    report.daily.push_back({IdentityOf(byId, select.Int(0)), select.Int(1), Optional(select, 2), Optional(select, 3),
                            Optional(select, 4)});
  }
  return step == SQLITE_DONE;
}

// Events of the same second come in the order of their ids, so that the order is the same on each
// read.
bool LoadEvents(sqlite::Database& db, const BatteriesById& byId, std::int64_t from, std::int64_t to,
                HistoryReport& report) {
  sqlite::Statement select(db, "SELECT t, kind, detail, battery FROM event WHERE t >= ?1 AND t < ?2 ORDER BY t, id");
  select.Bind(1, from).Bind(2, to);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    Event event{select.Int(0), select.Text(1), select.Text(2), std::nullopt};
    if (!select.IsNull(3)) {
      // Unlike IdentityOf, an id that is not known leaves the event without a battery instead of
      // giving it an empty one.
      if (const auto found = byId.find(select.Int(3)); found != byId.end()) event.battery = found->second;
    }
    report.events.push_back(std::move(event));
  }
  return step == SQLITE_DONE;
}

// SQLITE_ROW with `has` told, or the failure's code.
int LookForTable(sqlite::Database& db, const char* table, bool& has) {
  sqlite::Statement count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  count.Bind(1, std::string_view(table));
  const int step = count.Step();
  // COUNT(*) gives one row even when nothing matches, so a step other than SQLITE_ROW is a failure
  // and not a missing table.
  has = step == SQLITE_ROW && count.Int(0) > 0;
  return step;
}

// The loads below give SQLITE_DONE, or the code of what failed (memory
// the reader's bound refused, say), which the connection's last code may
// no longer tell.

// The last `limit` with from <= t < to, by time. A file of the layout
// before the shown estimates (a gadget of an older release still running)
// has none of them, and everything else; one of the layout before their
// target has figures that ran to empty.
int LoadShown(sqlite::Database& db, std::int64_t from, std::int64_t to, std::int64_t limit,
              std::vector<ShownEstimate>& shown) {
  bool has = false;
  if (const int step = LookForTable(db, "shown_estimate", has); step != SQLITE_ROW) return step;
  if (!has) return SQLITE_DONE;
  std::int64_t version = 0;
  if (const int step = db.QueryFirst("PRAGMA user_version", version); step != SQLITE_ROW) return step;
  // The inner query takes the newest rows up to the limit and the outer one puts them back in
  // order of time: of the times 10, 20 and 30, a limit of 2 gives 20, 30. The older layout gets a
  // constant 0 in the target's place, so that both texts yield the same four columns and the loop
  // below serves either.
  sqlite::Statement select(db, version >= kTargetedLayout
                                   ? "SELECT * FROM (SELECT t, percent, seconds, target_percent FROM shown_estimate"
                                     " WHERE t >= ?1 AND t < ?2 ORDER BY t DESC LIMIT ?3) ORDER BY t"
                                   : "SELECT * FROM (SELECT t, percent, seconds, 0 FROM shown_estimate"
                                     " WHERE t >= ?1 AND t < ?2 ORDER BY t DESC LIMIT ?3) ORDER BY t");
  select.Bind(1, from).Bind(2, to).Bind(3, limit);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW)
    shown.push_back({select.Int(0), static_cast<int>(select.Int(1)), select.Int(2), static_cast<int>(select.Int(3))});
  return step;
}

// Each sleep's energies, through the key, `limit` rows of them at most in all.
int LoadSleepEnergies(sqlite::Database& db, const BatteriesById& byId, std::int64_t limit,
                      std::vector<SleepRow>& sleeps) {
  sqlite::Statement select(db,
                           "SELECT side, battery, energy_mwh, full_mwh FROM sleep_energy WHERE start = ?1"
                           " ORDER BY side, battery LIMIT ?2");
  // Goes from the newest sleep to the oldest, so that when the limit runs out it is the oldest
  // that stay without energies. With a limit of 3 and two rows a sleep, the newest gets both, the
  // one before it gets one, and the loop ends. A negative limit is never counted down and so never
  // reaches 0.
  for (auto row = sleeps.rbegin(); row != sleeps.rend() && limit != 0; ++row) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this must come
    // before the Bind.
    select.Reset();
    select.Bind(1, row->start).Bind(2, limit);
    int step = SQLITE_OK;
    while ((step = select.Step()) == SQLITE_ROW) {
      // Only the next sleep's query sees the lower figure; the one running was bound to what was
      // left when it began.
      if (limit > 0) --limit;
      SleepEnergy energy{IdentityOf(byId, select.Int(1)), Optional(select, 2), Optional(select, 3)};
      (select.Int(0) == 0 ? row->before : row->after).push_back(std::move(energy));
    }
    if (step != SQLITE_DONE) return step;
  }
  return SQLITE_DONE;
}

// The sleeps with from <= start < to, by start: the last `limit` of them,
// all for a negative limit. A file of a layout before the sleeps has none.
int LoadSleeps(sqlite::Database& db, const BatteriesById& byId, std::int64_t from, std::int64_t to, std::int64_t limit,
               std::int64_t energyLimit, std::vector<SleepRow>& sleeps) {
  bool has = false;
  if (const int step = LookForTable(db, "sleep", has); step != SQLITE_ROW) return step;
  if (!has) return SQLITE_DONE;
  // Newest first inside for the limit, then by start outside, as in LoadShown. LoadSleepEnergies
  // depends on this ascending order when it walks from the back.
  sqlite::Statement select(db,
                           "SELECT * FROM (SELECT start, end, mains_before, mains_after, requested FROM sleep"
                           " WHERE start >= ?1 AND start < ?2 ORDER BY start DESC LIMIT ?3) ORDER BY start");
  select.Bind(1, from).Bind(2, to).Bind(3, limit);
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    SleepRow row;
    row.start = select.Int(0);
    row.end = Optional(select, 1);
    row.mainsBefore = select.Int(2) != 0;
    // Stays empty for a sleep whose end was not recorded, so that "unknown" is not read as "on
    // battery".
    if (!select.IsNull(3)) row.mainsAfter = select.Int(3) != 0;
    row.requestedByGadget = select.Int(4) != 0;
    sleeps.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) return step;
  return LoadSleepEnergies(db, byId, energyLimit, sleeps);
}

// SQLite calls this after every kStepsPerLook steps, and a non-zero answer ends the running
// statement with SQLITE_INTERRUPT. `spent` is not cleared until the next Open, so once the budget
// is gone each later look stops its statement too. The calls add up over all reads of the
// snapshot, not per query.
int Progress(void* data) {
  auto& budget = *static_cast<HistoryReader::Budget*>(data);
  if (++budget.calls > budget.mostCalls || platform::MonotonicNowMs() > budget.deadlineMs) budget.spent = true;
  return budget.spent ? 1 : 0;
}

// A folder that cannot be written has no room for the log's index: the
// file is then read as it stands on the disk.
bool WantsImmutable(int result) {
  const int primary = sqlite::Primary(result);
  return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY;
}

// One cursor over a battery's samples, by time.
struct Cursor {
  std::unique_ptr<sqlite::Statement> select;
  Sample sample;
  // SQLITE_ROW means that `sample` holds a row not yet visited, SQLITE_DONE that the battery has
  // no more; anything else is a failure.
  int step = SQLITE_DONE;
};

}  // namespace

HistoryReader::~HistoryReader() { Close(); }

// May be called again at no cost: m_heapBefore is set only while this reader's limit is in force,
// so an earlier limit is put back once. The connection is closed before that, while its memory
// still counts against the reader's bound.
void HistoryReader::Close() {
  if (m_db.IsOpen()) m_db.Exec("COMMIT");
  m_db.Close();
  if (m_heapBefore) sqlite3_hard_heap_limit64(*m_heapBefore);
  m_heapBefore.reset();
}

// Tries the file as an ordinary read-only one first, and as an immutable one only when the first
// reads failed in the way WantsImmutable accepts. Any connection still open from an earlier call
// is closed first, so a reader can be used for one file after another.
ReadOutcome HistoryReader::Open(const std::filesystem::path& path, const ReadBounds& bounds) {
  Close();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return ReadOutcome::Missing;
  sqlite::SetUpProcess();
  // The limit holds for the whole process, and the call returns the one before it, which Close
  // needs. It is set ahead of opening, so that reading the schema falls under it as well.
  m_heapBefore = sqlite3_hard_heap_limit64(bounds.heapBytes);
  // The step bound is counted in looks: 4,000,000,000 steps at 1000 a look are 4,000,000 calls. A
  // bound under 1000 steps would divide to 0, hence the floor of one call.
  m_budget = {0, std::max<std::int64_t>(1, bounds.steps / kStepsPerLook),
              platform::MonotonicNowMs() + bounds.seconds * kMsPerSecond, false};
  m_failure = SQLITE_OK;
  for (const sqlite::Database::Mode mode :
       {sqlite::Database::Mode::ReadOnly, sqlite::Database::Mode::ReadOnlyImmutable}) {
    if (const int opened = m_db.Open(path.string(), mode); opened != SQLITE_OK) {
      Failed(opened);
      return Outcome();
    }
    // Comes before the first statement runs, since the file's schema may be anyone's.
    if (const int distrusted = m_db.Distrust(); distrusted != SQLITE_OK) {
      Failed(distrusted);
      Close();
      return Outcome();
    }
    sqlite3* handle = m_db.Handle();
    // The schema's own texts are longer than any row's.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, kLongestSchemaText);
    // SQLite keeps the pointer to m_budget, so the budget has to live as long as the connection;
    // both are members, and the reader cannot be copied.
    sqlite3_progress_handler(handle, kStepsPerLook, Progress, &m_budget);
    m_db.SetBusyTimeout(kBusyTimeoutMs);
    // Sorts and temporary tables stay in memory, under the heap's bound,
    // rather than filling a temporary file. The rows are read once, in
    // order: a small page cache does, and the reader may run inside the
    // gadget. One snapshot for all the reads.
    int result = m_db.Exec("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-64; BEGIN");
    // A plain BEGIN waits for the first read before it fixes the snapshot, and this is that read.
    // The schema is then checked in the same snapshot that the later reads see, so no writer can
    // change it in between.
    std::int64_t version = 0;
    if (result == SQLITE_OK) result = m_db.QueryFirst("PRAGMA user_version", version);
    SchemaCheck check = SchemaCheck::Failed;
    if (result == SQLITE_ROW) check = CheckSchema(m_db, version, result);
    if (check == SchemaCheck::Ours) {
      // From here on a longer text makes its read fail with SQLITE_TOOBIG, which Outcome tells as
      // TooLarge. It can only be lowered once the schema, with its longer texts, has been read.
      sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, bounds.longestValue);
      return ReadOutcome::Read;
    }
    if (check == SchemaCheck::Foreign) {
      Close();
      return ReadOutcome::Foreign;
    }
    // The immutable mode is the last one to try, so a failure in it is final. SQLITE_DONE is no
    // failure code, though no verdict was reached, and is recorded as SQLITE_ERROR.
    if (mode != sqlite::Database::Mode::ReadOnly || !WantsImmutable(result)) {
      Failed(result == SQLITE_DONE ? SQLITE_ERROR : result);
      return Outcome();
    }
    // Closes the connection alone and not through Close(), so that the heap limit, m_heapBefore
    // and what is left of the budget carry over to the second try.
    m_db.Close();
  }
  return ReadOutcome::Unreadable;
}

// Returns false in every case, so that a read can note its code and give up in one statement.
bool HistoryReader::Failed(int result) {
  m_failure = result;
  return false;
}

// A spent budget counts before the code is looked at, whatever the statement reported. Memory
// refused, a value too long and an interrupt are bounds being met as well; every other code means
// that the file could not be read.
ReadOutcome HistoryReader::Outcome() const {
  const int primary = sqlite::Primary(m_failure);
  if (m_budget.spent || primary == SQLITE_NOMEM || primary == SQLITE_TOOBIG || primary == SQLITE_INTERRUPT)
    return ReadOutcome::TooLarge;
  return ReadOutcome::Unreadable;
}

bool HistoryReader::Batteries(std::size_t most, std::vector<StoredBattery>& batteries) {
  if (!LoadBatteries(m_db, Limit(most), batteries)) return Failed(sqlite3_errcode(m_db.Handle()));
  return true;
}

// No sample before `before` is a success with `sample` empty. It is emptied ahead of each return,
// so a caller never finds the sample of an earlier call in it after a failure.
bool HistoryReader::Latest(const StoredBattery& battery, std::int64_t before, std::optional<Sample>& sample) {
  sqlite::Statement select(m_db, std::string("SELECT ") + kSampleColumns +
                                     " FROM sample WHERE battery = ?1 AND t < ?2 ORDER BY t DESC LIMIT 1");
  select.Bind(1, battery.id).Bind(2, before);
  const int step = select.Step();
  sample.reset();
  if (step == SQLITE_DONE) return true;
  if (step != SQLITE_ROW) return Failed(step);
  sample.emplace();
  sample->battery = battery.identity;
  FillSample(select, 0, *sample);
  return true;
}

// Turns `before` into the first day left out, rounding up: 86400 gives 86399 / 86400 + 1 = 1, so
// day 0 alone, and 86401 gives 2, as day 1 has begun by then. Comparing the bare day lets SQLite
// search by it, which a product in the condition would not. Zero or less gives no days.
bool HistoryReader::Daily(const StoredBattery& battery, std::int64_t before, std::size_t most,
                          std::vector<DailyRow>& daily) {
  // day * 86400 < before, as a range of the key.
  const std::int64_t endDay = before <= 0 ? 0 : (before - 1) / kSecondsPerDay + 1;
  sqlite::Statement select(m_db,
                           "SELECT day, full_mwh, design_mwh, cycles FROM daily WHERE battery = ?1 AND day >= 0"
                           " AND day < ?2 ORDER BY day DESC LIMIT ?3");
  select.Bind(1, battery.id).Bind(2, endDay).Bind(3, Limit(most));
  // `daily` may already hold another battery's days; only the rows added here are turned round
  // below.
  const std::size_t first = daily.size();
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW)
    daily.push_back({battery.identity, select.Int(0), Optional(select, 1), Optional(select, 2), Optional(select, 3)});
  if (step != SQLITE_DONE) return Failed(step);
  std::reverse(daily.begin() + static_cast<std::ptrdiff_t>(first), daily.end());
  return true;
}

// Energies of a battery that is not in `batteries` are still read, under an empty identity, and
// count towards mostEnergies. `sleeps` should come in empty, since energies are read for each
// sleep in it.
bool HistoryReader::Sleeps(const std::vector<StoredBattery>& batteries, std::int64_t before, std::size_t most,
                           std::size_t mostEnergies, std::vector<SleepRow>& sleeps) {
  if (const int step = LoadSleeps(m_db, ById(batteries), 0, before, Limit(most), Limit(mostEnergies), sleeps);
      step != SQLITE_DONE)
    return Failed(step);
  return true;
}

bool HistoryReader::Shown(std::int64_t from, std::int64_t to, std::size_t most, std::vector<ShownEstimate>& shown) {
  if (const int step = LoadShown(m_db, from, to, Limit(most), shown); step != SQLITE_DONE) return Failed(step);
  return true;
}

// Merges one time-ordered query per battery, with a single row of each in memory. With one battery
// at 60 and 120 and another at 120 and 180, the visits are 60 with the first, 120 with both and
// 180 with the second. No batteries, or no rows, give true without a visit.
bool HistoryReader::EachMoment(const std::vector<StoredBattery>& batteries, std::int64_t from, std::int64_t to,
                               const MomentVisit& visit) {
  const std::string sql =
      std::string("SELECT ") + kSampleColumns + " FROM sample WHERE battery = ?1 AND t >= ?2 AND t < ?3 ORDER BY t";
  // Sized once and not grown afterwards: `moment` and `taken` point into it.
  std::vector<Cursor> cursors(batteries.size());
  for (std::size_t i = 0; i < batteries.size(); ++i) {
    Cursor& cursor = cursors[i];
    cursor.select = std::make_unique<sqlite::Statement>(m_db, sql);
    cursor.select->Bind(1, batteries[i].id).Bind(2, from).Bind(3, to);
    cursor.sample.battery = batteries[i].identity;
  }
  const auto advance = [](Cursor& cursor) {
    cursor.step = cursor.select->Step();
    if (cursor.step == SQLITE_ROW) FillSample(*cursor.select, 0, cursor.sample);
  };
  for (Cursor& cursor : cursors) advance(cursor);
  std::vector<const Sample*> moment;
  std::vector<Cursor*> taken;
  for (;;) {
    std::optional<std::int64_t> time;
    for (const Cursor& cursor : cursors) {
      // Checked before the visit, so no moment is handed over while a battery's row is missing
      // through a failure. Moments visited earlier are not taken back, and the caller has to drop
      // them when this gives false.
      if (cursor.step != SQLITE_ROW && cursor.step != SQLITE_DONE) return Failed(cursor.step);
      if (cursor.step == SQLITE_ROW && (!time || cursor.sample.time < *time)) time = cursor.sample.time;
    }
    if (!time) return true;
    moment.clear();
    taken.clear();
    for (Cursor& cursor : cursors) {
      if (cursor.step != SQLITE_ROW || cursor.sample.time != *time) continue;
      moment.push_back(&cursor.sample);
      taken.push_back(&cursor);
    }
    visit(*time, moment);
    // Only after the visit, because advancing overwrites the samples the visitor was given; the
    // pointers hold during the call alone. Batteries whose next row is later keep it for a coming
    // round.
    for (Cursor* cursor : taken) advance(*cursor);
  }
}

bool HistoryReader::LookFor(const char* table, bool& has) {
  if (const int step = LookForTable(m_db, table, has); step != SQLITE_ROW) return Failed(step);
  return true;
}

bool HistoryReader::AppTotals(std::int64_t from, std::int64_t to, std::optional<std::int64_t> discharge,
                              std::size_t most, std::vector<AppTotal>& totals) {
  totals.clear();
  bool has = false;
  if (!LookFor("app_energy", has)) return false;
  if (!has) return true;
  // An application with a desktop entry is one line whatever its name was
  // (the language may have changed); one without is one by its name. The
  // name is the newest row's (SQLite takes it from the row of MAX(hour)).
  sqlite::Statement select(m_db,
                           "SELECT desktop_id, name, MAX(hour), SUM(seconds), SUM(cpu_ms), SUM(energy_uwh)"
                           " FROM app_energy WHERE hour >= ?1 AND hour < ?2 AND (?3 IS NULL OR discharge = ?3)"
                           " GROUP BY desktop_id, CASE WHEN desktop_id = '' THEN name ELSE '' END"
                           " ORDER BY SUM(energy_uwh) DESC, desktop_id, name");
  // Without a discharge the third parameter is NULL, which switches that condition off and takes
  // every discharge in the span.
  select.Bind(1, from).Bind(2, to).Bind(3, discharge);
  std::optional<AppTotal> rest;
  std::int64_t leftOutUwh = 0, leftOutMs = 0;
  std::size_t apps = 0;
  int step = SQLITE_OK;
  while ((step = select.Step()) == SQLITE_ROW) {
    AppTotal total{select.Text(0), select.Text(1), select.Int(3), select.Int(4), select.Int(5)};
    // Held back to the end, since the applications left out are still to be added to it. The
    // grouping gives this id a single row, so the assignment replaces nothing.
    if (total.desktopId == apps::kOtherId) {
      total.name.clear();
      rest = std::move(total);
      continue;
    }
    const bool line = total.desktopId == apps::kIdleId;
    if (line) total.name.clear();
    // The rows come by falling energy, so the first `most` are the largest. With most = 2 and
    // energies of 50, 30, 20 and 5, the first two get lines and 25 goes to the rest; the idle does
    // not use up a place.
    if (!line && apps >= most) {
      leftOutUwh += total.energyUwh;
      leftOutMs += total.cpuMs;
      continue;
    }
    if (!line) ++apps;
    totals.push_back(std::move(total));
  }
  if (step != SQLITE_DONE) return Failed(step);
  // The rest gets a line if it has rows of its own or if something was left out, and is last
  // whatever its size. Only energy and processor time are added: seconds are those of windows that
  // applications share, and their sum would count the same time repeatedly.
  if (rest || leftOutUwh > 0 || leftOutMs > 0) {
    if (!rest) rest = AppTotal{apps::kOtherId, "", 0, 0, 0};
    rest->energyUwh += leftOutUwh;
    rest->cpuMs += leftOutMs;
    totals.push_back(std::move(*rest));
  }
  return true;
}

bool HistoryReader::NewestDischarge(std::int64_t before, std::optional<std::int64_t>& start) {
  start.reset();
  bool has = false;
  if (!LookFor("app_energy", has)) return false;
  if (!has) return true;
  // The newest hour may hold rows of two discharges, and the greater start is the later one. With
  // no row before `before`, the inner MAX is NULL and matches nothing; the outer one still gives a
  // row, holding NULL, and `start` stays empty.
  sqlite::Statement select(m_db,
                           "SELECT MAX(discharge) FROM app_energy WHERE hour ="
                           " (SELECT MAX(hour) FROM app_energy WHERE hour < ?1)");
  select.Bind(1, before);
  const int step = select.Step();
  if (step != SQLITE_ROW) return Failed(step == SQLITE_DONE ? SQLITE_ERROR : step);
  if (!select.IsNull(0)) start = select.Int(0);
  return true;
}

// Gives all or nothing: the first load that fails ends the chain and the rows read so far are
// dropped. The batteries are listed whatever the span. No row limits apply here, so only the
// bounds given to Open hold the size down.
std::optional<HistoryReport> HistoryReader::Everything(std::int64_t from, std::int64_t to) {
  HistoryReport report;
  std::vector<StoredBattery> batteries;
  if (!LoadBatteries(m_db, kAll, batteries)) return std::nullopt;
  for (const StoredBattery& battery : batteries) report.batteries.push_back(battery.identity);
  const BatteriesById byId = ById(batteries);
  const bool loaded = LoadSamples(m_db, byId, from, to, report) && LoadDaily(m_db, byId, from, to, report) &&
                      LoadEvents(m_db, byId, from, to, report) &&
                      LoadShown(m_db, from, to, kAll, report.shown) == SQLITE_DONE &&
                      LoadSleeps(m_db, byId, from, to, kAll, kAll, report.sleeps) == SQLITE_DONE;
  if (!loaded) return std::nullopt;
  return report;
}

// Uses the default bounds. The reader ends with this call, which closes the file and restores the
// heap limit; the reason for a failure goes with it.
std::optional<HistoryReport> LoadHistoryReport(const std::filesystem::path& path, std::int64_t from, std::int64_t to) {
  HistoryReader reader;
  if (reader.Open(path) != ReadOutcome::Read) return std::nullopt;
  return reader.Everything(from, to);
}

// The limit of 1 picks the latest start and the span is left wide open, so a start before 1970
// counts too. Budget, heap bound and snapshot belong to the reader and play no part here: the
// queries run under whatever the caller has set on its connection.
std::optional<SleepRow> LoadNewestSleep(sqlite::Database& db) {
  std::vector<StoredBattery> batteries;
  std::vector<SleepRow> sleeps;
  if (!LoadBatteries(db, kAll, batteries) ||
      LoadSleeps(db, ById(batteries), std::numeric_limits<std::int64_t>::min(),
                 std::numeric_limits<std::int64_t>::max(), 1, kAll, sleeps) != SQLITE_DONE ||
      sleeps.empty())
    return std::nullopt;
  return std::move(sleeps.front());
}

}  // namespace history
