// The statements a connection keeps prepared: one per text, lent out clean,
// usable again after a failed step, and finalised before the connection
// closes.

#include "history/Sqlite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using history::sqlite::Database;
using history::sqlite::Statement;

constexpr char kCreate[] = "PRAGMA journal_mode=WAL; CREATE TABLE t(a INTEGER PRIMARY KEY, b)";
constexpr char kInsert[] = "INSERT INTO t(a, b) VALUES(?1, ?2)";
constexpr char kSelect[] = "SELECT a, b FROM t ORDER BY a";
// Larger than the pages the file has, so that a cap on them refuses it.
const std::string kBulky(64 * 1024, 'x');

struct OpenStatements {
  int all = 0;
  int running = 0;  // stepped and not reset: holding a snapshot of the file
};

// What sqlite3_next_stmt lists of the connection.
OpenStatements StatementsOf(const Database& db) {
  OpenStatements open;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.Handle(), nullptr); s != nullptr; s = sqlite3_next_stmt(db.Handle(), s)) {
    ++open.all;
    if (sqlite3_stmt_busy(s) != 0) ++open.running;
  }
  return open;
}

int Insert(Database& db, std::int64_t a, const std::string& b) {
  Statement insert = db.Cached(kInsert);
  insert.Bind(1, a).Bind(2, b);
  return insert.Run();
}

class SqliteCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db.Open(Path().string(), Database::Mode::ReadWriteCreate), SQLITE_OK);
    ASSERT_EQ(db.Exec(kCreate), SQLITE_OK);
  }
  std::filesystem::path Path() const { return dir / "cache.sqlite"; }
  std::int64_t Rows() { return db.QueryInt("SELECT COUNT(*) FROM t").value_or(-1); }

  testsupport::TempDir dir;
  Database db;
};

TEST_F(SqliteCacheTest, OneStatementPerTextLentResetAndCleared) {
  for (std::int64_t a = 1; a <= 3; ++a) {
    Statement insert = db.Cached(kInsert);
    insert.Bind(1, a);
    if (a == 1) insert.Bind(2, std::int64_t{10});
    EXPECT_EQ(insert.Run(), SQLITE_DONE);
  }
  // A value bound for one use is not there in the next.
  EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t WHERE b IS NULL"), 2);
  {
    Statement select = db.Cached(kSelect);
    ASSERT_EQ(select.Step(), SQLITE_ROW);
  }
  const OpenStatements open = StatementsOf(db);
  EXPECT_EQ(open.all, 2);
  // The select left at its first row holds no snapshot past its use.
  EXPECT_EQ(open.running, 0);
  Statement again = db.Cached(kSelect);
  ASSERT_EQ(again.Step(), SQLITE_ROW);
  EXPECT_EQ(again.Int(0), 1);
}

// Each refusal the history meets, on the one cached insert: refused once,
// then the same statement writes once the cause is gone.
TEST_F(SqliteCacheTest, AStatementWhoseStepFailedWritesAgain) {
  struct Case {
    const char* name;
    int code;
    void (*refuse)(Database& writer, Database& other);
    void (*mend)(Database& writer, Database& other);
  };
  const Case cases[] = {
      {"busy: another connection writes", SQLITE_BUSY,
       [](Database&, Database& other) { ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK); },
       [](Database&, Database& other) { ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK); }},
      {"full: no page to be had", SQLITE_FULL,
       [](Database& writer, Database&) { ASSERT_EQ(writer.Exec("PRAGMA max_page_count=1"), SQLITE_OK); },
       [](Database& writer, Database&) { ASSERT_EQ(writer.Exec("PRAGMA max_page_count=100000"), SQLITE_OK); }},
      {"read-only", SQLITE_READONLY,
       [](Database& writer, Database&) { ASSERT_EQ(writer.Exec("PRAGMA query_only=1"), SQLITE_OK); },
       [](Database& writer, Database&) { ASSERT_EQ(writer.Exec("PRAGMA query_only=0"), SQLITE_OK); }},
  };
  std::int64_t a = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database other;
    ASSERT_EQ(other.Open(Path().string(), Database::Mode::ReadWriteCreate), SQLITE_OK);
    ++a;
    c.refuse(db, other);
    EXPECT_EQ(history::sqlite::Primary(Insert(db, a, kBulky)), c.code);
    EXPECT_EQ(Rows(), a - 1);
    c.mend(db, other);
    EXPECT_EQ(Insert(db, a, kBulky), SQLITE_DONE);
    EXPECT_EQ(Rows(), a);
    EXPECT_EQ(other.Close(), SQLITE_OK);
  }
  EXPECT_EQ(StatementsOf(db).all, 1);
}

// However its statements were left, closing finalises them all: SQLite
// closes a connection only without any. The next connection prepares its
// own.
TEST_F(SqliteCacheTest, ClosingFinalisesTheCachedStatementsAndTheNextFilePreparesItsOwn) {
  EXPECT_EQ(Insert(db, 1, "done"), SQLITE_DONE);
  EXPECT_EQ(history::sqlite::Primary(Insert(db, 1, "refused")), SQLITE_CONSTRAINT);
  {
    Statement select = db.Cached(kSelect);
    ASSERT_EQ(select.Step(), SQLITE_ROW);
  }
  {
    // Not kept: once the table is there it prepares.
    Statement missing = db.Cached("SELECT COUNT(*) FROM later");
    EXPECT_FALSE(missing.Ok());
    ASSERT_EQ(db.Exec("CREATE TABLE later(x)"), SQLITE_OK);
    Statement found = db.Cached("SELECT COUNT(*) FROM later");
    EXPECT_EQ(found.Step(), SQLITE_ROW);
  }
  EXPECT_EQ(StatementsOf(db).all, 3);
  EXPECT_EQ(db.Close(), SQLITE_OK);

  const std::filesystem::path second = dir / "second.sqlite";
  ASSERT_EQ(db.Open(second.string(), Database::Mode::ReadWriteCreate), SQLITE_OK);
  ASSERT_EQ(db.Exec(kCreate), SQLITE_OK);
  EXPECT_EQ(Insert(db, 2, "second"), SQLITE_DONE);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(db.Close(), SQLITE_OK);
  Database first;
  ASSERT_EQ(first.Open(Path().string(), Database::Mode::ReadOnly), SQLITE_OK);
  EXPECT_EQ(first.QueryInt("SELECT COUNT(*) FROM t"), 1);

  // A statement of the caller's still open is what the close tells of.
  {
    Statement own(first, kSelect);
    ASSERT_EQ(own.Step(), SQLITE_ROW);
    EXPECT_EQ(first.Close(), SQLITE_BUSY);
  }
  EXPECT_FALSE(first.IsOpen());
}

}  // namespace
