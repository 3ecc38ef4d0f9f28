// The rule by which a feature without an id joins those with ids: the same folded name
// within a short distance is the same place.
#include <gtest/gtest.h>

#include "common/tile_merge.hpp"

namespace ordavia {
namespace {

TEST(TileMerge, SameNameNearIsTheSamePlace) {
  tile_merge::NamedPoints standing;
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
  for (const auto& c : cases)
    EXPECT_EQ(standing.admit(c.name, c.at, tile_merge::kPoiMetres), c.enters) << c.name << " " << c.at.lon;
  // A coarse position (GeoNames) still meets the place it names 2 km away.
  EXPECT_FALSE(standing.admit("chua tran quoc", {105.8180, 21.0480}, tile_merge::kCoarseMetres));
  EXPECT_FALSE(standing.admit("", pagoda, tile_merge::kPoiMetres));
}

}  // namespace
}  // namespace ordavia
