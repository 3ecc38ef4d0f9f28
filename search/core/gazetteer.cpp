/*
 * Runs an SQLite database from a block of memory and hands out statements on it. The opening
 * functions all end in attach, which gives the buffer to a new connection. Queries then go through
 * Statement handles: those from cached borrow a statement kept in the gazetteer's map, those from
 * prepare own theirs. Closing finalizes the cached statements, so no handle may be used after its
 * Gazetteer is gone. Failures come back as Expected values, except that a failing step is noted in
 * the handle and must be looked up after the loop.
 */
#include "search/core/gazetteer.hpp"

#include <sqlite3.h>

#include <cstring>

namespace ordavia {

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), owned_(other.owned_), error_(std::move(other.error_)) {
  // The emptied handle's destructor then does nothing; otherwise the statement would be released
  // twice.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (!stmt_) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    // Resetting ends the read and rewinds the statement for its next user. SQLite keeps bindings
    // across a reset, so they are cleared separately.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

void Statement::bindText(int index, std::string_view text) {
  // A default string_view has a null pointer, which SQLite would bind as NULL instead of empty
  // text. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before
  // step.
  sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::bindInt(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // The message belongs to the connection and later calls overwrite it, so it is copied at once.
  if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
  return false;
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  // The byte count is asked for after the text, since fetching the text may convert the value and
  // change its size.
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
           : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  // The type is tested before the text is fetched, because a conversion can leave the column type
  // undefined.
  if (isNull(column)) return std::nullopt;
  return text(column);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Expected<Gazetteer> Gazetteer::attach(unsigned char* buffer, size_t size, unsigned flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    // The buffer has not been handed over yet, so it is freed here to keep the promise that adopt
    // takes it whatever happens.
    sqlite3_free(buffer);
    return Expected<Gazetteer>::failure(message);
  }
  rc = sqlite3_deserialize(db, "main", buffer, static_cast<sqlite3_int64>(size), static_cast<sqlite3_int64>(size), flags);
  if (rc != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);  // with FREEONCLOSE the buffer was released by the failed call
    return Expected<Gazetteer>::failure(message);
  }
  return Gazetteer(db);
}

Expected<Gazetteer> Gazetteer::adopt(unsigned char* buffer, size_t size) {
  return attach(buffer, size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
}

Expected<Gazetteer> Gazetteer::open(std::string_view bytes) {
  if (sqlite3_initialize() != SQLITE_OK) return Expected<Gazetteer>::failure("SQLite could not start");
  // sqlite3_malloc64 returns null for zero bytes, which would look like running out of memory. One
  // byte is requested, while the size passed on stays 0.
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.empty() ? 1 : bytes.size()));
  if (!buffer) return Expected<Gazetteer>::failure("out of memory");
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return adopt(buffer, bytes.size());
}

Expected<Gazetteer> Gazetteer::openWritableCopy(std::string_view bytes) {
  if (sqlite3_initialize() != SQLITE_OK) return Expected<Gazetteer>::failure("SQLite could not start");
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.empty() ? 1 : bytes.size()));
  if (!buffer) return Expected<Gazetteer>::failure("out of memory");
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  // Without the read-only flag writes are accepted, and RESIZEABLE lets SQLite enlarge the buffer
  // as the database grows.
  return attach(buffer, bytes.size(), SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
}

Gazetteer::Gazetteer(Gazetteer&& other) noexcept
    : db_(other.db_), statements_(std::move(other.statements_)), ranking_(std::move(other.ranking_)) {
  other.db_ = nullptr;
  // A moved-from map has no guaranteed content; clearing it keeps the old object from finalizing
  // statements it gave away.
  other.statements_.clear();
}

Gazetteer& Gazetteer::operator=(Gazetteer&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    statements_ = std::move(other.statements_);
    ranking_ = std::move(other.ranking_);
    other.db_ = nullptr;
    other.statements_.clear();
  }
  return *this;
}

Gazetteer::~Gazetteer() { close(); }

void Gazetteer::close() {
  // Statements go first: sqlite3_close refuses to close a connection that still has any. The
  // ranking data is dropped last because installRanking was given a reference to it.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  ranking_.reset();
}

Expected<Done> Gazetteer::ensureRanking() const {
  if (ranking_) return Done{};
  auto data = std::make_unique<RankingData>();
  auto done = installRanking(db_, *data);
  if (!done) return done;
  // Stored only after success, so a failed installation is tried again on the next call. Moving
  // the Gazetteer leaves the data at the same address.
  ranking_ = std::move(data);
  return Done{};
}

// The exact SQL text is the key. Two live handles for the same text would share one statement and
// its position, so release the first before asking again.
Expected<Statement> Gazetteer::cached(const std::string& sql) const {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      return Expected<Statement>::failure(sqlite3_errmsg(db_));
    }
    it = statements_.emplace(sql, stmt).first;
  }
  return Statement(db_, it->second, false);
}

Expected<Statement> Gazetteer::prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Expected<Statement>::failure(sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt, true);
}

Expected<Done> Gazetteer::exec(const std::string& sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    // SQLite allocated the message, so it is copied and then given back.
    sqlite3_free(message);
    return Expected<Done>::failure(text);
  }
  return Done{};
}

Expected<std::map<std::string, std::string>> Gazetteer::readMeta() const {
  auto stmt = prepare("SELECT key, value FROM meta");
  if (!stmt) return Expected<std::map<std::string, std::string>>::failure(stmt.error());
  std::map<std::string, std::string> meta;
  while (stmt->step()) meta[stmt->text(0)] = stmt->text(1);
  // step returns false for an error as well as for the end; without this check a partly read table
  // would pass as complete.
  if (!stmt->error().empty()) return Expected<std::map<std::string, std::string>>::failure(stmt->error());
  return meta;
}

Expected<int64_t> Gazetteer::count() const {
  auto stmt = prepare("SELECT count(*) AS n FROM places");
  if (!stmt) return Expected<int64_t>::failure(stmt.error());
  int64_t n = stmt->step() ? stmt->integer(0) : 0;
  if (!stmt->error().empty()) return Expected<int64_t>::failure(stmt->error());
  return n;
}

}  // namespace ordavia
