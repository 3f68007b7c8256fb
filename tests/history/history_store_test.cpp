// The history file: what it keeps, how long, and what becomes of it when it
// is damaged, read-only, full or held by another gadget.

#include "history/HistoryRecorder.h"
#include "history/HistoryReport.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "platform/Clock.h"
#include "support/MountNamespace.h"
#include "support/Permissions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using history::OpenOutcome;
using history::WriteOutcome;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kT0 = 1798761600;  // 2027-01-01 00:00 UTC

// Batteries made here differ in their serial alone, which is enough to make them two batteries in
// the history.
history::BatteryIdentity Bat(const char* serial = "12345") { return {"45N1001", serial, 57020}; }

// The power is negative because the battery is discharging. Tests vary the time, the energy or the
// serial and leave the rest alike, so a value read back can be told by what was varied.
history::Sample SampleAt(std::int64_t t, std::int64_t energy = 30000, const char* serial = "12345") {
  history::Sample s;
  s.battery = Bat(serial);
  s.time = t;
  s.energyMwh = energy;
  s.fullMwh = 50160;
  s.designMwh = 57020;
  s.powerMw = -8000;
  s.status = "Discharging";
  s.profile = "balanced";
  s.cycles = 120;
  return s;
}

// What the sqlite3 program says of the file, which reads it without the
// gadget's code.
std::string IntegrityCheck(const std::filesystem::path& db) {
  // The quotes keep a path with spaces in one piece for the shell, and 2>&1 brings error messages
  // into the result, so a missing sqlite3 program shows up in the failed comparison.
  const std::string command = "sqlite3 -readonly '" + db.string() + "' 'PRAGMA integrity_check' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  // A whole file gives "ok" and a newline. If the program could not be started the text is empty,
  // which fails the same comparison.
  return out;
}

// Returns -1 when the file does not open or the query yields no value, so that a failure is not
// mistaken for a count of 0. It uses its own read-only connection and does not go through the
// store's lock.
std::int64_t Count(const std::filesystem::path& db, const char* sql) {
  history::sqlite::Database reader;
  if (reader.Open(db.string(), history::sqlite::Database::Mode::ReadOnly) != SQLITE_OK) return -1;
  return reader.QueryInt(sql).value_or(-1);
}

// A minute that takes most of the store's statements: a sample, an event of
// the battery and a sleep with its energy.
std::vector<history::Record> Minute(std::int64_t t) {
  // Written once, this adds one row each to the sample, event, sleep and sleep_energy tables; the
  // counts after a reopening rest on that.
  return {SampleAt(t), history::Event{t, history::events::kBatteryAdded, "", Bat()},
          history::SleepStart{t, false, false, {history::SleepEnergy{Bat(), 30000, 50160}}}};
}

// Changes the file behind the store's back, over a separate connection. The result is SQLite's
// code of the step that failed, or SQLITE_OK; a failed opening is returned without running the
// statement.
int Edit(const std::filesystem::path& db, const char* sql) {
  history::sqlite::Database editor;
  const int opened = editor.Open(db.string(), history::sqlite::Database::Mode::ReadWriteCreate);
  return opened == SQLITE_OK ? editor.Exec(sql) : opened;
}

class HistoryStoreTest : public testing::Test {
 protected:
  // Expected dates are in UTC, such as 01:02:03 for kT0 + 3723, so the zone is fixed and not taken
  // from the machine. tzset makes the C library take up the new value.
  void SetUp() override { ::setenv("TZ", "UTC", 1), ::tzset(); }
  std::filesystem::path Db() const { return dir / history::kHistoryFileName; }
  testsupport::TempDir dir;
};

TEST_F(HistoryStoreTest, KeepsSamplesAndEventsInWalWithASchemaVersion) {
  {
    history::Store store(Db());
    ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
    history::Event start{kT0, history::events::kStart, "", std::nullopt};
    history::Event added{kT0, history::events::kBatteryAdded, "BAT1", Bat("999")};
    // Two batteries have a sample at the same second, and both must be kept: the time alone does
    // not identify a sample.
    ASSERT_EQ(store.Write({start, SampleAt(kT0), SampleAt(kT0, 41000, "999"), added}), WriteOutcome::Written);
    // A battery that reports neither rate nor cycles must come back with no value, not with 0,
    // which would be a reading.
    history::Sample unknownRate = SampleAt(kT0 + 60, 29870);
    unknownRate.powerMw.reset();
    unknownRate.cycles.reset();
    ASSERT_EQ(store.Write({unknownRate}), WriteOutcome::Written);
  }
  EXPECT_EQ(Count(Db(), "PRAGMA user_version"), history::kSchemaVersion);
  EXPECT_EQ(IntegrityCheck(Db()), "ok\n");
  // WAL is recorded in the file's header (bytes 18 and 19 are 2).
  const std::string header = testsupport::ReadFile(Db()).substr(18, 2);
  EXPECT_EQ(header, std::string("\x02\x02", 2));

  const auto report = history::LoadHistoryReport(Db(), kT0, kT0 + kDay);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->batteries.size(), 2u);
  // The samples come grouped by battery and by time within it: the first battery's at kT0 and kT0
  // + 60, then the one of battery 999, though that was also taken at kT0.
  ASSERT_EQ(report->samples.size(), 3u);
  EXPECT_EQ(report->samples[0].battery, Bat());
  EXPECT_EQ(report->samples[1].energyMwh, 29870);
  EXPECT_FALSE(report->samples[1].powerMw.has_value());
  EXPECT_FALSE(report->samples[1].cycles.has_value());
  EXPECT_EQ(report->samples[0].powerMw, -8000);
  EXPECT_EQ(report->samples[2].battery, Bat("999"));
  ASSERT_EQ(report->events.size(), 2u);
  EXPECT_EQ(report->events[1].kind, history::events::kBatteryAdded);
  EXPECT_EQ(report->events[1].battery, Bat("999"));
}

// A file that is not a database, or one whose pages are damaged, is kept
// under another name and a new history begins; an empty file is an empty
// database, and a file of a later release is left alone.
TEST_F(HistoryStoreTest, BadFilesAreMovedAsideAndANewOneMade) {
  struct Case {
    const char* name;
    // A plain function pointer is enough since the lambdas below capture nothing; each gets the
    // path and leaves a spoilt file there.
    void (*spoil)(const std::filesystem::path&);
    bool movedAside;
    OpenOutcome outcome;
  };
  const Case cases[] = {
      {"text", [](const std::filesystem::path& p) { testsupport::WriteFile(p, "not a database at all\n"); }, true,
       OpenOutcome::Ready},
      {"damaged pages",
       [](const std::filesystem::path& p) {
         {
           // The scope closes the store before the bytes are read. As the last connection closes,
           // SQLite brings the write-ahead log into the main file, so the 2000 samples are in the
           // pages that get damaged.
           history::Store good(p);
           good.Open(kT0);
           std::vector<history::Record> many;
           for (int i = 0; i < 2000; ++i) many.push_back(SampleAt(kT0 + 60 * i));
           good.Write(many);
         }
         std::string bytes = testsupport::ReadFile(p);
         // The first 4096 bytes, with SQLite's header in them, stay as they were, so the file
         // still looks like a database. From byte 4196 on one byte in seven is overwritten, which
         // only a look into the pages can find.
         for (std::size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
         testsupport::WriteFile(p, bytes);
       },
       true, OpenOutcome::Ready},
      {"empty", [](const std::filesystem::path& p) { testsupport::WriteFile(p, ""); }, false, OpenOutcome::Ready},
      {"later release",
       [](const std::filesystem::path& p) {
         history::sqlite::Database db;
         db.Open(p.string(), history::sqlite::Database::Mode::ReadWriteCreate);
         db.Exec("CREATE TABLE future(x); PRAGMA user_version=99;");
       },
       false, OpenOutcome::Newer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const std::filesystem::path db = folder / history::kHistoryFileName;
    c.spoil(db);
    // Taken before the store sees the file, to prove later that moving it aside or refusing it
    // changed no byte.
    const std::string before = testsupport::ReadFile(db);
    history::Store store(db);
    // 3723 s is 1 h, 2 min and 3 s past midnight, which gives the 010203 at the end of the name
    // expected below.
    EXPECT_EQ(store.Open(kT0 + 3723), c.outcome);
    if (c.movedAside) {
      const std::filesystem::path aside = folder / "history.sqlite.corrupt-20270101-010203";
      EXPECT_EQ(store.MovedAside(), aside);
      EXPECT_TRUE(testsupport::ReadFile(aside) == before);
      EXPECT_EQ(store.Write({SampleAt(kT0)}), WriteOutcome::Written);
      store.Close();
      EXPECT_EQ(IntegrityCheck(db), "ok\n");
      // A count of 1 shows that the new file began empty: none of the 2000 samples of the damaged
      // one were carried over.
      EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM sample"), 1);
    } else {
      EXPECT_TRUE(store.MovedAside().empty());
      // The bytes are compared just for the later release's file. The empty one does change, as
      // opening it lays out a new database in it.
      if (c.outcome == OpenOutcome::Newer) {
        EXPECT_TRUE(testsupport::ReadFile(db) == before);
      }
    }
  }
}

TEST_F(HistoryStoreTest, ASecondWriterFindsTheFileBusyAtOnce) {
  history::Store first(Db());
  ASSERT_EQ(first.Open(kT0), OpenOutcome::Ready);
  history::Store second(Db());
  EXPECT_EQ(second.Open(kT0), OpenOutcome::Busy);
  // A store that found the file busy has no connection, so a write reports Closed and the sample
  // is not kept.
  EXPECT_EQ(second.Write({SampleAt(kT0)}), WriteOutcome::Closed);
  EXPECT_EQ(first.Write({SampleAt(kT0)}), WriteOutcome::Written);
  // Readers are never shut out.
  EXPECT_TRUE(history::LoadHistoryReport(Db(), 0, kT0 + 1));
  // Closing gives up the lock while the object lives on, and the second store can then be opened
  // again without being made anew.
  first.Close();
  EXPECT_EQ(second.Open(kT0), OpenOutcome::Ready);
}

// Every way the store's connection closes takes the statements it kept
// along: what the store writes next lands in the file it has open then.
TEST_F(HistoryStoreTest, AfterEachCloseTheNextWritesGoToTheFileOpenThen) {
  struct Case {
    const char* name;
    // Closes the connection its way and opens the file again; the minutes
    // of before that the file keeps.
    std::int64_t (*closeAndReopen)(history::Store& store, const std::filesystem::path& db);
  };
  const Case cases[] = {
      {"closed",
       [](history::Store& store, const std::filesystem::path&) -> std::int64_t {
         store.Close();
         // These lambdas return a value, and gtest's ASSERT macros need a function returning void,
         // so the steps use EXPECT; the loop below asserts that the store ended up open.
         EXPECT_EQ(store.Open(kT0), OpenOutcome::Ready);
         return 1;
       }},
      {"busy with another gadget",
       [](history::Store& store, const std::filesystem::path& db) -> std::int64_t {
         // The store has to let go of the file first, or the holder could not open it. The inner
         // scope then ends the holder before the last opening.
         store.Close();
         {
           history::Store holder(db);
           EXPECT_EQ(holder.Open(kT0), OpenOutcome::Ready);
           EXPECT_EQ(store.Open(kT0), OpenOutcome::Busy);
         }
         EXPECT_EQ(store.Open(kT0), OpenOutcome::Ready);
         return 1;
       }},
      {"a later release's layout",
       [](history::Store& store, const std::filesystem::path& db) -> std::int64_t {
         store.Close();
         EXPECT_EQ(Edit(db, "PRAGMA user_version=99"), SQLITE_OK);
         EXPECT_EQ(store.Open(kT0), OpenOutcome::Newer);
         // The tables were not touched, so putting the version number back is enough to make the
         // file usable again, with its first minute still in it.
         EXPECT_EQ(Edit(db, ("PRAGMA user_version=" + std::to_string(history::kSchemaVersion)).c_str()), SQLITE_OK);
         EXPECT_EQ(store.Open(kT0), OpenOutcome::Ready);
         return 1;
       }},
      {"an older layout brought up to date",
       [](history::Store& store, const std::filesystem::path& db) -> std::int64_t {
         store.Close();
         // This takes the file back to layout 2 by removing what later layouts have, sleep_energy
         // ahead of the sleep table it belongs to. The opening has to build those parts again, as
         // the next minute writes a sleep. The sample and the event survive; the first sleep is
         // deleted here, which is why the check at the end looks for the later sleep by its start.
         EXPECT_EQ(Edit(db,
                        "DELETE FROM sleep_energy; DELETE FROM sleep; DROP TABLE sleep_energy; DROP TABLE sleep;"
                        " ALTER TABLE shown_estimate DROP COLUMN target_percent; DROP TABLE app_energy;"
                        " DROP TABLE quiet_minute; PRAGMA user_version=2"),
                   SQLITE_OK);
         EXPECT_EQ(store.Open(kT0), OpenOutcome::Ready);
         return 1;
       }},
      {"a folder without room for the log",
       [](history::Store& store, const std::filesystem::path& db) -> std::int64_t {
         store.Close();
         ::chmod(db.parent_path().c_str(), 0555);
         {
           // Root is not held back by permission bits, so the opening is tried under this guard;
           // otherwise a run as root would find the folder writable.
           testsupport::PermissionChecksEnforced enforced;
           // The file itself may still be written, but the log SQLite keeps beside it cannot be
           // created in a folder of mode 0555, so the outcome is ReadOnly. The mode is put back
           // before the next opening.
           EXPECT_EQ(store.Open(kT0), OpenOutcome::ReadOnly);
         }
         ::chmod(db.parent_path().c_str(), 0755);
         EXPECT_EQ(store.Open(kT0), OpenOutcome::Ready);
         return 1;
       }},
      {"damaged while written",
       [](history::Store& store, const std::filesystem::path& db) -> std::int64_t {
         // The store is left open here, unlike in the other cases. The edit breaks the stored
         // definition of one table, and the changed schema_version makes open connections read the
         // schema again at their next statement, which is when the store meets the damage.
         EXPECT_EQ(Edit(db,
                        "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE daily(' WHERE name = "
                        "'daily'; PRAGMA schema_version=1000"),
                   SQLITE_OK);
         // The write that meets the damage answers Reopened: the file has been moved aside and a
         // new one is open. Its own minute is not in the new file, and neither is the one at kT0,
         // so 0 minutes are kept and the write after it makes 1.
         EXPECT_EQ(store.Write(Minute(kT0 + 60)), WriteOutcome::Reopened);
         EXPECT_FALSE(store.MovedAside().empty());
         return 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const std::filesystem::path db = folder / history::kHistoryFileName;
    history::Store store(db);
    ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
    // This first minute has the store prepare its statements on the connection that is about to
    // go. One still tied to the old connection would fail or miss the new file in the write after
    // the reopening.
    ASSERT_EQ(store.Write(Minute(kT0)), WriteOutcome::Written);
    const std::int64_t kept = c.closeAndReopen(store, db);
    ASSERT_TRUE(store.IsOpen());
    EXPECT_EQ(store.Write(Minute(kT0 + 3600)), WriteOutcome::Written);
    store.Close();
    EXPECT_EQ(IntegrityCheck(db), "ok\n");
    // Where the first minute was kept this is 1 + 1 = 2; after the damage it is 0 + 1 = 1.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM sample"), kept + 1);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM event"), kept + 1);
    const std::string lastSleep = "SELECT COUNT(*) FROM sleep_energy WHERE start = " + std::to_string(kT0 + 3600);
    EXPECT_EQ(Count(db, lastSleep.c_str()), 1);
  }
}

// A link planted where the lock goes would have the gadget make a file
// wherever it points: it is not followed, and nothing is recorded while it
// is there.
TEST_F(HistoryStoreTest, ALinkInPlaceOfTheLockIsNotFollowed) {
  // The target does not exist, so a plain creating open through the link would make it, and the
  // check below would find it.
  const std::filesystem::path target = dir / "elsewhere";
  std::filesystem::create_symlink(target, dir / "history.sqlite.lock");
  history::Store store(Db());
  EXPECT_EQ(store.Open(kT0), OpenOutcome::Failed);
  EXPECT_FALSE(std::filesystem::exists(target));
  // The database is missing as well, so the lock comes first: without it the store does not create
  // the history file.
  EXPECT_FALSE(std::filesystem::exists(Db()));
}

TEST_F(HistoryStoreTest, AReadOnlyFileTurnsRecordingOffAndStaysAsItWas) {
  {
    history::Store store(Db());
    ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
    ASSERT_EQ(store.Write({SampleAt(kT0)}), WriteOutcome::Written);
  }
  ::chmod(Db().c_str(), 0444);
  const std::string before = testsupport::ReadFile(Db());
  // The listing catches what the bytes of the file cannot show: a log, a copy moved aside or
  // another file left in the folder.
  const std::set<std::string> listing = testsupport::Listing(dir.Path());
  {
    testsupport::PermissionChecksEnforced enforced;
    history::Store store(Db());
    EXPECT_EQ(store.Open(kT0), OpenOutcome::ReadOnly);
    history::Recorder recorder(Db(), {});
    // This post may still be taken, as the recorder learns that the file is read-only on its own
    // thread. After the flush the state is settled as Off, and the next post is refused.
    recorder.Post(SampleAt(kT0 + 60));
    ASSERT_TRUE(recorder.Flush(5000));
    EXPECT_EQ(recorder.Counts().state, history::RecorderState::Off);
    EXPECT_FALSE(recorder.Post(SampleAt(kT0 + 120)));
  }
  EXPECT_TRUE(testsupport::ReadFile(Db()) == before);
  EXPECT_EQ(testsupport::Listing(dir.Path()), listing);
}

TEST_F(HistoryStoreTest, AReadOnlyFolderTurnsRecordingOffWithoutAFile) {
  // The mount is made in a separate namespace, so the rest of the system does not see it. The body
  // tells its result as text, where an empty one means that it passed.
  const testsupport::ChildOutcome outcome = testsupport::RunInOwnMountNamespace([&]() -> std::string {
    if (!testsupport::MountReadOnly(dir.Path())) return "no read-only mount";
    history::Recorder recorder(Db(), {});
    recorder.Post(SampleAt(kT0));
    if (!recorder.Flush(5000)) return "the recorder did not settle";
    if (recorder.Counts().state != history::RecorderState::Off) return "recording not off";
    if (!testsupport::Listing(dir.Path()).empty()) return "a file appeared";
    return "";
  });
  // Without the right to make a namespace the body has not run at all, so the test is skipped and
  // not counted as passed.
  if (!outcome.ran) GTEST_SKIP() << "no mount namespace (not root)";
  EXPECT_EQ(outcome.failures, "");
}

// On a full disk the samples are dropped and the store stays usable; when
// space returns, recording goes on and the file is whole.
TEST_F(HistoryStoreTest, AFullDiskDropsSamplesUntilSpaceReturns) {
  const testsupport::ChildOutcome outcome = testsupport::RunInOwnMountNamespace([&]() -> std::string {
    if (!testsupport::MountTmpfs(dir.Path(), "256k")) return "no tmpfs";
    history::Store store(Db());
    // The store is opened while there is still room, so its tables exist before the disk fills up.
    if (store.Open(kT0) != OpenOutcome::Ready) return "did not open";
    const std::filesystem::path filler = dir / "filler";
    {
      std::ofstream fill(filler, std::ios::binary);
      const std::string block(4096, 'x');
      // Each block is flushed because the stream buffers its writes; the error of a full disk
      // would otherwise show up late. The loop ends at the first write or flush that fails.
      while (fill.write(block.data(), block.size()) && fill.flush()) {
      }
    }
    int dropped = 0;
    std::int64_t t = kT0;
    // Up to 8000 samples are offered, 20 to a batch. Some batches may still fit into space the
    // files already have, so the test asks for at least one drop and not for all of them. Times
    // within a batch are a second apart and batches a minute apart, so no two samples share a
    // time.
    for (int i = 0; i < 400; ++i, t += 60) {
      std::vector<history::Record> batch;
      for (int k = 0; k < 20; ++k) batch.push_back(SampleAt(t + k));
      if (store.Write(batch) == WriteOutcome::Dropped) ++dropped;
    }
    if (dropped == 0) return "nothing was dropped on a full disk";
    if (!store.IsOpen()) return "the store closed";
    std::filesystem::remove(filler);
    // The energy 12345 occurs in no other sample, so the count below finds this very one.
    if (store.Write({SampleAt(t + 3600, 12345)}) != WriteOutcome::Written) return "not written after space returned";
    store.Close();
    if (IntegrityCheck(Db()) != "ok\n") return "integrity: " + IntegrityCheck(Db());
    if (Count(Db(), "SELECT COUNT(*) FROM sample WHERE energy_mwh = 12345") != 1) return "the last sample is missing";
    return "";
  });
  if (!outcome.ran) GTEST_SKIP() << "no mount namespace (not root)";
  EXPECT_EQ(outcome.failures, "");
}

// Minute samples for 31 days, one an hour to a year, daily rows for ever.
TEST_F(HistoryStoreTest, PruningKeepsTheHistoryBounded) {
  history::Store store(Db());
  ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
  // Far enough after kT0 that even the oldest samples, 380 days back, lie 20 days after it.
  const std::int64_t now = kT0 + 400 * kDay;
  // Three hours of minute samples at each age.
  const std::int64_t ages[] = {2 * kDay, 40 * kDay, 380 * kDay};
  for (const std::int64_t age : ages) {
    std::vector<history::Record> batch;
    for (int minute = 0; minute < 180; ++minute) {
      history::Sample s = SampleAt(now - age + 60 * minute);
      // The cycles rise from 100 to 279 over the 180 minutes, so a daily row tells which sample it
      // was made from.
      s.cycles = 100 + minute;
      batch.push_back(s);
    }
    ASSERT_EQ(store.Write(batch), WriteOutcome::Written);
  }
  ASSERT_EQ(store.Write({history::Event{now - 380 * kDay, history::events::kStart, "", std::nullopt},
                         history::Event{now - kDay, history::events::kStart, "", std::nullopt}}),
            WriteOutcome::Written);
  ASSERT_EQ(store.Prune(now, {}), WriteOutcome::Written);
  store.Close();

  // Counts the samples in the three hours that begin at the given age; the end is left out, so a
  // full group is exactly 180.
  const auto range = [&](std::int64_t age) {
    const std::string sql = "SELECT COUNT(*) FROM sample WHERE t >= " + std::to_string(now - age) + " AND t < " +
                            std::to_string(now - age + 3 * 3600);
    return Count(Db(), sql.c_str());
  };
  EXPECT_EQ(range(2 * kDay), 180);
  // kT0 is on an hour, so are the ages: one sample per hour is left.
  EXPECT_EQ(range(40 * kDay), 3);
  EXPECT_EQ(range(380 * kDay), 0);
  // The event 380 days old is gone and the one a day old stays: events are held as long as the
  // hourly samples.
  EXPECT_EQ(Count(Db(), "SELECT COUNT(*) FROM event"), 1);
  // Each day that had samples keeps its row, from its latest sample.
  EXPECT_EQ(Count(Db(), "SELECT COUNT(*) FROM daily"), 3);
  // Days are counted in whole 86400 s from the epoch. The row outlives the samples it came from,
  // and 279 is the cycle count of the last of them.
  const std::string oldest = "SELECT cycles FROM daily WHERE day = " + std::to_string((now - 380 * kDay) / kDay);
  EXPECT_EQ(Count(Db(), oldest.c_str()), 279);
}

// Each row at its age, beside the edges of the minute and the hourly
// retention: kept or not. The minute samples' hour has a first sample
// before them, which stays as the hour's one.
TEST_F(HistoryStoreTest, PruningCutsAtTheEdgesOfBothRetentions) {
  constexpr std::int64_t kMinute = 60;
  // Half past an hour, so that a minute either side stays in that hour.
  const std::int64_t now = kT0 + 400 * kDay + 1800;
  // The edges are worked out from the defaults, so the cases follow along if those change.
  const history::Retention retention;
  const std::int64_t minuteEdge = std::int64_t{retention.minuteDays} * kDay;
  const std::int64_t hourEdge = std::int64_t{retention.hourDays} * kDay;
  enum class Row { MinuteSample, HourlySample, Shown, Event, Sleep };
  struct Case {
    const char* name;
    Row row;
    std::int64_t age;
    bool kept;
  };
  const Case cases[] = {
      {"minute sample a minute short of the minute days", Row::MinuteSample, minuteEdge - kMinute, true},
      {"minute sample a minute past them", Row::MinuteSample, minuteEdge + kMinute, false},
      {"hourly sample a minute short of the hour days", Row::HourlySample, hourEdge - kMinute, true},
      {"hourly sample a minute past them", Row::HourlySample, hourEdge + kMinute, false},
      {"shown estimate a minute short of the hour days", Row::Shown, hourEdge - kMinute, true},
      {"shown estimate a minute past them", Row::Shown, hourEdge + kMinute, false},
      {"event a minute short of the hour days", Row::Event, hourEdge - kMinute, true},
      {"event a minute past them", Row::Event, hourEdge + kMinute, false},
      {"sleep a minute short of the hour days", Row::Sleep, hourEdge - kMinute, true},
      {"sleep a minute past them", Row::Sleep, hourEdge + kMinute, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const std::filesystem::path db = folder / history::kHistoryFileName;
    history::Store store(db);
    ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
    const std::int64_t t = now - c.age;
    std::vector<history::Record> records;
    std::string count;
    switch (c.row) {
      case Row::MinuteSample:
        // The first sample stands at the start of the hour. Past the minute days it is the one the
        // hour keeps, so the sample at t can go; alone in its hour, t would itself be that one and
        // stay. With now at half past, t falls at 31 or 29 minutes past the same hour.
        records = {SampleAt(t - t % 3600), SampleAt(t)};
        count = "SELECT COUNT(*) FROM sample WHERE t = ";
        break;
      case Row::HourlySample:
        // Alone in its hour, this sample is not thinned out, so what decides is the edge of the
        // hour days.
        records = {SampleAt(t)};
        count = "SELECT COUNT(*) FROM sample WHERE t = ";
        break;
      case Row::Shown:
        records = {history::ShownEstimate{t, 50, 7200}};
        count = "SELECT COUNT(*) FROM shown_estimate WHERE t = ";
        break;
      case Row::Event:
        records = {history::Event{t, history::events::kStart, "", std::nullopt}};
        count = "SELECT COUNT(*) FROM event WHERE t = ";
        break;
      case Row::Sleep:
        records = {history::SleepStart{t, false, true, {history::SleepEnergy{Bat(), 30000, 50160}}}};
        // The join gives 1 when both the sleep and its energy row are there, so a sleep kept
        // without its energy fails the case.
        count = "SELECT COUNT(*) FROM sleep JOIN sleep_energy USING(start) WHERE start = ";
        break;
    }
    ASSERT_EQ(store.Write(records), WriteOutcome::Written);
    // Prune is called directly with a chosen time, so the guard against a jumping clock plays no
    // part here.
    ASSERT_EQ(store.Prune(now, retention), WriteOutcome::Written);
    store.Close();
    EXPECT_EQ(Count(db, (count + std::to_string(t)).c_str()), c.kept ? 1 : 0);
  }
}

// A wall clock set ahead for a moment, as by hand or by a bad time server,
// thins nothing out; nor does one kept there more than a day's worth at a
// time. The history is thinned out as before by a clock that keeps pace.
TEST_F(HistoryStoreTest, AClockSetAheadDeletesNoHistory) {
  constexpr std::int64_t kHourMs = 3600 * 1000;
  // 3 days of 1440 minutes are 4320 samples.
  constexpr std::int64_t kRecentMinutes = 3 * 24 * 60;
  const std::int64_t now = kT0 + 400 * kDay;
  const std::int64_t monotonic = 9'000'000;
  struct Look {
    std::int64_t wall;
    std::int64_t monotonicMs;
  };
  struct Case {
    const char* name;
    std::vector<Look> looks;
  };
  // The first look prunes by now + 60. A jump prunes nothing, either way. In the two-hour case the
  // third look keeps pace with the second, so it does prune, but by no more than a day past the
  // first. That still leaves the three recent days well inside the 31 minute days, and the
  // 40-day-old hours inside the 365.
  const Case cases[] = {
      {"400 days ahead for 4 s",
       {{now + 60, monotonic}, {now + 400 * kDay, monotonic + kHourMs}, {now + 3604, monotonic + kHourMs + 4000}}},
      {"40 days ahead for 4 s",
       {{now + 60, monotonic}, {now + 40 * kDay, monotonic + kHourMs}, {now + 3604, monotonic + kHourMs + 4000}}},
      {"400 days ahead for two hours",
       {{now + 60, monotonic},
        {now + 400 * kDay, monotonic + kHourMs},
        {now + 400 * kDay + 3600, monotonic + 2 * kHourMs},
        {now + 3 * 3600, monotonic + 2 * kHourMs + 4000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const std::filesystem::path db = folder / history::kHistoryFileName;
    {
      // Three days of minute samples up to now, and three hours of them 40
      // days old, which the first look thins out to one an hour.
      history::Store store(db);
      // The scope closes this store before the recorder starts, as a second writer would find the
      // file busy. Nothing is pruned yet, so all 4500 samples go in.
      ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
      std::vector<history::Record> batch;
      for (std::int64_t m = 0; m < kRecentMinutes; ++m) batch.push_back(SampleAt(now - 60 * m));
      for (std::int64_t m = 0; m < 180; ++m) batch.push_back(SampleAt(now - 40 * kDay + 60 * m));
      ASSERT_EQ(store.Write(batch), WriteOutcome::Written);
    }
    {
      history::Recorder recorder(db, {});
      for (const Look& look : c.looks) {
        history::Sample sample = SampleAt(look.wall);
        sample.monotonicMs = look.monotonicMs;
        ASSERT_TRUE(recorder.Post(sample));
        // Flushing after each post makes the recorder finish one look before the next is given to
        // it.
        ASSERT_TRUE(recorder.Flush(5000));
      }
    }
    const std::string recent = "SELECT COUNT(*) FROM sample WHERE t > " + std::to_string(now - 60 * kRecentMinutes) +
                               " AND t <= " + std::to_string(now);
    // The bounds take in exactly the 4320 samples written before the looks; those of the looks
    // themselves lie after now.
    EXPECT_EQ(Count(db, recent.c_str()), kRecentMinutes);
    const std::string old = "SELECT COUNT(*) FROM sample WHERE t >= " + std::to_string(now - 40 * kDay) + " AND t < " +
                            std::to_string(now - 40 * kDay + 3 * 3600);
    // The three old hours are down to one sample each. This proves that the first look did prune,
    // so the recent samples were not spared merely because pruning was idle.
    EXPECT_EQ(Count(db, old.c_str()), 3);
    // now is at midnight, and the honest looks stay within three hours of it. A row beyond the
    // next day could thus come just from a sample taken while the clock was 40 or 400 days ahead.
    const std::string ahead = "SELECT COUNT(*) FROM daily WHERE day > " + std::to_string(now / kDay + 1);
    EXPECT_EQ(Count(db, ahead.c_str()), 0) << "a day of the clock set ahead stands in the daily rows";
  }
}

// The connection's settings are what the file's safety rests on: the
// write-ahead log with NORMAL syncs (a crash loses at most the last
// commits, never the file).
TEST_F(HistoryStoreTest, TheWritersConnectionKeepsItsSettings) {
  history::Store store(Db());
  ASSERT_EQ(store.Open(kT0), OpenOutcome::Ready);
  // SQLite holds the synchronous setting per connection, so the store's own has to be asked; a new
  // one would tell its own value. 1 is NORMAL.
  history::sqlite::Database& db = store.Connection();
  EXPECT_EQ(db.QueryInt("PRAGMA synchronous"), 1);
  std::string journal;
  ASSERT_EQ(db.QueryFirst("PRAGMA journal_mode", journal), SQLITE_ROW);
  EXPECT_EQ(journal, "wal");
}

TEST_F(HistoryStoreTest, TheRecorderWritesOffTheCallersThreadAndBoundsItsQueue) {
  {
    history::Recorder recorder(Db(), {});
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(recorder.Post(SampleAt(kT0 + 60 * i)));
    ASSERT_TRUE(recorder.Flush(5000));
    // The flush has to come first: posting puts a sample in the queue, and it is counted as
    // written once the recorder's thread has stored it.
    EXPECT_EQ(recorder.Counts().written, 50u);
    EXPECT_EQ(recorder.Counts().state, history::RecorderState::Recording);
    // The end writes what is still queued.
    recorder.Post(history::Event{kT0 + 3000, history::events::kStop, "", std::nullopt});
  }
  EXPECT_EQ(Count(Db(), "SELECT COUNT(*) FROM sample"), 50);
  EXPECT_EQ(Count(Db(), "SELECT COUNT(*) FROM event WHERE kind = 'stop'"), 1);

  // A second gadget's recorder does not wait for the file and writes nothing.
  history::Store holder(Db());
  ASSERT_EQ(holder.Open(kT0), OpenOutcome::Ready);
  // The last argument is the limit of the queue, set to 4 so that a hundred posts are sure to run
  // into it while the file is held.
  history::Recorder second(Db(), {}, 4);
  second.Post(SampleAt(kT0 + 9000));
  ASSERT_TRUE(second.Flush(5000));
  // A busy file leaves the recorder Waiting, unlike a read-only one, which turns it Off: the
  // holder may yet let go of the file.
  EXPECT_EQ(second.Counts().state, history::RecorderState::Waiting);
  EXPECT_EQ(second.Counts().written, 0u);
  int accepted = 0;
  for (int i = 0; i < 100; ++i) accepted += second.Post(SampleAt(kT0 + 9060 + i)) ? 1 : 0;
  // Post answers false once the queue is full. How many fit depends on what still sits in the
  // queue and on the recorder's own thread, so the test gives bounds and not an exact number.
  EXPECT_GE(accepted, 4);
  EXPECT_LT(accepted, 100);
  holder.Close();
  EXPECT_EQ(Count(Db(), "SELECT COUNT(*) FROM sample"), 50);
}

}  // namespace
