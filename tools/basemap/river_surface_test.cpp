#include "basemap/river_surface.hpp"

#include <gtest/gtest.h>


using namespace ordavia;

namespace {

// A stretch of river surface, about 2.1 km by 1.1 km, like the coarse one that covers
// the riverside streets of Phúc Tân.
const geo::MultiPolygon kSurface{geo::Polygon{
    {{105.850, 21.030}, {105.870, 21.030}, {105.870, 21.040}, {105.850, 21.040}, {105.850, 21.030}}, {}}};

// Mapped on the surface: a riverside street and a pond (a bridge over the river is not
// a street on land, so it is not among the lines cut out).
const std::vector<geo::Line> kStreets{{{105.852, 21.0350}, {105.858, 21.0350}}};
const geo::MultiPolygon kPond{geo::Polygon{
    {{105.860, 21.032}, {105.862, 21.032}, {105.862, 21.034}, {105.860, 21.034}, {105.860, 21.032}}, {}}};

TEST(RiverSurface, GivesWayToMappedStreetsAndWater) {
  geo::MultiPolygon water = basemap::subtract_mapped(kSurface, kStreets, kPond, basemap::kStreetHalfWidthM);

  struct Case {
    const char* where;
    geo::Point at;
    bool water;
  };
  const Case cases[] = {
      {"on the riverside street", {105.855, 21.0350}, false},
      {"at the street's end, within the band", {105.8521, 21.0351}, false},
      {"10 m beside the street", {105.855, 21.03509}, false},
      {"35 m beside the street", {105.855, 21.03532}, true},
      {"under the bridge", {105.865, 21.037}, true},
      {"inside the pond (drawn on its own)", {105.861, 21.033}, false},
      {"open river", {105.868, 21.031}, true},
      {"outside the surface", {105.840, 21.035}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(geo::contains(water, c.at), c.water) << c.where;
  // The parts turn the way the surface does (the tile generator reads a ring turning the
  // other way as the plane around it).
  const bool ccw = geo::ring_area(kSurface[0].outer) > 0;
  for (const auto& part : water) EXPECT_EQ(geo::ring_area(part.outer) > 0, ccw);
  const geo::MultiPolygon clockwise{geo::Polygon{geo::Ring(kSurface[0].outer.rbegin(), kSurface[0].outer.rend()), {}}};
  for (const auto& part : basemap::subtract_mapped(clockwise, kStreets, kPond, basemap::kStreetHalfWidthM))
    EXPECT_LE(geo::ring_area(part.outer), 0);
}

TEST(RiverSurface, UnchangedWhenNothingIsMappedOnIt) {
  std::vector<geo::Line> far{{{105.852, 21.060}, {105.858, 21.060}}};
  geo::MultiPolygon pond_elsewhere{geo::Polygon{
      {{105.80, 21.00}, {105.81, 21.00}, {105.81, 21.01}, {105.80, 21.01}, {105.80, 21.00}}, {}}};
  geo::MultiPolygon water = basemap::subtract_mapped(kSurface, far, pond_elsewhere, basemap::kStreetHalfWidthM);
  ASSERT_EQ(water.size(), 1u);
  EXPECT_EQ(water[0].outer.size(), kSurface[0].outer.size());
  EXPECT_TRUE(geo::contains(water, {105.855, 21.035}));
  EXPECT_TRUE(basemap::subtract_mapped({}, far, {}, 15).empty());
}

// A street across the whole surface splits it in two parts.
TEST(RiverSurface, AStreetAcrossSplitsTheSurface) {
  std::vector<geo::Line> across{{{105.860, 21.025}, {105.860, 21.045}}};
  geo::MultiPolygon water = basemap::subtract_mapped(kSurface, across, {}, basemap::kStreetHalfWidthM);
  EXPECT_EQ(water.size(), 2u);
  EXPECT_FALSE(geo::contains(water, {105.860, 21.035}));
  EXPECT_TRUE(geo::contains(water, {105.855, 21.035}));
  EXPECT_TRUE(geo::contains(water, {105.865, 21.035}));
}

// A block ringed by streets on the surface is land: what the bands leave inside the
// ring is too small to be the river.
TEST(RiverSurface, BlocksBetweenStreetsAreLand) {
  const double w = 105.8550, s = 21.0340, e = 105.8562, n = 21.0351;  // about 125 m a side
  std::vector<geo::Line> loop{{{w, s}, {e, s}, {e, n}, {w, n}, {w, s}}};
  geo::MultiPolygon water = basemap::subtract_mapped(kSurface, loop, {}, basemap::kStreetHalfWidthM);
  EXPECT_FALSE(geo::contains(water, {(w + e) / 2, (s + n) / 2}));  // inside the block
  EXPECT_FALSE(geo::contains(water, {w, (s + n) / 2}));            // on its street
  EXPECT_TRUE(geo::contains(water, {105.865, 21.031}));            // the open river
}

}  // namespace

// Two parallel riverside streets across the surface leave a long strip between their
// bands, far larger than a block: a strip narrower than the river could ever be is land,
// while a wide stretch between streets stays water and the open river stays whole.
TEST(RiverSurface, NarrowStripsBetweenParallelStreetsAreLand) {
  // Metres north of the surface's south edge (21.030) as latitude.
  auto north_of = [](double m) { return 21.030 + m / 110574.0; };
  auto street_at = [](double lat) { return geo::Line{{105.849, lat}, {105.871, lat}}; };
  struct Case {
    const char* what;
    double gap_m;       // between the two streets' centre lines
    bool strip_water;  // is the middle of the strip drawn as water
  };
  const Case cases[] = {
      {"streets 60 m apart: a 30 m strip, 2 km long", 60, false},
      {"streets 75 m apart: a 45 m strip", 75, false},
      {"streets 150 m apart: a 120 m wide stretch", 150, true},
  };
  for (const auto& c : cases) {
    const double a = 500, b = 500 + c.gap_m;
    std::vector<geo::Line> streets{street_at(north_of(a)), street_at(north_of(b))};
    geo::MultiPolygon water = basemap::subtract_mapped(kSurface, streets, {}, basemap::kStreetHalfWidthM);
    EXPECT_EQ(geo::contains(water, {105.860, north_of((a + b) / 2)}), c.strip_water) << c.what;
    EXPECT_EQ(water.size(), c.strip_water ? 3u : 2u) << c.what;
    // The river on either side keeps its full extent.
    for (geo::Point p : {geo::Point{105.8505, 21.0301}, geo::Point{105.8695, north_of(a - 20)},
                         geo::Point{105.8505, 21.0399}, geo::Point{105.8695, north_of(b + 20)}})
      EXPECT_TRUE(geo::contains(water, p)) << c.what << " at " << p.lon << "," << p.lat;
  }
}

// A strip between two riverside streets that stays joined to the river at one end (the
// inner street stops short of the water's edge) is cut back to a short stub; the river
// keeps its outline elsewhere.
TEST(RiverSurface, NarrowFingersOfTheRiverAreLand) {
  auto north_of = [](double m) { return 21.030 + m / 110574.0; };
  std::vector<geo::Line> streets{{{105.849, north_of(500)}, {105.871, north_of(500)}},
                                 {{105.849, north_of(560)}, {105.866, north_of(560)}}};  // ends 420 m short
  geo::MultiPolygon water = basemap::subtract_mapped(kSurface, streets, {}, basemap::kStreetHalfWidthM);
  struct Case {
    const char* where;
    geo::Point at;
    bool water;
  };
  const Case cases[] = {
      {"in the strip, 1.5 km from its open end", {105.852, north_of(530)}, false},
      {"in the strip, 300 m from its open end", {105.863, north_of(530)}, false},
      {"where the strip opens into the river", {105.8695, north_of(530)}, true},
      {"the river north of the streets", {105.860, north_of(700)}, true},
      {"the river's corner", {105.8501, 21.0399}, true},
      {"the river south of the streets", {105.860, north_of(300)}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(geo::contains(water, c.at), c.water) << c.where;
}
