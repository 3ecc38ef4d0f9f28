// Over the built data (build/public/data): the gazetteer names, for every row, the ward
// that point information names at the row's point from the built ward layer (the first
// ward polygon of the layer that holds the point, or none); its old districts agree with
// an independent list of the old units.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "basics/gzip.hpp"
#include "basics/json.hpp"
#include "common/bytes.hpp"
#include "common/geo.hpp"

using namespace ordavia;
namespace fs = std::filesystem;

namespace {

const std::string kPublic = ORDAVIA_PUBLIC_DIR;

struct LayerWard {
  std::string name;
  geo::MultiPolygon area;
  geo::BBox box;
};

// The ward point information names at p: the first polygon of the layer holding it, by
// the same crossing test as the page's pointInRing (map/geometry.ts), term for term.
std::optional<std::string> ward_at(const std::vector<LayerWard>& wards, geo::Point p) {
  for (const auto& w : wards)
    if (w.box.contains(p) && geo::contains(w.area, p)) return w.name;
  return std::nullopt;
}

// The plain database of the built gazetteer, copied to a file of the running test that
// SQLite opens (tests may run at once); empty when missing.
std::string plain_copy() {
  auto plain = gunzip(bytes::read_file(kPublic + "/data/gazetteer-hanoi.dbz").value_or(""));
  if (!plain) return {};
  fs::path copy = fs::temp_directory_path() /
                  ("ordavia-built-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sqlite");
  return bytes::write_file(copy.string(), *plain) ? copy.string() : std::string();
}

}  // namespace

TEST(BuiltGazetteer, EveryRowNamesTheWardPointInformationGives) {
  const std::string dbz = kPublic + "/data/gazetteer-hanoi.dbz", layer = kPublic + "/data/ref/wards.geojson";
  if (!fs::exists(dbz) || !fs::exists(layer)) GTEST_SKIP() << "no built data in " << kPublic << " (run tools/build-data.sh)";
  auto doc = json::parse_file(layer);
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<LayerWard> wards;
  for (const auto& f : (*doc)["features"].items()) {
    auto area = geo::read_polygons(f["geometry"]);
    ASSERT_TRUE(area);
    wards.push_back({f["properties"]["name"].as_string(), *area, geo::bounds(*area)});
  }
  ASSERT_EQ(wards.size(), 126u);

  const std::string copy = plain_copy();
  ASSERT_FALSE(copy.empty());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, kind, name, ward, lon, lat FROM places ORDER BY id", -1, &st, nullptr), SQLITE_OK);
  size_t rows = 0, differ = 0;
  std::string examples;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    auto text = [&](int i) -> std::optional<std::string> {
      auto t = sqlite3_column_text(st, i);
      return t ? std::optional<std::string>(reinterpret_cast<const char*>(t)) : std::nullopt;
    };
    geo::Point p{sqlite3_column_double(st, 4), sqlite3_column_double(st, 5)};
    auto expected = ward_at(wards, p), ward = text(3);
    if (ward == expected) continue;
    if (++differ <= 20)
      examples += "\n  gz:" + std::to_string(sqlite3_column_int64(st, 0)) + " " + *text(1) + " " + *text(2) + " at " +
                  json::formatFixed(p.lon) + "," + json::formatFixed(p.lat) + ": " + ward.value_or("(none)") +
                  ", point information " + expected.value_or("(none)");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::remove(copy);
  EXPECT_GT(rows, 1000u);
  EXPECT_EQ(differ, 0u) << differ << " of " << rows << " rows:" << examples;
}

// The old districts come from the MIT tree of 2025; the statistics office's list of
// November 2024 (GPL-3.0, read here only) must place every unit it kept or renamed under
// the same district, with the same name (or the new one).
TEST(BuiltGazetteer, OldDistrictsAgreeWithTheListOf2024) {
  const std::string list = std::string(ORDAVIA_SHARED_DATA_DIR) + "/admin/hanoi_units_2024-11_tree.csv";
  if (!fs::exists(kPublic + "/data/gazetteer-hanoi.dbz") || !fs::exists(list))
    GTEST_SKIP() << "no built gazetteer in " << kPublic << " or no source data";
  const std::string copy = plain_copy();
  ASSERT_FALSE(copy.empty());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT unit_code, code, name, unit_name FROM old_districts", -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  std::map<std::string, std::string> built;  // unit code -> "district code|district|unit"
  std::set<std::string> districts;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    built[text(0)] = text(1) + "|" + text(2) + "|" + text(3);
    districts.insert(text(2));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::remove(copy);
  EXPECT_EQ(built.size(), 526u);
  EXPECT_EQ(districts.size(), 30u);

  std::string content = bytes::read_file(list).value_or("");
  size_t pos = content.find('\n') + 1, checked = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    std::string line = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? content.size() : end + 1;
    std::vector<std::string> f;
    for (size_t a = 0;;) {
      size_t b = line.find(',', a);
      f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    if (f.size() != 5 || f[4].rfind("absent", 0) == 0) continue;
    SCOPED_TRACE(line);
    std::string name = f[4].rfind("renamed: ", 0) == 0 ? f[4].substr(9) : f[3];
    auto it = built.find(f[2]);
    ASSERT_NE(it, built.end());
    EXPECT_EQ(it->second, f[0] + "|" + f[1] + "|" + name);
    ++checked;
  }
  EXPECT_EQ(checked, 526u);
}
