// Writes gazetteer fixtures for the TypeScript tests and the benchmarks:
//   ordavia-search-fixture city OUT.db [OUT.dbz]      the engine tests' small city
//   ordavia-search-fixture generated N OUT.dbz        a generated file of about N rows
//   ordavia-search-fixture broken OUT.db              the city without its full-text index:
//                                                     it opens, and every search fails
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "search/core/database_file.hpp"
#include "basics/gzip.hpp"
#include "search/core/test_fixture.hpp"

namespace {

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ordavia;
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "city" && argc >= 3) {
    std::string db = testing::buildDatabase(testing::cityRows());
    if (!write(argv[2], db)) return 1;
    if (argc >= 4 && !write(argv[3], gzip(db).value())) return 1;
    return 0;
  }
  if (what == "generated" && argc == 4) {
    std::string db = testing::buildDatabase(testing::generatedRows(std::strtoul(argv[2], nullptr, 10)));
    return write(argv[3], gzip(db).value()) ? 0 : 1;
  }
  if (what == "broken" && argc == 3) {
    std::string db = testing::modifyDatabase(testing::buildDatabase(testing::cityRows()), "DROP TABLE places_fts");
    return write(argv[2], db) ? 0 : 1;
  }
  std::cerr << "usage: ordavia-search-fixture city OUT.db [OUT.dbz] | generated N OUT.dbz | broken OUT.db\n";
  return 2;
}
