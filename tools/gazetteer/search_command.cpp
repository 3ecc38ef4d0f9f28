#include <chrono>
#include <cstdlib>
#include <iostream>
#include <variant>

#include "gazetteer/commands.hpp"
#include "search/core/engine.hpp"
#include "search/core/gzip.hpp"
#include "search/core/json.hpp"
#include "search/core/parse.hpp"

namespace ordavia::gazetteer {
namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int cmdSearch(const args::Options& o) {
  std::string path = o.get("db");
  std::string query;
  for (const auto& word : o.positionals()) query += (query.empty() ? "" : " ") + word;
  int limit = std::atoi(o.get("limit", "20").c_str());
  if (path.empty() || query.empty() || limit < 0) {
    std::cerr << "usage: gazetteer search --db FILE.dbz [--limit N] QUERY...\n";
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  auto bytes = readDatabaseFile(path);
  if (!bytes) {
    std::cerr << "gazetteer search: " << bytes.error() << "\n";
    return 1;
  }
  auto db = Gazetteer::open(*bytes);
  if (!db) {
    std::cerr << "gazetteer search: " << db.error() << "\n";
    return 1;
  }
  auto meta = db->readMeta();
  if (!meta) {
    std::cerr << "gazetteer search: " << meta.error() << "\n";
    return 1;
  }
  double openMs = millisSince(start);

  ParsedQuery parsed = parseQuery(query);
  std::vector<SearchResult> results;
  start = std::chrono::steady_clock::now();
  if (const auto* coordinate = std::get_if<ParsedCoordinate>(&parsed)) {
    results.push_back(coordinateResult(*coordinate));
  } else if (const auto* address = std::get_if<ParsedAddress>(&parsed)) {
    auto found = searchGazetteer(*db, *address, limit);
    if (!found) {
      std::cerr << "gazetteer search: " << found.error() << "\n";
      return 1;
    }
    results = std::move(*found);
  }
  double ms = millisSince(start);

  std::string out;
  minijson::ObjectWriter w(out);
  w.string("query", query).raw("parsed", toJson(parsed));
  if (const auto* address = std::get_if<ParsedAddress>(&parsed)) w.string("described", describeAddress(*address));
  w.raw("results", toJson(results)).number("ms", ms).number("openMs", openMs);
  w.close();
  std::cout << out << "\n";
  return 0;
}

}  // namespace ordavia::gazetteer
