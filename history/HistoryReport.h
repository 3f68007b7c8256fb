#pragma once
// The history as a report reads it: every battery ever seen, its samples
// and daily rows over a span, and the events, from a read-only connection
// of its own (the write-ahead log lets it read while the gadget writes).
// Together with the estimate (history/Estimate.h) this is what a report of
// the battery's life is made from.
//
// The file may be anyone's: nothing of its schema runs (no trigger, no
// view), a file holding objects that are not ours is refused, and the
// reader's time, SQLite's memory and the longest value it takes are
// bounded. A file in a folder that cannot be written, where SQLite cannot
// make the log's index, is read as it stands on the disk.

#include "history/HistoryRecords.h"
#include "history/Sqlite.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace history {

struct HistoryReport {
  std::vector<BatteryIdentity> batteries;
  std::vector<Sample> samples;       // by battery, then time
  std::vector<DailyRow> daily;       // by battery, then day
  std::vector<Event> events;         // by time
  std::vector<ShownEstimate> shown;  // by time
  std::vector<SleepRow> sleeps;      // by start
};

enum class ReadOutcome {
  Read,
  Missing,     // no file
  Unreadable,  // not a database, damaged, or not to be opened
  Foreign,     // holds objects that are not ours
  TooLarge,    // took longer, or more memory, than a report may
};

struct ReadBounds {
  // SQLite's memory in the whole process while the reader is open (the
  // writer's connection needs well under a megabyte of it).
  std::int64_t heapBytes = std::int64_t{24} << 20;
  // Steps of SQLite's virtual machine, and seconds of the monotonic clock.
  std::int64_t steps = 4'000'000'000;
  std::int64_t seconds = 30;
  // The longest text a row may hold: the names of a battery, its state,
  // a profile (no kernel attribute is longer than this).
  int longestValue = 256;
};

// The battery's row id in the file beside it.
struct StoredBattery {
  std::int64_t id = 0;
  BatteryIdentity identity;
};

// One line of the energy per application over a span, its rows summed up.
struct AppTotal {
  std::string desktopId;  // as AppShare's
  std::string name;       // the newest row's
  std::int64_t seconds = 0;
  std::int64_t cpuMs = 0;
  std::int64_t energyUwh = 0;
};

// One read-only snapshot of the file, from Open to the reader's end. The
// reads give false on failure; Outcome then says why.
class HistoryReader {
 public:
  HistoryReader() = default;
  ~HistoryReader();
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;

  ReadOutcome Open(const std::filesystem::path& path, const ReadBounds& bounds = {});
  // Why the last read failed.
  ReadOutcome Outcome() const;

  // The first `most` batteries, by row id.
  bool Batteries(std::size_t most, std::vector<StoredBattery>& batteries);
  // The battery's newest sample before `before`; nothing without one.
  bool Latest(const StoredBattery& battery, std::int64_t before, std::optional<Sample>& sample);
  // The battery's last `most` days with 0 <= day * 86400 < before, by day.
  bool Daily(const StoredBattery& battery, std::int64_t before, std::size_t most, std::vector<DailyRow>& daily);
  // The last `most` sleeps begun with 0 <= start < before, by start, with
  // the energies of the batteries given (at most `mostEnergies` of them all).
  bool Sleeps(const std::vector<StoredBattery>& batteries, std::int64_t before, std::size_t most,
              std::size_t mostEnergies, std::vector<SleepRow>& sleeps);
  // The last `most` shown estimates with from <= t < to, by time.
  bool Shown(std::int64_t from, std::int64_t to, std::size_t most, std::vector<ShownEstimate>& shown);
  // Every moment with from <= t < to, in order: the samples of the
  // batteries given at that time, in their order. Nothing is kept between
  // two moments: the samples handed over are the reader's own.
  using MomentVisit = std::function<void(std::int64_t time, const std::vector<const Sample*>& samples)>;
  bool EachMoment(const std::vector<StoredBattery>& batteries, std::int64_t from, std::int64_t to,
                  const MomentVisit& visit);

  // The energy per application of the rows with from <= hour < to, of the
  // discharge begun at `discharge` alone where one is given, a line each:
  // the idle, the rest, and the `most` applications that took the most;
  // the others' sums go to the rest. Nothing from a file of a layout
  // before the applications.
  bool AppTotals(std::int64_t from, std::int64_t to, std::optional<std::int64_t> discharge, std::size_t most,
                 std::vector<AppTotal>& totals);
  // The start of the discharge of the newest rows with hour < before;
  // nothing without one.
  bool NewestDischarge(std::int64_t before, std::optional<std::int64_t>& start);

  // Everything with from <= time < to, as LoadHistoryReport gives it.
  std::optional<HistoryReport> Everything(std::int64_t from, std::int64_t to);

  struct Budget {
    std::int64_t calls = 0;
    std::int64_t mostCalls = 0;
    std::int64_t deadlineMs = 0;
    bool spent = false;
  };

 private:
  bool Failed(int result);
  void Close();
  // Whether the file's layout has the table; false when that cannot be told.
  bool LookFor(const char* table, bool& has);

  sqlite::Database m_db;
  Budget m_budget;
  std::optional<std::int64_t> m_heapBefore;
  int m_failure = 0;
};

// The rows with from <= time < to; nothing when the file cannot be read.
std::optional<HistoryReport> LoadHistoryReport(const std::filesystem::path& path, std::int64_t from, std::int64_t to);

// The sleep begun last, on a connection already open (the writer's);
// nothing when there is none or the file cannot be read.
std::optional<SleepRow> LoadNewestSleep(sqlite::Database& db);

}  // namespace history
