#pragma once
// A thin owner of SQLite's C objects: a connection and its prepared
// statements, closed and finalised by their destructors, with the result
// codes kept as SQLite gives them. The history needs those codes (a full
// disk, a read-only file, a file that is not a database each lead somewhere
// else), which is why it talks to the C library and not through a driver
// layer that turns them into text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace history::sqlite {

// SQLite's primary result code of an extended one (SQLITE_IOERR_WRITE -> SQLITE_IOERR).
int Primary(int code);

class Statement;

class Database {
 public:
  enum class Mode { ReadWriteCreate, ReadOnly };

  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The result code; on failure the object stays closed.
  int Open(const std::string& path, Mode mode);
  void Close();
  bool IsOpen() const { return m_db != nullptr; }

  // Runs one or more statements without results.
  int Exec(const char* sql);
  // A single integer the statement yields (a pragma, a count).
  std::optional<std::int64_t> QueryInt(const char* sql);
  std::int64_t LastInsertId() const;
  void SetBusyTimeout(int milliseconds);
  std::string LastMessage() const;

  sqlite3* Handle() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

class Statement {
 public:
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
  sqlite3_stmt* m_statement = nullptr;
  int m_prepareResult = 0;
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
