// The coarse river surface (GSHHG, rasterised at about 20 m) lies over the riverside
// streets and over the water areas OpenStreetMap maps more finely. Before it reaches
// the tiles it gives way: a band around every mapped street on it and every OSM water
// area are cut out of it, so the streets stay on land and OSM's own water is drawn once.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/geo.hpp"
#include "common/osm_store.hpp"

namespace ordavia::basemap {

// Half the width of the band cut around a street, in metres: the carriageway and
// pavements plus the surface's own raster step.
inline constexpr double kStreetHalfWidthM = 15.0;

// A piece of the cut surface that is nowhere wider than twice this (metres) is a strip
// left between parallel riverside streets, not the river: it is left out whatever its
// length; such a strip that still hangs on the river at one end is cut back to a short
// stub. The river here is hundreds of metres wide.
inline constexpr double kNarrowHalfWidthM = 25.0;

// `surface` without a band of `half_width_m` around each line and without the
// `water` polygons. Lines and polygons that do not touch the surface cost nothing.
// What is left in pieces too small or too narrow to be the river (blocks and strips
// between streets) is left out, and so are small holes.
struct RiverSurfaceStats;
geo::MultiPolygon subtract_mapped(const geo::MultiPolygon& surface, const std::vector<geo::Line>& streets,
                                  const geo::MultiPolygon& water, double half_width_m,
                                  RiverSurfaceStats* stats = nullptr);

struct RiverSurfaceStats {
  size_t streets = 0, water_areas = 0;
  size_t pieces = 0;                         // pieces of the surface left after the cut
  size_t small_dropped = 0, narrow_dropped = 0;  // of those, left out as land
  double wide_m2 = 0, kept_m2 = 0;  // area of the pieces kept, before and after their narrow parts went
};

// The streets of the store that reach into the surface's box (highways other than
// bridges and proposed roads: a bridge crosses the water, it does not stand on land) and the water areas
// of the store (closed ways and multipolygons tagged natural=water, waterway=riverbank,
// landuse=reservoir or basin) plus `extra_water`, cut out of `surface`.
geo::MultiPolygon river_surface_giving_way(const geo::MultiPolygon& surface, const osm::Store& store,
                                           const geo::MultiPolygon& extra_water, RiverSurfaceStats& stats);

// A river's coarse centre line (Natural Earth 1:10m) strays up to a kilometre from the
// river it stands for, over the riverside streets and blocks. Where the river surface
// draws that river, its line gives way: a line that follows the surface (at least half
// of its length within `reach_m` of `surface`) keeps only its parts over `water` (the surface
// after giving way itself, so the line can still carry the river's name along the
// water) and its parts beyond `reach_m` (upstream and downstream of the surface). Lines
// of other rivers are kept as they are: nullopt.
inline constexpr double kRiverLineReachM = 1500.0;
std::optional<std::vector<geo::Line>> river_line_giving_way(const geo::Line& line, const geo::MultiPolygon& surface,
                                             const geo::MultiPolygon& water, double reach_m);

}  // namespace ordavia::basemap
