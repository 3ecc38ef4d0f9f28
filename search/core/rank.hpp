// The full-text ranking of the engine: FTS5's bm25, computed with the same
// formula and the same arithmetic, but reading each row's size from a table
// loaded once per database instead of one query per matching row. It returns
// the very same values, so the ranking and the rows kept are unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/core/expected.hpp"

struct sqlite3;

namespace ordavia {

// Token counts of every row of `places_fts` (all columns together), by rowid.
struct RowSizes {
  std::vector<int32_t> byId;  // -1 where a rowid has no entry
};

// Loads the row sizes of places_fts and registers the SQL function
// ordavia_bm25(places_fts, w1, w2, …) on `db`; `sizes` must outlive the connection.
Expected<Done> installRanking(sqlite3* db, RowSizes& sizes);

}  // namespace ordavia
