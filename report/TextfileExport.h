#pragma once
// The running gadget's copy of the Prometheus figures (report/Metrics.h)
// in node_exporter's textfile folder ([EXPORT] TextfileDir): lumivex.prom,
// written once the first sample of the run is in the history (within a
// minute of the start), then every 5 minutes, and at once when the end of a
// sleep is in it. The UI thread decides; the writing, which reads the
// history, runs elsewhere. A folder that is missing or cannot be written is
// told once on standard error, and nothing else changes.

#include "history/HistoryRecords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace report {

inline constexpr char kTextfileName[] = "lumivex.prom";
inline constexpr std::int64_t kTextfileEverySeconds = 300;

// What this run has written so far.
struct TextfileSchedule {
  std::optional<std::int64_t> lastWrite;  // when the latest write was begun
  std::uint64_t sleepEndsWritten = 0;     // the sleep ends stored by then
  bool told = false;                      // a failure of the folder has been told
};

// What the gadget knows at a tick.
struct TextfileMoment {
  std::int64_t now = 0;
  bool folderSet = false;             // [EXPORT] TextfileDir is not empty
  bool sampleStored = false;          // a sample of this run is in the history
  std::uint64_t sleepEndsStored = 0;  // ends of sleeps this run has had stored in the history
};

// A clock set back starts the 5 minutes again.
bool TextfileDue(const TextfileSchedule& schedule, const TextfileMoment& moment);
// The schedule once the write due at that moment is begun.
TextfileSchedule TextfileBegun(TextfileSchedule schedule, const TextfileMoment& moment);

enum class TextfileOutcome {
  Written,
  NoHistory,    // nothing to write from (yet), or a history not to be read: not the folder's fault
  NoFolder,     // missing, not a folder, or not an absolute path
  WriteFailed,  // the folder does not let the file be written, or holds a link in its place
};

// lumivex.prom in the folder, replaced atomically (never through a
// symbolic link), from the history file; for a thread other than the UI
// thread. minuteDays: the minute samples' retention ([HISTORY] MinuteDays).
TextfileOutcome WriteTextfile(const std::filesystem::path& folder, const std::filesystem::path& history,
                              std::int64_t now, int minuteDays = history::Retention{}.minuteDays);

// The line for standard error the first time this run's folder fails,
// marked told in the schedule; nothing for any other outcome or time.
std::optional<std::string> TextfileComplaint(TextfileSchedule& schedule, TextfileOutcome outcome,
                                             const std::filesystem::path& folder);

}  // namespace report
