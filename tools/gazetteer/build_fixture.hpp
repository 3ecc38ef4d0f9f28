// A built fixture gazetteer for the builder's tests: a temporary folder with inputs
// written by the test, the usual fixture options, and one-column queries of the output.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basics/gzip.hpp"
#include "common/bytes.hpp"
#include "gazetteer/build.hpp"

namespace ordavia::gazetteer::testing {

namespace fs = std::filesystem;

inline const std::string kData = ORDAVIA_GAZETTEER_TESTDATA;

// Text of each row of a one-column query over the built file.
inline std::vector<std::string> column(const std::string& dbz, const fs::path& dir, const std::string& sql) {
  std::vector<std::string> out;
  auto plain = gunzip(dbz);
  EXPECT_TRUE(plain);
  if (!plain) return out;
  fs::path p = dir / "check.sqlite";
  EXPECT_TRUE(bytes::write_file(p.string(), *plain));
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(p.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    auto t = sqlite3_column_text(st, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The options of a build of the fixture inputs (testdata/) into `dir`.
inline gazetteer::BuildOptions fixture_options(const fs::path& dir) {
  gazetteer::BuildOptions o;
  o.wards = kData + "/wards.geojson";
  o.ward_merges = kData + "/merges.json";
  o.osm = {kData + "/fixture.osm"};
  o.out = (dir / "g.dbz").string();
  o.work_dir = dir.string();
  o.built_at = "2026-10-28T14:21:31.893Z";
  return o;
}

struct Fixture {
  fs::path dir;
  explicit Fixture(const char* name) : dir(fs::temp_directory_path() / name) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Fixture() { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& content) const {
    std::string path = (dir / name).string();
    EXPECT_TRUE(bytes::write_file(path, content));
    return path;
  }
  gazetteer::BuildOptions options() const { return fixture_options(dir); }
};

}  // namespace ordavia::gazetteer::testing
