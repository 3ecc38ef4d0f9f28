// Over the built data (build/public/data): the gazetteer names, for every row, the ward
// that point information names at the row's point from the built ward layer (the first
// ward polygon of the layer that holds the point, or none).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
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

// The ward point information names at p: the first polygon of the layer holding it.
std::optional<std::string> ward_at(const std::vector<LayerWard>& wards, geo::Point p) {
  // The box test is a cheap filter in front of the polygon test. When two polygons hold the same
  // point the earlier one wins, so the vector must keep the order of the layer file.
  for (const auto& w : wards)
    if (w.box.contains(p) && geo::contains(w.area, p)) return w.name;
  // No ward is a valid answer: a row outside every polygon is expected to have no ward in the
  // database either.
  return std::nullopt;
}

}  // namespace

TEST(BuiltGazetteer, EveryRowNamesTheWardPointInformationGives) {
  const std::string dbz = kPublic + "/data/gazetteer-hanoi.dbz", layer = kPublic + "/data/ref/wards.geojson";
  // When either file is missing the test is skipped, not failed, so a machine without a data build
  // still gets through.
  if (!fs::exists(dbz) || !fs::exists(layer)) GTEST_SKIP() << "no built data in " << kPublic << " (run tools/build-data.sh)";
  auto doc = json::parse_file(layer);
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<LayerWard> wards;
  for (const auto& f : (*doc)["features"].items()) {
    auto area = geo::read_polygons(f["geometry"]);
    ASSERT_TRUE(area);
    // The box is worked out once per ward, because ward_at asks for it again for every row of the
    // database.
    wards.push_back({f["properties"]["name"].as_string(), *area, geo::bounds(*area)});
  }
  ASSERT_EQ(wards.size(), 126u);

  auto plain = gunzip(bytes::read_file(dbz).value_or(""));
  ASSERT_TRUE(plain) << plain.error();
  // SQLite opens a database by path, so the unpacked bytes go to a temporary file that is removed
  // after the last row.
  fs::path copy = fs::temp_directory_path() / "ordavia-built-wards-test.sqlite";
  ASSERT_TRUE(bytes::write_file(copy.string(), *plain));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, kind, name, ward, lon, lat FROM places ORDER BY id", -1, &st, nullptr), SQLITE_OK);
  size_t rows = 0, differ = 0;
  std::string examples;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    // A NULL column becomes nullopt, so a row without a ward compares equal to the nullopt of
    // ward_at.
    auto text = [&](int i) -> std::optional<std::string> {
      auto t = sqlite3_column_text(st, i);
      return t ? std::optional<std::string>(reinterpret_cast<const char*>(t)) : std::nullopt;
    };
    geo::Point p{sqlite3_column_double(st, 4), sqlite3_column_double(st, 5)};
    auto expected = ward_at(wards, p), ward = text(3);
    if (ward == expected) continue;
    // Every difference is counted but only the first 20 are spelled out: with 500 of them the
    // message says 500 and lists 20.
    if (++differ <= 20)
      examples += "\n  gz:" + std::to_string(sqlite3_column_int64(st, 0)) + " " + *text(1) + " " + *text(2) + " at " +
                  json::formatFixed(p.lon) + "," + json::formatFixed(p.lat) + ": " + ward.value_or("(none)") +
                  ", point information " + expected.value_or("(none)");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::remove(copy);
  // An empty table would show no differences, so a minimum of rows is asked for as well.
  EXPECT_GT(rows, 1000u);
  EXPECT_EQ(differ, 0u) << differ << " of " << rows << " rows:" << examples;
}
