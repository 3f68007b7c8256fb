/*
 * Callers post records into a bounded queue, and one background thread takes the whole queue at a
 * time and writes it to the store. The two sides share one Shared object: a mutex guards the
 * queue, the tickets and the results handed back, while state and counts are atomics readable
 * without it. The store is used by the writer thread alone. Destruction sets stop and wakes the
 * writer, which still works through what is queued before it closes the store.
 */
#include "history/HistoryRecorder.h"

#include "history/HistoryDecisions.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace history {

struct Recorder::Shared {
  Shared(std::filesystem::path file, Retention keep, std::size_t limit)
      : path(std::move(file)), retention(keep), capacity(limit) {}

  const std::filesystem::path path;
  const Retention retention;
  const std::size_t capacity;

  mutable std::mutex mutex;
  std::condition_variable wake;     // records posted, or stop
  std::condition_variable settled;  // a batch handled, or the thread ended
  std::deque<Record> queue;
  // posted and handled count the same accepted records, so a value of posted serves as a ticket
  // that handled later reaches. Records refused by Post() are in neither.
  std::uint64_t posted = 0;                              // under mutex
  std::uint64_t handled = 0;                             // under mutex
  std::optional<SleepRow> newestSleep;                   // under mutex
  std::optional<EstimateHistory> lessons;                // under mutex
  std::optional<std::vector<std::int64_t>> quietPowers;  // under mutex
  bool stop = false;
  bool finished = false;

  std::atomic<RecorderState> state{RecorderState::Starting};
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<std::uint64_t> movedAside{0};
};

namespace {

std::int64_t TimeOf(const Record& record) {
  return std::visit([](const auto& r) { return r.time; }, record);
}

class Worker {
 public:
  // m_store is built from m_shared->path, so m_shared has to stay declared before it.
  explicit Worker(std::shared_ptr<Recorder::Shared> shared) : m_shared(std::move(shared)), m_store(m_shared->path) {}

  void Run() {
    std::vector<Record> batch;
    for (;;) {
      {
        std::unique_lock lock(m_shared->mutex);
        m_shared->wake.wait(lock, [&] { return m_shared->stop || !m_shared->queue.empty(); });
        // A stop alone does not end the loop: while records are queued, the wait returns and they
        // are handled first.
        if (m_shared->queue.empty()) break;  // stopping, all done
        // Everything is moved out under the lock and handled without it, so Post() need not wait
        // for the disk.
        batch.assign(std::make_move_iterator(m_shared->queue.begin()), std::make_move_iterator(m_shared->queue.end()));
        m_shared->queue.clear();
      }
      Handle(batch);
      {
        std::lock_guard lock(m_shared->mutex);
        // Raised only after Handle(), so whoever sees a ticket settled also finds the counts and
        // handed-over results of that batch in place. Dropped batches count as handled too, or
        // Flush() would wait for them in vain.
        m_shared->handled += batch.size();
      }
      m_shared->settled.notify_all();
      batch.clear();
    }
    // Closed before finished is set, so a waiter woken by finished knows that the store has been
    // closed.
    m_store.Close();
    {
      std::lock_guard lock(m_shared->mutex);
      m_shared->finished = true;
    }
    m_shared->settled.notify_all();
  }

 private:
  void Handle(const std::vector<Record>& batch) {
    // Off is final for the session: the batch is dropped here without another try at opening.
    if (m_shared->state == RecorderState::Off || !Opened(batch)) {
      m_shared->dropped += batch.size();
      return;
    }
    // The store tells of a moved file only by its path, so a change between before and after
    // counts as one more moved aside.
    const std::filesystem::path before = m_store.MovedAside();
    const WriteOutcome outcome = m_store.Write(batch);
    NoteOutcome(outcome, batch.size());
    if (m_store.MovedAside() != before) ++m_shared->movedAside;
    if (outcome == WriteOutcome::Written) PruneWhenDue(batch);
  }

  bool Opened(const std::vector<Record>& batch) {
    // While the state is Waiting, each new batch tries to open the file again.
    if (m_store.IsOpen()) return true;
    const std::filesystem::path before = m_store.MovedAside();
    const OpenOutcome outcome = m_store.Open(TimeOf(batch.back()));
    if (m_store.MovedAside() != before) ++m_shared->movedAside;
    if (outcome == OpenOutcome::ReadOnly || outcome == OpenOutcome::Newer)
      LUMIVEX_LOG("history", "recording off for this session");
    switch (outcome) {
      case OpenOutcome::Ready:
        HandOverNewestSleep();
        // Set at the first opening only. A reopening keeps the time already pruned to, on which
        // the limit of one day's step in NextPrune() rests.
        if (!m_pruneClock.prunedTo) m_pruneClock.prunedTo = m_store.NewestSampleTime();
        HandOverLessons(TimeOf(batch.back()));
        return true;
      case OpenOutcome::ReadOnly:
      case OpenOutcome::Newer: m_shared->state = RecorderState::Off; return false;
      case OpenOutcome::Busy:
      // A file that is busy or failed to open costs this batch, but the next may succeed.
      case OpenOutcome::Failed: m_shared->state = RecorderState::Waiting; return false;
    }
    return false;
  }

  // Once a session, before its first write: the sleep begun last and the
  // quiet minutes the idle power is learnt from.
  void HandOverNewestSleep() {
    if (m_sleepHandedOver) return;
    // Set before reading, so a reopening later in the session cannot hand over the same things
    // again.
    m_sleepHandedOver = true;
    std::optional<SleepRow> newest = m_store.NewestSleep();
    std::vector<std::int64_t> quiet = m_store.QuietPowers(Recorder::kMostQuietPowers);
    // The queries run before the lock is taken, which then covers just the two moves.
    std::lock_guard lock(m_shared->mutex);
    m_shared->newestSleep = std::move(newest);
    m_shared->quietPowers = std::move(quiet);
  }

  // On opening, and again once a day: the sample of a day more, the habits
  // of a day more.
  void HandOverLessons(std::int64_t now) {
    // A clock set back to before the last lesson learns again at once, rather than waiting for the
    // old time to come round.
    if (m_learnedAt && now >= *m_learnedAt && now - *m_learnedAt < Recorder::kLearnEverySeconds) return;
    // Noted before the outcome is known, so a failed load also waits until the next one is due.
    m_learnedAt = now;
    std::optional<EstimateHistory> lessons = m_store.EstimateLessons(now, platform::UtcOffsetSeconds(now));
    // Lessons handed over earlier and not yet taken stay where they are.
    if (!lessons) return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->lessons = std::move(lessons);
  }

  // Only Written returns early; the other outcomes all reach the last line and count the batch as
  // dropped. ReadOnly ends recording, while the rest leave it open to the next batch.
  void NoteOutcome(WriteOutcome outcome, std::size_t count) {
    if (outcome == WriteOutcome::ReadOnly)
      LUMIVEX_LOG("history", "recording off for this session: the file became read-only");
    switch (outcome) {
      case WriteOutcome::Written:
        m_shared->written += count;
        m_shared->state = RecorderState::Recording;
        return;
      case WriteOutcome::ReadOnly: m_shared->state = RecorderState::Off; break;
      case WriteOutcome::Dropped:
      case WriteOutcome::Reopened:
      case WriteOutcome::Closed: m_shared->state = RecorderState::Waiting; break;
    }
    m_shared->dropped += count;
  }

  // By the sample made last: a sample of a clock set on (or back) is as
  // new as any other.
  void PruneWhenDue(const std::vector<Record>& batch) {
    for (auto record = batch.rbegin(); record != batch.rend(); ++record) {
      const Sample* sample = std::get_if<Sample>(&*record);
      // Without a monotonic time the sample cannot show whether the wall clock kept pace, so an
      // older one of the batch is tried.
      if (sample == nullptr || !sample->monotonicMs) continue;
      const PruneStep step = NextPrune(m_pruneClock, sample->time, *sample->monotonicMs);
      // Kept even when no pruning is due, as it may carry the new clock readings for the next
      // look.
      m_pruneClock = step.clock;
      if (!step.now) return;
      m_store.Prune(*step.now, m_shared->retention);
      HandOverLessons(*step.now);
      return;
    }
  }

  std::shared_ptr<Recorder::Shared> m_shared;
  Store m_store;
  PruneClock m_pruneClock;
  bool m_sleepHandedOver = false;
  std::optional<std::int64_t> m_learnedAt;
};

}  // namespace

Recorder::Recorder(std::filesystem::path path, Retention retention, std::size_t capacity)
    : m_shared(std::make_shared<Shared>(std::move(path), retention, capacity)) {
  // The thread keeps the shared state alive on its own, so that it may
  // outlive a recorder that could not wait for it: at the end, what is
  // queued gets kStopWaitMs to reach the disk, and a disk that takes longer
  // does not hold the exit.
  m_writer = platform::RunInBackground(platform::AtExit::WaitAtMost(kStopWaitMs),
                                       [shared = m_shared] { Worker(shared).Run(); });
  if (!m_writer.Started()) {
    // No thread to be had (the process or user limit reached): the session
    // goes unrecorded, as with a folder that cannot be written.
    LUMIVEX_LOG("history", "recording off for this session: no thread for the writer");
    // No writer will ever raise handled, so finished is what lets Settled() and Flush() return
    // true here. It is set without the lock, as no other thread has the shared state yet.
    m_shared->finished = true;
    m_shared->state = RecorderState::Off;
  }
}

Recorder::~Recorder() {
  {
    std::lock_guard lock(m_shared->mutex);
    // Set under the mutex, so the writer cannot test its condition, miss the change and then sleep
    // through the wake-up.
    m_shared->stop = true;
  }
  m_shared->wake.notify_all();
  m_writer.Finish();
}

bool Recorder::Post(Record record) {
  // A quick way out without the lock; a record that slips past it is dropped by the writer
  // instead.
  if (m_shared->state == RecorderState::Off) {
    ++m_shared->dropped;
    return false;
  }
  {
    std::lock_guard lock(m_shared->mutex);
    // The capacity bounds the queue alone. A batch the writer has already taken out no longer
    // counts, so more records than that may be in memory.
    if (m_shared->stop || m_shared->queue.size() >= m_shared->capacity) {
      ++m_shared->dropped;
      return false;
    }
    m_shared->queue.push_back(std::move(record));
    ++m_shared->posted;
  }
  // Called after the lock is released, so the woken writer does not run straight into it.
  m_shared->wake.notify_one();
  return true;
}

// The four values are loaded one after another and may come from slightly different moments.
RecorderCounts Recorder::Counts() const {
  return {m_shared->state.load(), m_shared->written.load(), m_shared->dropped.load(), m_shared->movedAside.load()};
}

std::uint64_t Recorder::Posted() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->posted;
}

bool Recorder::Settled(std::uint64_t ticket) const {
  std::lock_guard lock(m_shared->mutex);
  // With a ticket of 5 this turns true once five accepted records are handled, whether written or
  // dropped.
  return m_shared->handled >= ticket || m_shared->finished;
}

std::optional<SleepRow> Recorder::TakeNewestSleep() {
  std::lock_guard lock(m_shared->mutex);
  // Empties the slot, so a result is given out once. This one is filled at most once a session,
  // whereas the lessons slot is filled again as new ones are learnt.
  return std::exchange(m_shared->newestSleep, std::nullopt);
}

std::optional<EstimateHistory> Recorder::TakeEstimateLessons() {
  std::lock_guard lock(m_shared->mutex);
  return std::exchange(m_shared->lessons, std::nullopt);
}

std::optional<std::vector<std::int64_t>> Recorder::TakeQuietPowers() {
  std::lock_guard lock(m_shared->mutex);
  return std::exchange(m_shared->quietPowers, std::nullopt);
}

bool Recorder::Flush(int timeoutMs) {
  std::unique_lock lock(m_shared->mutex);
  // Fixed at the start, so records posted during the wait do not prolong it. False means the time
  // ran out first; true says the records were handled, not that they were written.
  const std::uint64_t target = m_shared->posted;
  return m_shared->settled.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_shared->handled >= target || m_shared->finished; });
}

}  // namespace history
