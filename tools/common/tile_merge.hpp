// How features of an input without OpenStreetMap ids (the 2021 vector-tile decode,
// GeoNames) join the features that carry ids. Data with ids and a later date wins: a
// feature without an id enters only where no feature with an id already stands for it.
//
// Points of interest and named places: the same folded name within a short distance
// is the same place. Features without ids that enter are added to the index in turn,
// so a second copy of the same place from a lower-ranked input stays out as well.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/geo.hpp"

namespace ordavia::tile_merge {

// How far apart two points of the same folded name may stand and still be one place.
inline constexpr double kPoiMetres = 150;     // a shop, a school, a pagoda: one building
inline constexpr double kPlaceMetres = 1500;  // a village or neighbourhood label: one area
// GeoNames positions lie on an arc-minute grid and some are misplaced by ≈2 km.
inline constexpr double kCoarseMetres = 3000;

// Distance in metres between two points (equirectangular; exact enough for a few km).
double distance_m(geo::Point a, geo::Point b);

// The named points that stand already, by folded name.
class NamedPoints {
 public:
  void add(const std::string& name_norm, geo::Point at);
  // True when a point of the same folded name stands within `metres` of `at`.
  bool covers(const std::string& name_norm, geo::Point at, double metres) const;
  // Adds the point unless it is covered; true when it was added (the feature enters).
  bool admit(const std::string& name_norm, geo::Point at, double metres);

 private:
  std::map<std::string, std::vector<geo::Point>> points_;
};

}  // namespace ordavia::tile_merge
