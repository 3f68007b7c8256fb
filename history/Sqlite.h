#pragma once
// A thin owner of SQLite's C objects: a connection and its prepared
// statements, closed and finalised by their destructors, with the result
// codes kept as SQLite gives them. The history needs those codes (a full
// disk, a read-only file, a file that is not a database each lead somewhere
// else), which is why it talks to the C library and not through a driver
// layer that turns them into text. The statements a writer runs again and
// again stay prepared in the connection until it closes: preparing one
// costs more than the write it makes.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace history::sqlite {

// SQLite's primary result code of an extended one (SQLITE_IOERR_WRITE -> SQLITE_IOERR).
int Primary(int code);

// Sets SQLite up for the process once, before its first use: the pages of a
// connection's cache are taken from the heap one at a time as they are
// read, not in one block whatever the connection will hold. Every
// connection opened here calls it, and so does anything else that starts
// SQLite; where SQLite was started elsewhere first, its defaults stay.
void SetUpProcess();

class Statement;

class Database {
 public:
  enum class Mode {
    ReadWriteCreate,
    ReadOnly,
    // Read-only, the file taken as one that nobody changes: no locks, no
    // shared memory, no write-ahead log read. For a file in a folder that
    // cannot be written, where SQLite could not make the log's index.
    ReadOnlyImmutable,
  };

  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The result code; on failure the object stays closed.
  int Open(const std::string& path, Mode mode);
  // Finalises the cached statements first: SQLITE_OK, or SQLITE_BUSY while a
  // statement of the caller's is still open (the connection then goes with
  // the last such statement).
  int Close();
  bool IsOpen() const { return m_db != nullptr; }
  // Honours nothing of the file's own schema that could run: no triggers,
  // no views, no functions of the schema that are not harmless, and no
  // writes to the schema or the file's pages behind SQLite's back. For a
  // file anyone may have put there; SQLITE_OK when all was taken.
  int Distrust();

  // The connection's own prepared copy of the statement, made on first use
  // and kept until the connection closes. The statement handed out is lent:
  // at its end it is reset and its parameters cleared, so that it holds no
  // snapshot of the file between uses and starts clean the next time, also
  // after a failed step. One that fails to prepare is not kept. A lent
  // statement ends before its connection closes, and before the same text
  // is asked for again.
  Statement Cached(std::string_view sql);

  // Runs one or more statements without results.
  int Exec(const char* sql);
  // Runs a single cached statement without results; SQLITE_OK when done.
  int ExecCached(std::string_view sql);
  // A single integer the statement yields (a pragma, a count).
  std::optional<std::int64_t> QueryInt(const char* sql);
  // The first column of the statement's first row: SQLITE_ROW with it in
  // value, SQLITE_DONE without a row, or the failure's code. The statement
  // is finalised on return.
  int QueryFirst(const char* sql, std::int64_t& value);
  int QueryFirst(const char* sql, std::string& value);
  std::int64_t LastInsertId() const;
  void SetBusyTimeout(int milliseconds);
  std::string LastMessage() const;

  sqlite3* Handle() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> m_cached;
};

class Statement {
 public:
  // Prepared for this one use, finalised at its end.
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return m_statement != nullptr; }
  int PrepareResult() const { return m_prepareResult; }

  // Parameters count from 1, as in SQL.
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const std::optional<std::int64_t>& value);
  Statement& Bind(int index, const std::optional<double>& value);
  Statement& BindNull(int index);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Runs it to the end; SQLITE_DONE when all went well.
  int Run();
  void Reset();

  std::int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  friend class Database;
  enum class Ownership { Own, Lent };
  Statement(sqlite3_stmt* statement, int prepareResult, Ownership ownership);

  sqlite3_stmt* m_statement = nullptr;
  int m_prepareResult = 0;
  Ownership m_ownership = Ownership::Own;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless Commit
// succeeded.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  int BeginResult() const { return m_begin; }
  int Commit();

 private:
  Database& m_db;
  int m_begin;
  bool m_done = false;
};

}  // namespace history::sqlite
