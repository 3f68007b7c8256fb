/*
 * Wraps SQLite's C handles so that connections, prepared statements and transactions end with
 * their C++ objects, while failures stay SQLite result codes. A statement either owns its handle
 * and finalises it, or borrows one from the connection's cache and only resets it. A failed
 * prepare travels inside the statement and comes out of Step, so callers have one result to check.
 * Transactions run BEGIN, COMMIT and ROLLBACK through the same cache.
 */
#include "history/Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace history::sqlite {
namespace {

// The result code; statement is null unless it is SQLITE_OK.
int Prepare(sqlite3* db, std::string_view sql, sqlite3_stmt*& statement) {
  statement = nullptr;
  if (db == nullptr) return SQLITE_MISUSE;
  // The length is passed because a string_view need not end in a null character. Only the first
  // statement of the text is compiled, as the tail is not asked for.
  const int result = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  return result;
}

// "file:" and the path with everything but the plainest characters escaped
// (a '?', '#' or '%' in a name would be read as part of the URI).
std::string ImmutableUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // Unsigned, so that a UTF-8 byte above 0x7F cannot turn into a negative index into kHex. Each
  // such byte is escaped by itself.
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '-' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // High half first, then low: a '%' is 0x25 and becomes "%25", a space is 0x20 and becomes
      // "%20".
      uri += kHex[c >> 4];
      uri += kHex[c & 0x0F];
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

// The primary code sits in the low byte: SQLITE_IOERR_WRITE is 778 (0x30A), and its low byte is
// 10, SQLITE_IOERR.
int Primary(int code) { return code & 0xFF; }

void SetUpProcess() {
  // The static's initialiser runs once even when threads race to it. The configuration has to come
  // before sqlite3_initialize, since SQLite refuses it afterwards.
  static const bool done = [] {
    // Otherwise each connection takes a block for 20 pages of its cache
    // (about 90 kB) at its first read, before its own cache size can apply,
    // and writes into every page of it; the writer's stayed in the gadget's
    // memory for as long as it ran, whatever the file held.
    constexpr int kNoBlockOfPages = 0;
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, kNoBlockOfPages);
    return sqlite3_initialize() == SQLITE_OK;
  }();
  (void)done;
}

Database::~Database() { Close(); }

// The source is left with a null handle and an empty cache, so its destructor has nothing to
// close. The cached statements stay valid because they belong to the SQLite connection, not to
// this object.
Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_cached(std::exchange(other.m_cached, {})) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    m_db = std::exchange(other.m_db, nullptr);
    m_cached = std::exchange(other.m_cached, {});
  }
  return *this;
}

int Database::Open(const std::string& path, Mode mode) {
  Close();
  // The connection gets no mutex of its own, so only one thread may use it at a time.
  int flags = SQLITE_OPEN_NOMUTEX;
  std::string name = path;
  switch (mode) {
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadOnlyImmutable:
      flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
      name = ImmutableUri(path);
      break;
  }
  SetUpProcess();
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_close(db);  // a handle comes back even on failure
    return result;
  }
  // Later failures arrive as extended codes, so a comparison with a primary code has to go through
  // Primary.
  sqlite3_extended_result_codes(db, 1);
  m_db = db;
  return SQLITE_OK;
}

int Database::Distrust() {
  if (m_db == nullptr) return SQLITE_MISUSE;
  struct Setting {
    int option;
    int value;
  };
  static constexpr Setting kSettings[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
      {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
  };
  for (const Setting& setting : kSettings) {
    // SQLite writes the setting now in force here. The initial -1 matches neither 0 nor 1, so a
    // value that was never filled in counts as a failure.
    int now = -1;
    if (const int result = sqlite3_db_config(m_db, setting.option, setting.value, &now); result != SQLITE_OK)
      return result;
    if (now != setting.value) return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int Database::Close() {
  if (m_db == nullptr) return SQLITE_OK;
  // A statement still prepared would make sqlite3_close answer SQLITE_BUSY, so the cached ones go
  // first.
  for (const auto& [sql, statement] : m_cached) sqlite3_finalize(statement);
  m_cached.clear();
  const int result = sqlite3_close(m_db);
  // Busy with a statement of the caller's: the connection goes once that
  // one is finalised.
  if (result != SQLITE_OK) sqlite3_close_v2(m_db);
  m_db = nullptr;
  return result;
}

Statement Database::Cached(std::string_view sql) {
  if (const auto found = m_cached.find(sql); found != m_cached.end())
    return Statement(found->second, SQLITE_OK, Statement::Ownership::Lent);
  sqlite3_stmt* statement = nullptr;
  const int result = Prepare(m_db, sql, statement);
  // The empty statement carries the prepare code to its first Step. It may own its null handle,
  // because finalising null does nothing.
  if (statement == nullptr) return Statement(nullptr, result, Statement::Ownership::Own);
  m_cached.emplace(sql, statement);
  return Statement(statement, result, Statement::Ownership::Lent);
}

int Database::Exec(const char* sql) {
  if (m_db == nullptr) return SQLITE_MISUSE;
  return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

int Database::ExecCached(std::string_view sql) {
  // The lent statement is a temporary, so it is already reset when this line ends and the same
  // text can be asked for again.
  const int result = Cached(sql).Run();
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

std::optional<std::int64_t> Database::QueryInt(const char* sql) {
  std::int64_t value = 0;
  // No row and a failure both become nullopt; QueryFirst tells them apart. A NULL column reads as
  // 0.
  if (QueryFirst(sql, value) != SQLITE_ROW) return std::nullopt;
  return value;
}

int Database::QueryFirst(const char* sql, std::int64_t& value) {
  Statement statement(*this, sql);
  const int step = statement.Step();
  if (step == SQLITE_ROW) value = statement.Int(0);
  return step;
}

int Database::QueryFirst(const char* sql, std::string& value) {
  Statement statement(*this, sql);
  const int step = statement.Step();
  if (step == SQLITE_ROW) value = statement.Text(0);
  return step;
}

std::int64_t Database::LastInsertId() const { return m_db == nullptr ? 0 : sqlite3_last_insert_rowid(m_db); }

void Database::SetBusyTimeout(int milliseconds) {
  if (m_db != nullptr) sqlite3_busy_timeout(m_db, milliseconds);
}

std::string Database::LastMessage() const { return m_db == nullptr ? std::string() : sqlite3_errmsg(m_db); }

Statement::Statement(Database& db, std::string_view sql) { m_prepareResult = Prepare(db.Handle(), sql, m_statement); }

Statement::Statement(sqlite3_stmt* statement, int prepareResult, Ownership ownership)
    : m_statement(statement), m_prepareResult(prepareResult), m_ownership(ownership) {}

Statement::~Statement() {
  if (m_ownership == Ownership::Lent) Reset();
  else sqlite3_finalize(m_statement);
}

Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(m_statement, index, value);
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  sqlite3_bind_double(m_statement, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before Step. A view
  // with a null data pointer is bound as NULL, not as empty text.
  sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::int64_t>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::Bind(int index, const std::optional<double>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(m_statement, index);
  return *this;
}

// After a failed prepare every call repeats that code.
int Statement::Step() { return m_statement == nullptr ? m_prepareResult : sqlite3_step(m_statement); }

int Statement::Run() {
  int result = Step();
  while (result == SQLITE_ROW) result = Step();
  return result;
}

void Statement::Reset() {
  if (m_statement == nullptr) return;
  sqlite3_reset(m_statement);
  // A reset keeps the bound values, so they are cleared separately; otherwise a parameter left
  // unbound next time would reuse the old one.
  sqlite3_clear_bindings(m_statement);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(m_statement, column); }
double Statement::Real(int column) const { return sqlite3_column_double(m_statement, column); }
std::string Statement::Text(int column) const {
  // The text is fetched before its byte count, because fetching may convert the value and change
  // its length. The count also keeps any null characters inside the text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
  return text == nullptr ? std::string()
                         : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}
bool Statement::IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

// IMMEDIATE asks for the write lock at once, so a busy file shows in BeginResult and not halfway
// through the writes.
Transaction::Transaction(Database& db) : m_db(db), m_begin(db.ExecCached("BEGIN IMMEDIATE")) {}

Transaction::~Transaction() {
  if (!m_done && m_begin == SQLITE_OK) m_db.ExecCached("ROLLBACK");
}

int Transaction::Commit() {
  if (m_begin != SQLITE_OK) return m_begin;
  const int result = m_db.ExecCached("COMMIT");
  // A failed COMMIT leaves this false, and the destructor then rolls back.
  m_done = result == SQLITE_OK;
  return result;
}

}  // namespace history::sqlite
