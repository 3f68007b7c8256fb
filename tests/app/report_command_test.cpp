// lumivex --battery-report as a user runs it: on a history that a gadget
// holds open, with no display and no window.

#include "app/fixtures/ProgramRun.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using apptest::Outcome;

// Each test runs a copy of the program in a folder of its own, so the history, the reports and the
// program lie side by side. RecordHistory writes half an hour of discharge and leaves the store
// open; Run then starts the command, and the tests check its status, its two outputs and the files
// it leaves.
class ReportCommand : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::copy_file(LUMIVEX_BINARY, dir / "lumivex"); }

  // A portable copy keeps its history beside it; the store stays open, as
  // in a running gadget, while the command runs.
  void RecordHistory() {
    store = std::make_unique<history::Store>(dir / history::kHistoryFileName);
    const std::int64_t now = std::time(nullptr);
    // A fatal assertion here ends only RecordHistory; the test that called it goes on and is still
    // marked as failed.
    ASSERT_EQ(store->Open(now), history::OpenOutcome::Ready);
    std::vector<history::Record> records;
    // 31 samples, a minute apart, oldest first. Energy falls from 31800 mWh at m = 30 to 30000 at
    // m = 0, which is 60 mWh a minute or 3600 mWh an hour, and so agrees with powerMw at -3600.
    // Change these figures together.
    for (int m = 30; m >= 0; --m) {
      history::Sample s;
      s.battery = {"45N1001", "12345", 57020};
      s.time = now - m * 60;
      s.energyMwh = 30000 + m * 60;
      s.fullMwh = 50000;
      s.designMwh = 57020;
      s.powerMw = -3600;
      s.status = "Discharging";
      s.profile = "balanced";
      records.push_back(s);
    }
    ASSERT_EQ(store->Write(records), history::WriteOutcome::Written);
  }

  Outcome Run(const std::vector<std::string>& args) {
    // Fixes the language of the report, as a test below looks for English text and lang="en" in
    // the page.
    return apptest::RunToEnd(dir / "lumivex", dir.Path(), args, {"LANGUAGE=en"});
  }

  // Both reports end with status 1 and one line on standard error that
  // starts so, and write nothing.
  void ExpectNoReport(const std::string& line) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--battery-report"}, {"--battery-report", "--json"}}) {
      SCOPED_TRACE(args.back());
      const Outcome o = Run(args);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      // Needed before the newline check: for an empty text find gives npos, which equals size() -
      // 1 wrapped round, and the check would pass.
      ASSERT_FALSE(o.err.empty());
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
      EXPECT_EQ(o.err.rfind(line, 0), 0u) << o.err;
    }
    // This is the name the report gets when no file is given.
    EXPECT_FALSE(std::filesystem::exists(dir / "battery-report.html"));
  }

  testsupport::TempDir dir;
  std::unique_ptr<history::Store> store;
};

TEST_F(ReportCommand, WithoutHistoryOneLineAndStatusOne) {
  ExpectNoReport("lumivex: no battery history yet");
  EXPECT_FALSE(std::filesystem::exists(dir / history::kHistoryFileName));
}

TEST_F(ReportCommand, JsonOnStandardOutputWhileAGadgetHoldsTheHistory) {
  RecordHistory();
  const Outcome o = Run({"--battery-report", "--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  QJsonParseError error{};
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(o.out), &error).object();
  // The parser refuses text after the document, so this also shows that standard output holds the
  // JSON and nothing else. After a parse error root is merely empty.
  ASSERT_EQ(error.error, QJsonParseError::NoError) << o.out;
  EXPECT_EQ(root["estimate"].toObject()["state"].toString(), "discharging");
  EXPECT_EQ(root["batteries"].toArray().size(), 1);
}

TEST_F(ReportCommand, HtmlToTheStateFolderOrTheFileGivenAndItsPathPrinted) {
  RecordHistory();
  const Outcome beside = Run({"--battery-report"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  // The path and its newline must be the whole output, so that a script can use it as it stands.
  EXPECT_EQ(beside.out, (dir / "battery-report.html").string() + "\n");
  const std::string html = testsupport::ReadFile(dir / "battery-report.html");
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(html.find("Battery report"), std::string::npos);

  const Outcome given = Run({"--battery-report", "mine.html"});
  EXPECT_EQ(given.status, 0) << given.err;
  // The name was given relative, but the path printed is the full one.
  EXPECT_EQ(given.out, (dir / "mine.html").string() + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "mine.html"));

  // The missing parent folder makes the write fail; the command is expected to report that and not
  // to create the folder.
  const Outcome unwritable = Run({"--battery-report", (dir / "no-such-folder" / "r.html").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.rfind("lumivex: cannot write ", 0), 0u) << unwritable.err;
}

// A history with a trigger planted in it is not read, and the report
// says why.
TEST_F(ReportCommand, AHistoryWithObjectsNotItsOwnIsRefusedWithALine) {
  RecordHistory();
  // Closes the gadget's side, leaving the editor as the only connection while it plants the
  // trigger.
  store.reset();
  {
    // The block closes this connection too before the command runs.
    history::sqlite::Database editor;
    ASSERT_EQ(editor.Open((dir / history::kHistoryFileName).string(), history::sqlite::Database::Mode::ReadWriteCreate),
              SQLITE_OK);
    ASSERT_EQ(editor.Exec("CREATE TRIGGER wipe AFTER INSERT ON event BEGIN DELETE FROM sample; END;"), SQLITE_OK);
  }
  ExpectNoReport("lumivex: the battery history holds objects that are not its own");
}

}  // namespace
