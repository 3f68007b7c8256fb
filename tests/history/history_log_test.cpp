// What the debug log tells of the history file: a damaged one moved aside
// and the new one opened, a second writer finding it busy and recording
// turned off by a file of a later release, each naming the file.

#include "history/HistoryRecorder.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "platform/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>

namespace {

constexpr std::int64_t kT0 = 1798761600;  // 2027-01-01 00:00 UTC

// The log lies in a folder of its own, apart from the history file and whatever is made beside it.
class HistoryLog : public testing::Test {
 protected:
  void SetUp() override {
    m_fd = ::open((m_logDir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(m_fd, 0);
    platform::log::Enable(true, m_fd);
  }
  void TearDown() override {
    // Logging is turned off before the descriptor is closed, or a later line could go to a closed
    // or reused descriptor.
    platform::log::Enable(false);
    if (m_fd >= 0) ::close(m_fd);
  }
  std::string Log() const { return testsupport::ReadFile(m_logDir / "log"); }
  // The closing bracket before the text and the newline after it make the whole message match, not
  // just a part of it.
  bool Told(const std::string& text) const { return Log().find("] history: " + text + "\n") != std::string::npos; }

  testsupport::TempDir m_logDir;
  testsupport::TempDir m_dir;
  const std::string m_path = (m_dir / history::kHistoryFileName).string();
  int m_fd = -1;
};

TEST_F(HistoryLog, ADamagedFileMovedAsideThenABusyOneAndTheClose) {
  // Two blocks of plain text have no SQLite header, so the file cannot be taken for a database.
  testsupport::WriteFile(m_path, std::string(8192, 'x'));
  {
    history::Store store(m_path);
    ASSERT_EQ(store.Open(kT0), history::OpenOutcome::Ready);
    const std::string aside = store.MovedAside().string();
    EXPECT_TRUE(Told(m_path + " is damaged or not a database: moved aside as " + aside)) << Log();
    EXPECT_TRUE(Told(m_path + " open")) << Log();
    history::Store second(m_path);
    EXPECT_EQ(second.Open(kT0), history::OpenOutcome::Busy);
    EXPECT_TRUE(Told(m_path + " busy: another gadget holds its lock")) << Log();
  }
  // Nothing calls Close here: the line comes from the store's destructor at the end of the scope.
  EXPECT_TRUE(Told(m_path + " closed")) << Log();
}

TEST_F(HistoryLog, AFileOfALaterReleaseTurnsRecordingOffAndSaysSo) {
  {
    history::sqlite::Database db;
    ASSERT_EQ(db.Open(m_path, history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
    // One above the current version keeps this a later release's file whenever the schema version
    // grows. The scope closes the connection before the recorder opens the file.
    ASSERT_EQ(db.Exec(("PRAGMA user_version=" + std::to_string(history::kSchemaVersion + 1)).c_str()), SQLITE_OK);
  }
  history::Recorder recorder(m_path, {});
  recorder.Post(history::Event{kT0, history::events::kStart, {}, std::nullopt});
  // The recorder works on a thread of its own, so the log is read after the flush has seen the
  // event dealt with.
  ASSERT_TRUE(recorder.Flush(5000));
  EXPECT_TRUE(Told(m_path + " of a later release: left as it is")) << Log();
  EXPECT_TRUE(Told("recording off for this session")) << Log();
}

}  // namespace
