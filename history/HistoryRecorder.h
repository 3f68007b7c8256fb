#pragma once
// The history's writer: a thread of its own that owns the store, and a
// bounded queue that the UI thread posts records to without ever waiting on
// the disk. The thread opens the file on the first records, writes each
// batch in one transaction and thins the history out once an hour (by the
// samples' own times, where they can be trusted: history/HistoryDecisions.h).
// A file that cannot be written, or one of a later release, turns recording
// off for the session; a busy file (another gadget) or a failed write (a
// full disk) drops what was posted meanwhile and is tried again with the
// next records. On first opening the file it reads the sleep begun last,
// for the window to show, and learns from the last days' samples what the
// estimate takes from the history (again once a day, after a thinning).

#include "history/EstimateHistory.h"
#include "history/HistoryRecords.h"
#include "platform/Background.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace history {

enum class RecorderState {
  Starting,   // nothing written yet
  Recording,  // the last batch was written
  Waiting,    // busy or failing: the next records try again
  Off,        // read-only or a later release's file: nothing more is written
};

struct RecorderCounts {
  RecorderState state = RecorderState::Starting;
  std::uint64_t written = 0;  // records
  std::uint64_t dropped = 0;  // records refused: queue full, disk full, busy, off
  std::uint64_t movedAside = 0;
};

class Recorder {
 public:
  static constexpr std::size_t kDefaultCapacity = 1024;
  // At the end, what is queued gets this long to reach the disk.
  static constexpr int kStopWaitMs = 2000;
  static constexpr std::int64_t kLearnEverySeconds = 86400;
  // The quiet minutes read on opening: a day of them.
  static constexpr std::size_t kMostQuietPowers = 1440;

  Recorder(std::filesystem::path path, Retention retention, std::size_t capacity = kDefaultCapacity);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Never waits on the disk. False when the record was dropped: the queue is
  // full or recording is off.
  bool Post(Record record);
  RecorderCounts Counts() const;
  // The number of records posted so far: after a Post that returned true,
  // the ticket of that record.
  std::uint64_t Posted() const;
  // Whether the writer is done with the record of this ticket (written or
  // not). Never waits: the UI thread asks again later.
  bool Settled(std::uint64_t ticket) const;
  // The sleep begun last in the file as the writer found it on opening it,
  // before anything of this session was written: handed over once, and
  // nothing before the file is open. Never waits.
  std::optional<SleepRow> TakeNewestSleep();
  // What the estimate learned from the file, handed over once each time it
  // is learned anew; nothing meanwhile. Never waits.
  std::optional<EstimateHistory> TakeEstimateLessons();
  // The powers of the newest quiet minutes in the file as the writer found
  // it on opening it (newest first), handed over once; nothing before the
  // file is open. Never waits.
  std::optional<std::vector<std::int64_t>> TakeQuietPowers();
  // Waits until everything posted so far has been handled; false when that
  // took longer than timeoutMs. For tests and the end.
  bool Flush(int timeoutMs);

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
  platform::Task m_writer;
};

}  // namespace history
