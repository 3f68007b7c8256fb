/*
 * Opens one cursor for each battery over the last kLearnDays and merges them by time. Each round
 * takes the earliest time any cursor stands at, adds the rows of that time to one moment, moves
 * those cursors on and gives the moment to the learner. A read error at any point gives up the
 * whole result.
 */
#include "history/EstimateHistoryLoad.h"

#include "history/Sqlite.h"

#include <sqlite3.h>

#include <limits>
#include <memory>
#include <vector>

namespace history {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// More batteries than a machine has are someone else's file.
constexpr std::size_t kMostBatteries = 8;

// The merge relies on ORDER BY t, and Cursor::Next() reads the columns by their position here.
constexpr char kSamplesOfBattery[] =
    "SELECT t, energy_mwh, full_mwh, power_mw, status, mains, profile, end_threshold FROM sample"
    " WHERE battery = ?1 AND t >= ?2 AND t <= ?3 ORDER BY t";

// Keeps a NULL apart from a stored 0, so that LearnMoment::Add can see that a figure is missing.
std::optional<std::int64_t> OptionalInt(const sqlite::Statement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  return row.Int(column);
}

// One battery's samples, a row ahead.
class Cursor {
 public:
  // Reads the first row at once, so Time() and Current() are valid unless the cursor is done or
  // failed.
  Cursor(sqlite::Database& db, std::int64_t battery, std::int64_t from, std::int64_t to)
      : m_rows(db, kSamplesOfBattery) {
    if (!m_rows.Ok()) {
      m_failed = true;
      return;
    }
    m_rows.Bind(1, battery).Bind(2, from).Bind(3, to);
    Next();
  }
  bool Failed() const { return m_failed; }
  bool Done() const { return m_done; }
  std::int64_t Time() const { return m_sample.time; }
  const Sample& Current() const { return m_sample; }
  void Next() {
    const int step = m_rows.Step();
    if (step != SQLITE_ROW) {
      m_done = true;
      // An error ends the rows too; only m_failed tells it from a proper end.
      m_failed = step != SQLITE_DONE;
      return;
    }
    m_sample.time = m_rows.Int(0);
    m_sample.energyMwh = OptionalInt(m_rows, 1);
    m_sample.fullMwh = OptionalInt(m_rows, 2);
    m_sample.powerMw = OptionalInt(m_rows, 3);
    m_sample.status = m_rows.Text(4);
    m_sample.mains = m_rows.Int(5) != 0;
    m_sample.profile = m_rows.Text(6);
    m_sample.endThreshold = OptionalInt(m_rows, 7);
  }

 private:
  sqlite::Statement m_rows;
  Sample m_sample;
  bool m_done = false;
  bool m_failed = false;
};

}  // namespace

std::optional<EstimateHistory> LoadEstimateHistory(sqlite::Database& db, std::int64_t now, int utcOffsetSeconds) {
  std::vector<std::int64_t> batteries;
  {
    sqlite::Statement ids(db, "SELECT id FROM battery ORDER BY id");
    if (!ids.Ok()) return std::nullopt;
    // Starts as SQLITE_ROW so that stopping at kMostBatteries passes the check below as no error.
    int step = SQLITE_ROW;
    while (batteries.size() < kMostBatteries && (step = ids.Step()) == SQLITE_ROW) batteries.push_back(ids.Int(0));
    if (step != SQLITE_ROW && step != SQLITE_DONE) return std::nullopt;
  }
  const std::int64_t from = now - std::int64_t{kLearnDays} * kSecondsPerDay;
  std::vector<std::unique_ptr<Cursor>> cursors;
  for (const std::int64_t battery : batteries) {
    cursors.push_back(std::make_unique<Cursor>(db, battery, from, now));
    if (cursors.back()->Failed()) return std::nullopt;
  }
  EstimateLearner learner(utcOffsetSeconds);
  for (;;) {
    // The largest value stands for no row left. With one battery at 60 and 120 and another at 120
    // only, the moments hold one battery, then two, and the learner does not pair them.
    std::int64_t time = std::numeric_limits<std::int64_t>::max();
    for (const auto& cursor : cursors) {
      if (!cursor->Done()) time = std::min(time, cursor->Time());
    }
    if (time == std::numeric_limits<std::int64_t>::max()) break;
    LearnMoment moment;
    moment.time = time;
    for (const auto& cursor : cursors) {
      if (cursor->Done() || cursor->Time() != time) continue;
      moment.Add(cursor->Current());
      // Next() overwrites the sample, so it must come after Add().
      cursor->Next();
      if (cursor->Failed()) return std::nullopt;
    }
    learner.Add(moment);
  }
  return learner.Result();
}

}  // namespace history
