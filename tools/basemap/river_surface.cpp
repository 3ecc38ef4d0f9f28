#include "basemap/river_surface.hpp"

#include <algorithm>
#include <cmath>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

namespace ordavia::basemap {

namespace {

namespace bg = boost::geometry;
using XY = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<XY>;
using BgMulti = bg::model::multi_polygon<BgPolygon>;
using BgLine = bg::model::linestring<XY>;

// A local plane in metres around the surface: enough for a few tens of kilometres.
// Pieces of the cut surface smaller than this are left out (land), and so are holes
// smaller than kMinHoleM2 (square metres).
constexpr double kMinPartM2 = 20000.0;
constexpr double kMinHoleM2 = 10000.0;
// How far beyond the reach of the wide water the surface's outline is kept as it was:
// about half the surface's raster step.
constexpr double kOutlineMarginM = 10.0;

struct Plane {
  double lon0 = 0, lat0 = 0, kx = 0, ky = 110574.0;
  explicit Plane(geo::Point origin) : lon0(origin.lon), lat0(origin.lat) {
    kx = 111320.0 * std::cos(lat0 * M_PI / 180.0);
  }
  XY to(geo::Point p) const { return XY{(p.lon - lon0) * kx, (p.lat - lat0) * ky}; }
  geo::Point from(const XY& q) const { return {lon0 + q.x() / kx, lat0 + q.y() / ky}; }
};

BgMulti to_plane(const geo::MultiPolygon& mp, const Plane& plane) {
  BgMulti out;
  for (const auto& poly : mp) {
    BgPolygon p;
    for (auto pt : poly.outer) p.outer().push_back(plane.to(pt));
    for (const auto& h : poly.holes) {
      p.inners().emplace_back();
      for (auto pt : h) p.inners().back().push_back(plane.to(pt));
    }
    bg::correct(p);
    out.push_back(std::move(p));
  }
  return out;
}

geo::Ring ring_from(const bg::model::ring<XY>& r, const Plane& plane) {
  geo::Ring out;
  for (const auto& q : r) out.push_back(plane.from(q));
  if (!out.empty() && (out.front().lon != out.back().lon || out.front().lat != out.back().lat)) out.push_back(out.front());
  return out;
}

BgMulti unite(BgMulti a, const BgMulti& b) {
  BgMulti out;
  bg::union_(a, b, out);
  return out;
}

// The union of many parts, pairwise so that each step joins parts of similar size.
BgMulti union_all(std::vector<BgMulti> parts) {
  if (parts.empty()) return {};
  while (parts.size() > 1) {
    std::vector<BgMulti> next;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(unite(std::move(parts[i]), parts[i + 1]));
    if (parts.size() % 2) next.push_back(std::move(parts.back()));
    parts = std::move(next);
  }
  return std::move(parts.front());
}

// True when no point of `p` lies farther than `half_width` from its edge: eroding it by
// that much leaves nothing, so it is a strip, never wider than twice `half_width`.
bool narrow_everywhere(const BgPolygon& p, double half_width) {
  // A shape with a point that deep inside has more area than its edge can account for
  // alone: everything within `half_width` of the edge covers at most perimeter x
  // half_width. Wide pieces (the river itself) are kept without eroding them.
  if (std::abs(bg::area(p)) > bg::perimeter(p) * half_width) return false;
  BgMulti eroded;
  bg::strategy::buffer::distance_symmetric<double> distance{-half_width};
  bg::strategy::buffer::side_straight side;
  bg::strategy::buffer::join_miter join;
  bg::strategy::buffer::end_flat end;
  bg::strategy::buffer::point_square point;
  bg::buffer(p, eroded, distance, side, join, end, point);
  return std::abs(bg::area(eroded)) < 1.0;
}

// The parts of `p` a disc of radius `half_width` can reach while staying inside it, with
// `p`'s own outline kept within `margin` beyond them: fingers and strips narrower than
// twice `half_width` that hang on a wide piece are cut back to a short stub, while the
// outline elsewhere (raster steps included) stays as it was.
BgMulti wide_parts(const BgPolygon& p, double half_width, double margin) {
  BgMulti eroded;
  bg::strategy::buffer::side_straight side;
  bg::strategy::buffer::end_flat end;
  bg::strategy::buffer::point_square point;
  bg::buffer(p, eroded, bg::strategy::buffer::distance_symmetric<double>{-half_width}, side,
             bg::strategy::buffer::join_miter{}, end, point);
  if (std::abs(bg::area(eroded)) < 1.0) return {};
  BgMulti grown;
  bg::buffer(eroded, grown, bg::strategy::buffer::distance_symmetric<double>{half_width + margin}, side,
             bg::strategy::buffer::join_round{16}, end, point);
  BgMulti out;
  bg::intersection(p, grown, out);
  // An overlay gone wrong must not lose the river: the piece is then kept whole.
  if (!bg::is_valid(out) || std::abs(bg::area(out)) < 0.5 * std::abs(bg::area(eroded))) return BgMulti{p};
  return out;
}

}  // namespace

geo::MultiPolygon subtract_mapped(const geo::MultiPolygon& surface, const std::vector<geo::Line>& streets,
                                  const geo::MultiPolygon& water, double half_width_m, RiverSurfaceStats* stats) {
  if (surface.empty()) return {};
  const geo::BBox box = geo::bounds(surface);
  const Plane plane{box.center()};
  BgMulti land = to_plane(surface, plane);
  bg::model::box<XY> reach;
  bg::envelope(land, reach);
  // Grow the box by the band so that a street just beside the surface still counts.
  bg::expand(reach, XY{reach.min_corner().x() - half_width_m, reach.min_corner().y() - half_width_m});
  bg::expand(reach, XY{reach.max_corner().x() + half_width_m, reach.max_corner().y() + half_width_m});

  std::vector<BgMulti> cuts;
  bg::strategy::buffer::distance_symmetric<double> distance{half_width_m};
  bg::strategy::buffer::side_straight side;
  bg::strategy::buffer::join_round join{8};
  bg::strategy::buffer::end_round end{8};
  bg::strategy::buffer::point_circle circle{8};
  for (const auto& street : streets) {
    if (street.size() < 2) continue;
    BgLine line;
    for (auto p : street) line.push_back(plane.to(p));
    if (!bg::intersects(line, reach) || !bg::intersects(line, land)) continue;
    BgMulti band;
    bg::buffer(line, band, distance, side, join, end, circle);
    cuts.push_back(std::move(band));
  }
  // Water areas drawn wrongly (self-crossing rings) would corrupt the overlay: left out.
  BgMulti water_plane = to_plane(water, plane);
  for (auto& w : water_plane)
    if (bg::is_valid(w) && bg::intersects(w, land)) cuts.push_back(BgMulti{std::move(w)});
  if (cuts.empty()) return surface;

  BgMulti rest;
  bg::difference(land, union_all(std::move(cuts)), rest);
  // The rings turn the way the surface's own outer ring turns, holes the other way (the
  // overlay's clockwise rings would read as the whole plane minus the part).
  const bool ccw = geo::ring_area(surface.front().outer) > 0;
  auto oriented = [](geo::Ring r, bool positive) {
    if ((geo::ring_area(r) > 0) != positive) std::reverse(r.begin(), r.end());
    return r;
  };
  geo::MultiPolygon out;
  for (const auto& p : rest) {
    // What the bands cut off the surface's edge (the blocks and strips between riverside
    // streets) is land, and so is a small hole.
    if (stats) ++stats->pieces;
    if (std::abs(bg::area(p.outer())) < kMinPartM2) {
      if (stats) ++stats->small_dropped;
      continue;
    }
    if (narrow_everywhere(p, kNarrowHalfWidthM)) {
      if (stats) ++stats->narrow_dropped;
      continue;
    }
    if (stats) stats->wide_m2 += std::abs(bg::area(p));
    for (const auto& q : wide_parts(p, kNarrowHalfWidthM, kOutlineMarginM)) {
      if (std::abs(bg::area(q.outer())) < kMinPartM2) continue;
      if (stats) stats->kept_m2 += std::abs(bg::area(q));
      geo::Polygon poly{oriented(ring_from(q.outer(), plane), ccw), {}};
      for (const auto& h : q.inners())
        if (std::abs(bg::area(h)) >= kMinHoleM2) poly.holes.push_back(oriented(ring_from(h, plane), !ccw));
      if (poly.outer.size() >= 4) out.push_back(std::move(poly));
    }
  }
  return out;
}

}  // namespace ordavia::basemap
