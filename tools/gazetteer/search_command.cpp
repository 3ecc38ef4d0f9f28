/*
 * Answers one typed query from a database file and prints a single JSON object. Usage errors
 * return before the file is touched; later failures print to stderr and exit with status 1.
 * Nothing reaches stdout until every step has succeeded.
 */
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "gazetteer/commands.hpp"
#include "search/core/engine.hpp"
#include "search/core/database_file.hpp"
#include "basics/gzip.hpp"
#include "basics/json.hpp"

namespace ordavia::gazetteer {
namespace {

// A steady clock cannot be set back, so a duration is never negative.
double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int cmdSearch(const args::Options& o) {
  std::string path = o.get("db");
  std::string query;
  // Joins the words with single spaces, so an unquoted query of several words equals the quoted
  // one.
  for (const auto& word : o.positionals()) query += (query.empty() ? "" : " ") + word;
  int limit = std::atoi(o.get("limit", "20").c_str());
  if (path.empty() || query.empty() || limit < 0) return args::kUsage;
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
  // The metadata is not printed; reading it makes a file without readable metadata fail before the
  // query runs.
  auto meta = db->readMeta();
  if (!meta) {
    std::cerr << "gazetteer search: " << meta.error() << "\n";
    return 1;
  }
  double openMs = millisSince(start);

  start = std::chrono::steady_clock::now();
  auto answer = answerQuery(&*db, query, limit);
  if (!answer) {
    std::cerr << "gazetteer search: " << answer.error() << "\n";
    return 1;
  }
  double ms = millisSince(start);

  std::string out;
  json::ObjectWriter(out)
      .string("query", query)
      .raw("answer", toJson(*answer))
      .number("ms", ms)
      .number("openMs", openMs)
      .close();
  std::cout << out << "\n";
  return 0;
}

}  // namespace ordavia::gazetteer
