// The running gadget's copy of the figures in node_exporter's textfile
// folder: when it is written, and what a folder that will not take it does.

#include "ReportFixture.h"
#include "report/Metrics.h"
#include "report/TextfileExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace reportfixture;
using report::TextfileMoment;
using report::TextfileSchedule;

constexpr std::int64_t kStart = kT0 + 7;

TEST(TextfileExport, WhenTheFileIsDue) {
  // A schedule as it starts, before a write of this run. With it the time since a write plays no
  // part: the first stored sample is due at once, and without a sample or a folder nothing is.
  const TextfileSchedule never;
  // A write at kStart that had seen one sleep's end. A moment that still counts 1 is due by time
  // alone; one that counts 2 is due at once, 10 s after the write.
  const TextfileSchedule written{kStart, 1, false};
  // A moment holds, in order, the time, whether a folder is set, whether this run has stored a
  // sample, and the count of sleep ends. The limit is inclusive: 299 s is not due, 300 s is. A
  // time before the write is due too, or a clock set back by hours would stop the writes until it
  // caught up.
  const struct {
    const char* name;
    TextfileSchedule schedule;
    TextfileMoment moment;
    bool due;
  } cases[] = {
      {"no folder set", never, {kStart, false, true, 0}, false},
      {"no sample of this run stored yet", never, {kStart, true, false, 0}, false},
      {"the first sample stored", never, {kStart, true, true, 0}, true},
      {"a minute after a write", written, {kStart + 60, true, true, 1}, false},
      {"a second short of 5 minutes", written, {kStart + 299, true, true, 1}, false},
      {"5 minutes after", written, {kStart + 300, true, true, 1}, true},
      {"a sleep's end stored since", written, {kStart + 10, true, true, 2}, true},
      {"the same second as the write", written, {kStart, true, true, 1}, false},
      {"the clock set back", written, {kStart - 1, true, true, 1}, true},
      {"hours on (a sleep logind did not tell of)", written, {kStart + 6 * 3600, true, true, 1}, true},
      {"the folder cleared", written, {kStart + 900, false, true, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report::TextfileDue(c.schedule, c.moment), c.due);
  }
}

TEST(TextfileExport, ARunsWritesFromTheFirstSampleOnEveryFiveMinutesAndAfterEachSleep) {
  const struct {
    std::int64_t after;  // seconds from the start
    bool sampleStored;
    std::uint64_t sleepEnds;
    bool written;
  } ticks[] = {
      {0, false, 0, false}, {1, false, 0, false},  {2, true, 0, true},    {60, true, 0, false},   {301, true, 0, false},
      {302, true, 0, true}, {400, true, 0, false}, {9000, true, 1, true}, {9001, true, 1, false}, {9300, true, 1, true},
  };
  // Kept across the ticks, as each answer depends on the write before it.
  TextfileSchedule schedule;
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.after);
    const TextfileMoment moment{kStart + tick.after, true, tick.sampleStored, tick.sleepEnds};
    const bool due = report::TextfileDue(schedule, moment);
    EXPECT_EQ(due, tick.written);
    // Begun only when due, so the time kept is that of the last write: 2 leads to 302, not 301.
    // The write at 9000 takes in the new sleep count as well, so 9001 is quiet and the next comes
    // at 9000 + 300. Begun on every tick, the 300 s would start over each time.
    if (due) schedule = report::TextfileBegun(schedule, moment);
  }
}

class TextfileWrite : public testing::Test {
 protected:
  // One discharge gives the history figures to export; the tests read them at kT0 + 60.
  void SetUp() override { history.Write({Discharge(kT0, 30000, 5000, "balanced")}); }
  Fixture history;
  // Apart from the history's own files, so a listing shows only what the test and the export put
  // there.
  testsupport::TempDir folder;
};

TEST_F(TextfileWrite, TheFiguresInTheFolderReplacedWholeAndNothingElseLeft) {
  const std::filesystem::path file = folder / report::kTextfileName;
  // Old content in place first, so the test covers replacing a file and not just creating one.
  testsupport::WriteFile(file, "old\n");
  EXPECT_EQ(report::WriteTextfile(folder.Path(), history.Path(), kT0 + 60), report::TextfileOutcome::Written);
  // Built from the same history at the same time as the export, so the two texts can be compared
  // whole.
  EXPECT_EQ(testsupport::ReadFile(file),
            report::MetricsText(*report::LoadMetricFigures(history.Path(), kT0 + 60).figures));
  // A figure looked for by name, as the comparison above would also hold if both texts lacked it.
  EXPECT_NE(testsupport::ReadFile(file).find("lumivex_battery_health_ratio{battery=\"12345\"}"), std::string::npos);
  // A temporary file left beside the target would show up here.
  EXPECT_EQ(testsupport::Listing(folder.Path()), (std::set<std::string>{report::kTextfileName}));
}

TEST_F(TextfileWrite, AFolderThatWillNotTakeItIsToldOnceAndNothingIsWritten) {
  std::filesystem::create_directory(folder / "taken");
  // A folder under the very name the export writes to, so the path cannot be replaced by a file.
  std::filesystem::create_directory(folder / "taken" / report::kTextfileName);
  testsupport::WriteFile(folder / "plain", "");
  // A link planted where the file goes, to a file that is not there yet.
  std::filesystem::create_directory(folder / "linked");
  // Writing through this link would create "target" in the folder; the listing after the loop
  // would then name it.
  std::filesystem::create_symlink(folder / "target", folder / "linked" / report::kTextfileName);
  const struct {
    const char* name;
    std::filesystem::path folder;
    std::filesystem::path history;
    report::TextfileOutcome outcome;
    const char* told;  // the start of the line, or null for none
  } cases[] = {
      {"a folder that does not exist", folder / "none", history.Path(), report::TextfileOutcome::NoFolder,
       "lumivex: [EXPORT] TextfileDir="},
      {"a relative path", "metrics", history.Path(), report::TextfileOutcome::NoFolder,
       "lumivex: [EXPORT] TextfileDir="},
      {"a file, not a folder", folder / "plain", history.Path(), report::TextfileOutcome::NoFolder,
       "lumivex: [EXPORT] TextfileDir="},
      // Refused whoever runs it: root may write anywhere, but not over a folder.
      {"a folder in the file's place", folder / "taken", history.Path(), report::TextfileOutcome::WriteFailed,
       "lumivex: cannot write "},
      {"a symbolic link in the file's place", folder / "linked", history.Path(), report::TextfileOutcome::WriteFailed,
       "lumivex: cannot write "},
      {"no history to write from", folder.Path(), folder / "none.sqlite", report::TextfileOutcome::NoHistory, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const report::TextfileOutcome outcome = report::WriteTextfile(c.folder, c.history, kT0 + 60);
    EXPECT_EQ(outcome, c.outcome);
    // A new schedule for each case: what was told is kept in it, and one case would silence the
    // next.
    TextfileSchedule schedule;
    const std::optional<std::string> first = report::TextfileComplaint(schedule, outcome, c.folder);
    // Stops here on a mismatch, since the lines below read through the optional.
    ASSERT_EQ(first.has_value(), c.told != nullptr);
    if (c.told) {
      // A search from the back limited to position 0 matches only at the start of the line.
      EXPECT_EQ(first->rfind(c.told, 0), 0u) << *first;
      // The first line break is also the last character, so the text is one line and ends with its
      // break.
      EXPECT_EQ(first->find('\n'), first->size() - 1) << "one line";
    }
    EXPECT_FALSE(report::TextfileComplaint(schedule, outcome, c.folder)) << "told once only";
  }
  // Looked at after all the cases, so a file left by any of them is seen.
  EXPECT_EQ(testsupport::Listing(folder.Path()), (std::set<std::string>{"linked", "plain", "taken"}));
  EXPECT_EQ(testsupport::Listing(folder / "taken"), (std::set<std::string>{report::kTextfileName}));
  EXPECT_EQ(testsupport::Listing(folder / "linked"), (std::set<std::string>{report::kTextfileName}));
  // The link must still be a link, not replaced by a file of the same name.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "linked" / report::kTextfileName));
  TextfileSchedule schedule;
  EXPECT_FALSE(report::TextfileComplaint(schedule, report::TextfileOutcome::Written, folder.Path()));
  // A successful write must not use up the one telling, or a later failure would go unsaid.
  EXPECT_FALSE(schedule.told);
}

}  // namespace
