// The full-text ranking of the engine: FTS5's bm25, computed with the same
// formula and the same arithmetic, but reading each row's size from a table
// loaded once per database instead of one query per matching row, and each
// phrase's document count from a memo instead of a pass over its whole
// doclist per query. It returns the very same values, so the ranking and the
// rows kept are unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basics/expected.hpp"

struct sqlite3;

namespace ordavia {

// What the ranking keeps of one database. The database is read-only while
// open, so neither ever goes stale.
struct RankingData {
  // Token counts of every row of `places_fts` (all columns together), by rowid; -1 where a rowid has no entry.
  std::vector<int32_t> rowSizes;
  // Number of rows each phrase matches, by phrase key (see installRanking).
  std::unordered_map<std::string, int64_t> phraseHits;
};

// Loads the row sizes of places_fts and registers the SQL function
// ordavia_bm25(places_fts, w1, w2, …[, keys]) on `db`; `data` must outlive the connection.
// The optional last argument, a text, names the phrases of the MATCH
// expression in order, separated by single spaces: each key is the phrase
// with its column filter as an expression of its own, such as
// name_norm:"ba"* — it must fully determine which rows the phrase matches.
// With keys, phrase counts are looked up in `data.phraseHits` (and stored there
// on first use); without them, or when their number differs from the
// phrases', they are counted as FTS5's bm25 does.
Expected<Done> installRanking(sqlite3* db, RankingData& data);

}  // namespace ordavia
