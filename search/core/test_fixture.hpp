// Builds small gazetteer databases with the real schema for tests, fuzzing
// seeds and benchmarks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ordavia::testing {

struct FixtureRow {
  std::string kind;
  std::string name;
  std::optional<std::string> street;
  std::optional<std::string> housenumber;  // as written; stored upper-cased
  std::optional<std::string> ward;
  std::optional<std::string> category;
  double lon = 105.85;
  double lat = 21.03;
  std::optional<std::string> bbox;
  std::string source = "OpenStreetMap";
  std::optional<std::string> ref;
  std::optional<long long> id;  // next id when absent
};

// A small city: the rows of the engine's worked examples (ids 1–22) among
// enough others that the full-text ranking behaves as on the real file.
std::vector<FixtureRow> cityRows();
// A generated gazetteer of about `rows` rows with the real file's mix of kinds
// and name shapes (for benchmarks when the real file is not at hand).
std::vector<FixtureRow> generatedRows(size_t rows, unsigned seed = 1);

// Meta rows of a well-formed file.
std::map<std::string, std::string> defaultMeta();
// The bytes of a database holding `rows` (norms computed with fold) and `meta`.
std::string buildDatabase(const std::vector<FixtureRow>& rows, const std::map<std::string, std::string>& meta = defaultMeta());
// Runs SQL on a writable copy of `bytes` and returns the new bytes (for corrupting fixtures).
std::string modifyDatabase(const std::string& bytes, const std::string& sql);

}  // namespace ordavia::testing
