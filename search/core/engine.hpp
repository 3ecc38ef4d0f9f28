// The search engine: answers one parsed address query against the gazetteer
// through up to five paths (house number, alley, street, ward, free text),
// scoring every row it meets and returning the best rows first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"
#include "search/core/gazetteer.hpp"
#include "search/core/parse.hpp"
#include "search/core/search_result.hpp"

namespace ordavia {

// One `places` row as the engine selects it (PLACE_COLUMNS, plus the FTS rank).
struct PlaceRow {
  int64_t id = 0;
  std::string kind;
  std::string name;
  std::string nameNorm;
  std::optional<std::string> ward;
  double lon = 0;
  double lat = 0;
  std::optional<std::string> bbox;
  std::string source;
  std::optional<std::string> housenumber;
  std::optional<std::string> street;
  std::optional<std::string> streetNorm;
  std::optional<std::string> category;
  double rank = 0;
};

// Score added for a row's kind (1 for unknown kinds).
double kindWeight(std::string_view kind);
// Subtitle word of a kind when the row has no category (the kind itself for unknown kinds).
std::string kindLabel(std::string_view kind);
// True for the 13 landmark categories that earn the landmark bonus.
bool isBonusCategory(std::string_view category);
// True for kinds whose point is the object's own position (address, poi, station, place).
bool isExactKind(std::string_view kind);

// FTS5 MATCH expression of the first 8 words of folded text, each a quoted
// prefix phrase joined by AND, optionally filtered to one column; "" for no words.
std::string buildMatchExpression(std::string_view text, std::string_view column = "");
// Full-text rows for folded text (and an optional folded ward), best rank first; no query for no words.
Expected<std::vector<PlaceRow>> ftsSearch(const Gazetteer& db, std::string_view text, std::string_view ward, int limit);
// The scored result of one row; fails when the row's bbox is malformed.
Expected<SearchResult> scorePlace(const PlaceRow& row, std::string_view queryText, double base);
// The best `limit` results of a parsed address; any database or bbox error fails the whole search.
Expected<std::vector<SearchResult>> searchGazetteer(const Gazetteer& db, const ParsedAddress& query, int limit = 20);

// Typed text, understood once: its parse, the description of an address parse, and the
// results — a coordinate's own result, or the gazetteer's rows for an address.
struct QueryAnswer {
  ParsedQuery parsed;
  std::string description;
  std::vector<SearchResult> results;
};
// Answers typed text; without a database an address has no results. Fails as searchGazetteer does.
Expected<QueryAnswer> answerQuery(const Gazetteer* db, std::string_view text, int limit = 20);
// {"parsed":null|{…},"description":"…","results":[…]}
std::string toJson(const QueryAnswer& answer);

}  // namespace ordavia
