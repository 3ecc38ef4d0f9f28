// `SearchResult`, the record of one search hit shared by every result source,
// and its JSON form (the worker protocol and the command-line tool).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ordavia {

using BBox = std::array<double, 4>;  // [west, south, east, north]

struct SearchResult {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string kind;
  double lon = 0;
  double lat = 0;
  std::optional<BBox> bbox;
  std::string confidence;  // "exact", "approx" or "unverified"
  std::string note;
  std::string source;
  double score = 0;
};

// Appends the JSON object of a result (bbox left out when absent).
void appendJson(std::string& out, const SearchResult& result);
// JSON array of results.
std::string toJson(const std::vector<SearchResult>& results);

}  // namespace ordavia
