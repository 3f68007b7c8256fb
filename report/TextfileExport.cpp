/*
 * Decides when the metrics file is due, writes it and words the complaint when the folder fails.
 * The schedule carries the state between ticks: TextfileDue reads it, TextfileBegun moves it on
 * when a write starts, and TextfileComplaint marks it once a failure has been told.
 */
#include "report/TextfileExport.h"

#include "report/Metrics.h"
#include "report/ReportWriter.h"

namespace report {

bool TextfileDue(const TextfileSchedule& schedule, const TextfileMoment& moment) {
  if (!moment.folderSet || !moment.sampleStored) return false;
  if (!schedule.lastWrite) return true;
  // A newly stored sleep end does not wait for the interval.
  if (moment.sleepEndsStored != schedule.sleepEndsWritten) return true;
  // After a write at 1000, 1299 is too early and 1300 is due; so is 900, after the clock went
  // back.
  return moment.now < *schedule.lastWrite || moment.now - *schedule.lastWrite >= kTextfileEverySeconds;
}

TextfileSchedule TextfileBegun(TextfileSchedule schedule, const TextfileMoment& moment) {
  // Recorded at the start, so a failed write also waits for the next due moment.
  schedule.lastWrite = moment.now;
  schedule.sleepEndsWritten = moment.sleepEndsStored;
  return schedule;
}

TextfileOutcome WriteTextfile(const std::filesystem::path& folder, const std::filesystem::path& history,
                              std::int64_t now, int minuteDays) {
  std::error_code ec;
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder, ec)) return TextfileOutcome::NoFolder;
  const LoadedMetrics loaded = LoadMetricFigures(history, now, minuteDays);
  if (!loaded.figures) return TextfileOutcome::NoHistory;
  // Any outcome but Written, a link in the file's place included, becomes WriteFailed.
  return WriteOutputFile(folder / kTextfileName, MetricsText(*loaded.figures)) == ReportOutcome::Written
             ? TextfileOutcome::Written
             : TextfileOutcome::WriteFailed;
}

std::optional<std::string> TextfileComplaint(TextfileSchedule& schedule, TextfileOutcome outcome,
                                             const std::filesystem::path& folder) {
  // NoHistory leaves told unset, so a later folder failure is still reported.
  if (schedule.told || (outcome != TextfileOutcome::NoFolder && outcome != TextfileOutcome::WriteFailed))
    return std::nullopt;
  schedule.told = true;
  if (outcome == TextfileOutcome::NoFolder)
    return "lumivex: [EXPORT] TextfileDir=" + folder.string() +
           " is not an absolute path of a folder; the metrics are not written\n";
  return "lumivex: cannot write " + (folder / kTextfileName).string() + "; the metrics are not written\n";
}

}  // namespace report
