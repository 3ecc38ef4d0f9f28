// The coarse river surface (GSHHG, rasterised at about 20 m) lies over the riverside
// streets and over the water areas OpenStreetMap maps more finely. Where it is drawn at
// all it gives way: a band around the lines that stand on it and the finer water areas
// are cut out of it, and the blocks and strips left between them are land.
#pragma once

#include <cstddef>
#include <vector>

#include "common/geo.hpp"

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
  size_t pieces = 0;                         // pieces of the surface left after the cut
  size_t small_dropped = 0, narrow_dropped = 0;  // of those, left out as land
  double wide_m2 = 0, kept_m2 = 0;  // area of the pieces kept, before and after their narrow parts went
};

}  // namespace ordavia::basemap
