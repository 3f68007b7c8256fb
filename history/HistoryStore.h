#pragma once
// The history database file and the one connection that writes it. Opening
// takes the file's lock (a second gadget finds it busy and records nothing,
// without waiting), moves a file that is not a database, is damaged, or
// holds objects that are not ours (a trigger, a view, another table),
// aside as "<name>.corrupt-<local date and time>" and starts a new one,
// and brings the layout up to date. Nothing of a file's own schema runs. Writes are one transaction each; what
// a full disk or a failing write refuses is dropped, and the next write
// tries again. Not thread-safe: one thread owns a store.

#include "history/EstimateHistory.h"
#include "history/HistoryRecords.h"
#include "history/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace history {

inline constexpr char kHistoryFileName[] = "history.sqlite";

enum class OpenOutcome {
  Ready,
  Busy,      // another gadget holds the file
  ReadOnly,  // the file or its folder cannot be written
  Newer,     // a later release's layout
  Failed,    // anything else (a full disk, an I/O error): worth another try later
};

enum class WriteOutcome {
  Written,
  Dropped,   // not written (a full disk, an I/O error); the store stays open
  ReadOnly,  // the file became read-only
  Reopened,  // the file was found damaged, moved aside and made anew; the records are lost
  Closed,    // the store is not open
};

class Store {
 public:
  explicit Store(std::filesystem::path path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // now names a damaged file moved aside.
  OpenOutcome Open(std::int64_t now);
  void Close();
  bool IsOpen() const { return m_db.IsOpen(); }

  WriteOutcome Write(const std::vector<Record>& records);
  // Thins out the samples older than the retention before now and brings
  // the daily rows up to date, up to now's day. Nothing newer than the
  // retention's edges is touched, whatever the file holds.
  WriteOutcome Prune(std::int64_t now, const Retention& retention);

  // The sleep begun last, while open; nothing when there is none or it
  // cannot be read.
  std::optional<SleepRow> NewestSleep();
  // The time of the newest sample, while open; nothing when there is none
  // or it cannot be read.
  std::optional<std::int64_t> NewestSampleTime();
  // What the estimate learns from the last days' samples, while open;
  // nothing when they cannot be read.
  std::optional<EstimateHistory> EstimateLessons(std::int64_t now, int utcOffsetSeconds);
  // The powers of the newest `most` quiet minutes, newest first.
  std::vector<std::int64_t> QuietPowers(std::size_t most);

  const std::filesystem::path& Path() const { return m_path; }
  // The open connection, for a look at its settings.
  sqlite::Database& Connection() { return m_db; }
  // The last move of a damaged file, for the tests and the log-less user:
  // empty while none happened.
  const std::filesystem::path& MovedAside() const { return m_movedAside; }

 private:
  OpenOutcome TryOpen(std::int64_t now);
  OpenOutcome OpenDatabase(std::int64_t now, bool afterMove);
  bool MoveAside(std::int64_t now);
  WriteOutcome Outcome(int result, std::int64_t now);
  int WriteRecord(const Record& record);
  int WriteSample(const Sample& sample);
  int WriteEvent(const Event& event);
  int WriteShownEstimate(const ShownEstimate& shown);
  int WriteSleepStart(const SleepStart& start);
  int WriteSleepEnd(const SleepEnd& end);
  int WriteAppWindow(const AppWindow& window);
  int WriteSleepEnergies(std::int64_t start, int side, const std::vector<SleepEnergy>& energies, std::int64_t seen);
  // The battery's row id, made on first sight.
  int BatteryId(const BatteryIdentity& battery, std::int64_t seen, std::int64_t& id);

  std::filesystem::path m_path;
  std::filesystem::path m_movedAside;
  sqlite::Database m_db;
  int m_lockFd = -1;
  std::map<BatteryIdentity, std::int64_t> m_batteryIds;
};

// The name a damaged file is moved to: "<file>.corrupt-YYYYMMDD-HHMMSS" in
// local time.
std::filesystem::path CorruptName(const std::filesystem::path& path, std::int64_t now);

}  // namespace history
