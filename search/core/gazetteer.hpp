// The gazetteer database: an SQLite image opened read-only from memory, with
// the queries the loader and the engine need. One Gazetteer per thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "basics/expected.hpp"
#include "basics/gzip.hpp"
#include "search/core/rank.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace ordavia {

// A prepared statement; reset (bindings cleared) when the handle is released.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool owned) : db_(db), stmt_(stmt), owned_(owned) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  void bindText(int index, std::string_view text);
  void bindInt(int index, int64_t value);
  // Steps once: true for a row, false at the end; an error ends in `error()`.
  bool step();
  const std::string& error() const { return error_; }

  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;  // empty for NULL
  std::optional<std::string> optionalText(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool owned_;
  std::string error_;
};

class Gazetteer {
 public:
  // Opens a database image (plain SQLite bytes, not gzip) read-only: the bytes
  // are copied once into memory owned by SQLite, which frees it on close.
  static Expected<Gazetteer> open(std::string_view bytes);
  // Takes a buffer allocated with sqlite3_malloc64 holding a database image;
  // ownership passes to SQLite whatever the outcome.
  static Expected<Gazetteer> adopt(unsigned char* buffer, size_t size);
  // Opens a writable in-memory copy (for checks that need to write, such as
  // FTS5's integrity-check command); the bytes are copied.
  static Expected<Gazetteer> openWritableCopy(std::string_view bytes);

  Gazetteer(Gazetteer&&) noexcept;
  Gazetteer& operator=(Gazetteer&&) noexcept;
  ~Gazetteer();

  // The `meta` table as a key-to-text map (NULL values as empty text).
  Expected<std::map<std::string, std::string>> readMeta() const;
  // Number of `places` rows.
  Expected<int64_t> count() const;
  // A statement for `sql`, prepared once per gazetteer and reused.
  Expected<Statement> cached(const std::string& sql) const;
  // A statement prepared for one use.
  Expected<Statement> prepare(std::string_view sql) const;
  // Makes ordavia_bm25 (the engine's ranking) available; loads the row sizes on first use.
  Expected<Done> ensureRanking() const;
  // Runs SQL without results.
  Expected<Done> exec(const std::string& sql) const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Gazetteer(sqlite3* db) : db_(db) {}
  static Expected<Gazetteer> attach(unsigned char* buffer, size_t size, unsigned flags);
  void close();

  sqlite3* db_ = nullptr;
  mutable std::unordered_map<std::string, sqlite3_stmt*> statements_;
  mutable std::unique_ptr<RankingData> ranking_;  // set once the ranking is installed
};

}  // namespace ordavia
