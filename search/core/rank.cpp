/*
 * Scores full-text matches with the bm25 formula of SQLite's FTS5, taking row sizes and phrase
 * counts from memory where it can. installRanking loads the sizes into the caller's RankingData
 * and registers the SQL function ordavia_bm25 on the connection. When a query calls that function
 * for a row, bm25 gets the per-query values from queryData and asks FTS5 for a size it does not
 * hold. The registration keeps a plain pointer to the RankingData, so that object must outlive its
 * use by the connection.
 */
#include "search/core/rank.hpp"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace ordavia {
namespace {

// SQLite's variable-length integer (as FTS5 writes the sizes of a row).
size_t getVarint(const unsigned char* p, size_t n, uint64_t& v) {
  // Each of the first eight bytes gives 7 bits, high bits first, and a set top bit means more
  // follow: 0x81 0x48 gives (1 << 7) | 72 = 200 and returns 2. A ninth byte gives all 8 bits,
  // which fills 64. The result is 0 when the input ends too soon.
  v = 0;
  for (size_t i = 0; i < n && i < 9; ++i) {
    if (i == 8) {
      v = (v << 8) | p[i];
      return 9;
    }
    v = (v << 7) | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) return i + 1;
  }
  return 0;
}

constexpr int kColumns = 3;
// Phrase counts remembered per database before the memo starts afresh (a few bytes each).
constexpr size_t kMaxPhraseHits = 4096;

// The values computed once per query, as FTS5's bm25 keeps them.
struct QueryData {
  int phrases = 0;
  double avgdl = 0;
  std::vector<double> idf;
  // Weighted hits per phrase in the current row, reset by bm25 for each row.
  std::vector<double> freq;
};

// xQueryPhrase calls this once per row holding the phrase, so it counts rows, not occurrences.
int countHit(const Fts5ExtensionApi*, Fts5Context*, void* user) {
  ++*static_cast<sqlite3_int64*>(user);
  return SQLITE_OK;
}

// The phrase keys of the optional last argument, when it is a text naming as
// many phrases as the expression has; empty otherwise.
std::vector<std::string_view> phraseKeys(int nVal, sqlite3_value** apVal, int phrases) {
  if (nVal < 1 || sqlite3_value_type(apVal[nVal - 1]) != SQLITE_TEXT) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(apVal[nVal - 1]));
  std::string_view keys(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(apVal[nVal - 1])));
  std::vector<std::string_view> out;
  size_t start = 0;
  // Running to i == keys.size() adds the piece after the last space. The views point into SQLite's
  // text buffer, so they must not be kept beyond the call.
  for (size_t i = 0; i <= keys.size(); ++i) {
    if (i == keys.size() || keys[i] == ' ') {
      out.push_back(keys.substr(start, i - start));
      start = i + 1;
    }
  }
  if (out.size() != static_cast<size_t>(phrases)) return {};
  return out;
}

int queryData(const Fts5ExtensionApi* api, Fts5Context* fts, int nVal, sqlite3_value** apVal, QueryData** out) {
  auto* p = static_cast<QueryData*>(api->xGetAuxdata(fts, 0));
  if (!p) {
    auto data = std::make_unique<QueryData>();
    auto* ranking = static_cast<RankingData*>(api->xUserData(fts));
    sqlite3_int64 nRow = 0, nToken = 0;
    data->phrases = api->xPhraseCount(fts);
    data->idf.assign(static_cast<size_t>(data->phrases), 0.0);
    data->freq.assign(static_cast<size_t>(data->phrases), 0.0);
    const std::vector<std::string_view> keys = phraseKeys(nVal, apVal, data->phrases);
    int rc = api->xRowCount(fts, &nRow);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &nToken);
    if (rc == SQLITE_OK) data->avgdl = (double)nToken / (double)nRow;
    for (int i = 0; rc == SQLITE_OK && i < data->phrases; ++i) {
      sqlite3_int64 nHit = 0;
      // Without keys, or with a key not seen yet, FTS5 has to walk the phrase's matches to count
      // them.
      auto known = keys.empty() ? ranking->phraseHits.end() : ranking->phraseHits.find(std::string(keys[static_cast<size_t>(i)]));
      if (known != ranking->phraseHits.end()) {
        nHit = known->second;
      } else {
        rc = api->xQueryPhrase(fts, i, &nHit, countHit);
        if (rc == SQLITE_OK && !keys.empty()) {
          if (ranking->phraseHits.size() >= kMaxPhraseHits) ranking->phraseHits.clear();
          ranking->phraseHits.emplace(std::string(keys[static_cast<size_t>(i)]), nHit);
        }
      }
      if (rc == SQLITE_OK) {
        // With 1000 rows and 10 hits this is ln(990.5 / 10.5), about 4.55. For a phrase in more
        // than half the rows it is negative, which would make a match lower the score, so 1e-6 is
        // used instead.
        double idf = log((nRow - nHit + 0.5) / (nHit + 0.5));
        if (idf <= 0.0) idf = 1e-6;
        data->idf[static_cast<size_t>(i)] = idf;
      }
    }
    if (rc != SQLITE_OK) return rc;
    // From here FTS5 owns the object and deletes it through the callback; until now an early
    // return let the unique_ptr free it.
    p = data.release();
    rc = api->xSetAuxdata(fts, p, [](void* q) { delete static_cast<QueryData*>(q); });
    if (rc != SQLITE_OK) return rc;  // xSetAuxdata frees p on failure
  }
  *out = p;
  return SQLITE_OK;
}

// bm25 exactly as FTS5 computes it (k1 = 1.2, b = 0.75, column weights from the
// arguments), except for where the row's size and the phrases' counts come from.
void bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nVal, sqlite3_value** apVal) {
  const double k1 = 1.2;
  const double b = 0.75;
  double score = 0.0;
  double D = 0.0;
  QueryData* data = nullptr;
  int nInst = 0;
  int rc = queryData(api, fts, nVal, apVal, &data);
  // A trailing text argument holds the phrase keys, not a weight.
  const int nWeights = nVal > 0 && sqlite3_value_type(apVal[nVal - 1]) == SQLITE_TEXT ? nVal - 1 : nVal;
  if (rc == SQLITE_OK) {
    std::fill(data->freq.begin(), data->freq.end(), 0.0);
    rc = api->xInstCount(fts, &nInst);
  }
  for (int i = 0; rc == SQLITE_OK && i < nInst; ++i) {
    int ip, ic, io;
    rc = api->xInst(fts, i, &ip, &ic, &io);
    if (rc == SQLITE_OK) {
      double w = (nWeights > ic) ? sqlite3_value_double(apVal[ic]) : 1.0;
      data->freq[static_cast<size_t>(ip)] += w;
    }
  }
  if (rc == SQLITE_OK) {
    const std::vector<int32_t>& sizes = static_cast<const RankingData*>(api->xUserData(fts))->rowSizes;
    sqlite3_int64 rowid = api->xRowid(fts);
    int nTok = -1;
    // A size of -1 means unknown, be it a rowid past the end of the vector or a gap in it, and
    // sends the row to xColumnSize.
    if (rowid >= 0 && static_cast<uint64_t>(rowid) < sizes.size()) nTok = sizes[static_cast<size_t>(rowid)];
    if (nTok < 0) rc = api->xColumnSize(fts, -1, &nTok);
    D = (double)nTok;
  }
  if (rc == SQLITE_OK) {
    for (int i = 0; i < data->phrases; ++i) {
      // For one hit of weight 1 in a row of average size the fraction is 2.2 / 2.2 = 1, so the
      // phrase adds just its idf. Longer rows raise the divisor and score less.
      score += data->idf[static_cast<size_t>(i)] *
               ((data->freq[static_cast<size_t>(i)] * (k1 + 1.0)) /
                (data->freq[static_cast<size_t>(i)] + k1 * (1 - b + b * D / data->avgdl)));
    }
    // Negated so that an ascending sort puts the best match first.
    sqlite3_result_double(ctx, -1.0 * score);
  } else {
    sqlite3_result_error_code(ctx, rc);
  }
}

// FTS5 hands out its API by writing through a pointer bound with the type name "fts5_api_ptr"; the
// result stays null when the module is absent.
fts5_api* fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(s, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
  return api;
}

}  // namespace

Expected<Done> installRanking(sqlite3* db, RankingData& data) {
  std::vector<int32_t>& sizes = data.rowSizes;
  sizes.clear();
  data.phraseHits.clear();
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id, sz FROM places_fts_docsize", -1, &s, nullptr) != SQLITE_OK) {
    // Copied before sqlite3_finalize, which may change the connection's error text.
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return Expected<Done>::failure(message);
  }
  // Rowids far beyond the row count are looked up through FTS5 itself.
  const sqlite3_int64 maxDense = 1 << 22;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    sqlite3_int64 id = sqlite3_column_int64(s, 0);
    if (id < 0 || id >= maxDense) continue;
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(s, 1));
    size_t n = static_cast<size_t>(sqlite3_column_bytes(s, 1));
    // One size per column (name_norm, ward_norm, category); anything else is
    // left to FTS5, which reports it as it sees fit.
    int64_t total = 0;
    int columns = 0;
    size_t pos = 0;
    while (pos < n) {
      uint64_t v = 0;
      size_t len = getVarint(blob + pos, n - pos, v);
      if (len == 0 || v > 0x7FFFFFFF) break;
      pos += len;
      total += static_cast<int64_t>(v);
      ++columns;
    }
    // A break above leaves pos short of n, so a malformed row is caught here and keeps no stored
    // size. The limit on total makes the int32_t cast exact.
    if (columns != kColumns || pos != n || total > 0x7FFFFFFF) continue;
    if (static_cast<size_t>(id) >= sizes.size()) sizes.resize(static_cast<size_t>(id) + 1, -1);
    sizes[static_cast<size_t>(id)] = static_cast<int32_t>(total);
  }
  if (rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return Expected<Done>::failure(message);
  }
  sqlite3_finalize(s);
  fts5_api* api = fts5Api(db);
  // The null destructor means FTS5 does not free `data`, which stays with the caller.
  if (!api || api->xCreateFunction(api, "ordavia_bm25", &data, bm25, nullptr) != SQLITE_OK) {
    return Expected<Done>::failure("full-text ranking unavailable");
  }
  return Done{};
}

}  // namespace ordavia
