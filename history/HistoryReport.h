#pragma once
// The history as a report reads it: every battery ever seen, its samples
// and daily rows over a span, and the events, from a read-only connection
// of its own (the write-ahead log lets it read while the gadget writes).
// Together with the estimate (history/Estimate.h) this is what a report of
// the battery's life is made from.

#include "history/HistoryRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace history {

namespace sqlite {
class Database;
}

struct HistoryReport {
  std::vector<BatteryIdentity> batteries;
  std::vector<Sample> samples;       // by battery, then time
  std::vector<DailyRow> daily;       // by battery, then day
  std::vector<Event> events;         // by time
  std::vector<ShownEstimate> shown;  // by time
  std::vector<SleepRow> sleeps;      // by start
};

// The rows with from <= time < to; nothing when the file cannot be read.
std::optional<HistoryReport> LoadHistoryReport(const std::filesystem::path& path, std::int64_t from, std::int64_t to);

// The samples of every battery at one time, by battery.
using MomentVisitor = std::function<void(const std::vector<Sample>& moment)>;

// The same rows without the events, and with the samples handed to `visit`
// one moment at a time, by time, instead of kept: what is held at once is a
// moment, however long the history.
std::optional<HistoryReport> StreamHistoryReport(const std::filesystem::path& path, std::int64_t from, std::int64_t to,
                                                 const MomentVisitor& visit);

// The sleep begun last, on a connection already open (the writer's);
// nothing when there is none or the file cannot be read.
std::optional<SleepRow> LoadNewestSleep(sqlite::Database& db);

}  // namespace history
