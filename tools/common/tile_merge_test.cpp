#include "common/tile_merge.hpp"

#include <cmath>

#include <gtest/gtest.h>

using namespace ordavia;
using namespace ordavia::tile_merge;

namespace {

// Points given in metres east and north of a spot in Sóc Sơn.
geo::Point m(double east, double north) {
  const double lat0 = 21.25;
  return {105.85 + east / (111320.0 * std::cos(lat0 * M_PI / 180.0)), lat0 + north / 110574.0};
}
geo::Line line(std::initializer_list<std::pair<double, double>> pts) {
  geo::Line l;
  for (auto [e, n] : pts) l.push_back(m(e, n));
  return l;
}
geo::Polygon square(double e, double n, double side) {
  return {{m(e, n), m(e + side, n), m(e + side, n + side), m(e, n + side), m(e, n)}, {}};
}
double length(const std::vector<geo::Line>& pieces) {
  double sum = 0;
  for (const auto& p : pieces) sum += geo::length_m(p);
  return sum;
}

}  // namespace

TEST(TileMerge, PrecedenceIdsThenDate) {
  struct Case {
    Provenance a, b;
    bool a_wins;
  } cases[] = {
      {{true, 20230101}, {false, 20250101}, true},   // ids win over a later date
      {{false, 20260301}, {true, 20180101}, false},
      {{false, 20260301}, {false, 20210805}, true},  // same footing: later date
      {{true, 20240101}, {true, 20250101}, false},
      {{false, 20210805}, {false, 20210805}, false},  // a tie stands over nothing
  };
  for (const auto& c : cases) EXPECT_EQ(stands_over(c.a, c.b), c.a_wins) << c.a.date << " vs " << c.b.date;
  EXPECT_EQ(fold_name("  Phố  Đội Cấn "), "pho doi can");
  EXPECT_EQ(fold_name("PHỐ ĐỘI CẤN"), fold_name("phố đội cấn"));
}

TEST(TileMerge, RoadsDuplicateDroppedUncoveredKeptHalfCoveredCut) {
  LineIndex roads;
  roads.add(line({{0, 0}, {400, 0}}), "road", "Phố Huế");
  roads.add(line({{0, 100}, {200, 100}}), "road", "");

  // The same street in the tiles, 4 m off and cut at other vertices: nothing enters.
  EXPECT_TRUE(roads.uncovered(line({{5, 4}, {150, 3}, {395, 4}}), "road", "phố huế").empty());
  // A road of a commune where no id-bearing road stands: whole, vertex for vertex.
  geo::Line far = line({{5000, 5000}, {5300, 5100}, {5600, 5000}});
  auto kept = roads.uncovered(far, "road", "Đường 35");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size(), far.size());
  // Half covered: a 400 m tile road along the unnamed 200 m one keeps its other half,
  // starting where the standing road ends.
  kept = roads.uncovered(line({{0, 103}, {400, 103}}), "road", "Ngõ 12");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NEAR(length(kept), 200, 15);
  EXPECT_NEAR(geo::length_m({kept[0].front(), m(200, 103)}), 0, 15);
}

TEST(TileMerge, RoadsOtherNameKindOrDirectionAreNotTheSameRoad) {
  LineIndex roads;
  roads.add(line({{0, 0}, {400, 0}}), "road", "Phố Huế");
  // A parallel street of another name 8 m away, a footpath beside the street, and a
  // road crossing it: all kept whole (the crossing without a gap).
  EXPECT_NEAR(length(roads.uncovered(line({{0, 8}, {400, 8}}), "road", "Phố Hàng Bài")), 400, 3);
  EXPECT_NEAR(length(roads.uncovered(line({{0, 6}, {400, 6}}), "path", "")), 400, 3);
  auto crossing = roads.uncovered(line({{200, -150}, {200, 150}}), "road", "");
  ASSERT_EQ(crossing.size(), 1u);
  EXPECT_NEAR(geo::length_m(crossing[0]), 300, 3);  // the fixture's metres are ~0.5 % off haversine
  // A stub of less than the kept minimum left past the end of a standing road stays out.
  EXPECT_TRUE(roads.uncovered(line({{0, 3}, {420, 3}}), "road", "").empty());
}

TEST(TileMerge, CoarseRiverLineGivesWayToTheMappedRiver) {
  LineIndex rivers(500);
  rivers.add(line({{0, 0}, {10000, 0}}), "waterway", "Sông Hồng");
  // 800 m off along the mapped river, then 5 km beyond its end: only the part beyond.
  auto kept = rivers.uncovered(line({{0, 800}, {10000, 800}, {15000, 800}}), "waterway", "Sông Hồng",
                               kCoarseRiverRule);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NEAR(length(kept), 4250, 750);
  // Another river at the same place is not covered.
  EXPECT_NEAR(length(rivers.uncovered(line({{0, 800}, {10000, 800}}), "waterway", "Sông Đuống", kCoarseRiverRule)),
              10000, 60);
}

TEST(TileMerge, AreasEnterWhereNothingOfTheirKindStands) {
  AreaIndex water;
  water.add(square(0, 0, 100), "water");
  water.add(square(1000, 0, 100), "building");
  EXPECT_TRUE(water.covered(square(5, 5, 90), "water"));         // the same lake, redrawn
  EXPECT_NEAR(water.covered_share(square(50, 0, 100), "water"), 0.5, 0.01);
  EXPECT_FALSE(water.covered(square(80, 0, 100), "water"));      // a neighbour touching it
  EXPECT_FALSE(water.covered(square(3000, 3000, 100), "water"));  // a commune's pond, alone
  EXPECT_FALSE(water.covered(square(1000, 0, 100), "water"));    // a building is not water
  // A lake with an island: the island's area is not under the standing lake.
  AreaIndex ring;
  geo::Polygon with_hole = square(0, 0, 100);
  with_hole.holes.push_back(square(20, 20, 60).outer);
  ring.add(with_hole, "water");
  EXPECT_FALSE(ring.covered(square(20, 20, 60), "water"));
}

TEST(TileMerge, SameNameNearIsTheSamePlace) {
  NamedPoints standing;
  geo::Point pagoda{105.8365, 21.0480};
  standing.add("chua tran quoc", pagoda);
  struct Case {
    const char* name;
    geo::Point at;
    bool enters;
  } cases[] = {
      {"chua tran quoc", {105.8370, 21.0482}, false},  // ≈55 m: the same pagoda from the tiles
      {"chua tran quoc", {105.8800, 21.0480}, true},   // 4.5 km: another commune's pagoda of that name
      {"chua kim lien", {105.8365, 21.0480}, true},    // another name at the same spot
      {"chua kim lien", {105.8368, 21.0481}, false},   // a second copy of a feature just admitted
  };
  for (const auto& c : cases) EXPECT_EQ(standing.admit(c.name, c.at, kPoiMetres), c.enters) << c.name << " " << c.at.lon;
  // A coarse position (GeoNames) still meets the place it names 2 km away.
  EXPECT_FALSE(standing.admit("chua tran quoc", {105.8180, 21.0480}, kCoarseMetres));
  EXPECT_FALSE(standing.admit("", pagoda, kPoiMetres));
  EXPECT_NEAR(distance_m(m(0, 0), m(300, 400)), 500, 3);
}
