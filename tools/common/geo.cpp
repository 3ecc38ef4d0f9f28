/*
 * Geometry on longitude and latitude in degrees: it reads GeoJSON coordinates into rings and
 * lines, measures, tests and clips them, and writes them back as GeoJSON text. The readers give up
 * on the whole geometry at the first part they reject, so no half-read shape gets through.
 * Clipping converts to Boost.Geometry and back, while point tests, areas and interior points walk
 * the rings directly. All of it treats degrees as a flat plane, except length_m and
 * distance_to_line_m, which answer in metres. The functions share no state; the writers nest,
 * polygon over line over point.
 */
#include "common/geo.hpp"

#include <algorithm>
#include <cmath>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

namespace ordavia::geo {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMulti = bg::model::multi_polygon<BPolygon>;
using BLine = bg::model::linestring<BPoint>;
using BMultiLine = bg::model::multi_linestring<BLine>;
using BBoxT = bg::model::box<BPoint>;

// Longitudes are compared as plain numbers with no wrap at 180 degrees: points at 179 and -179
// give a box that spans nearly the whole globe.
void BBox::add(Point p) {
  west = std::min(west, p.lon);
  east = std::max(east, p.lon);
  south = std::min(south, p.lat);
  north = std::max(north, p.lat);
}
void BBox::add(const BBox& b) {
  // An empty box has no real corners; adding them would stretch this one. For any other box two
  // opposite corners are enough.
  if (b.empty()) return;
  add(Point{b.west, b.south});
  add(Point{b.east, b.north});
}
bool BBox::contains(Point p) const {
  return p.lon >= west && p.lon <= east && p.lat >= south && p.lat <= north;
}
// Boxes that only share an edge or a corner count as intersecting, in line with contains, which
// includes the edges.
bool BBox::intersects(const BBox& b) const {
  return !(b.west > east || b.east < west || b.south > north || b.north < south);
}

BBox bounds(const Line& line) {
  BBox b;
  for (auto p : line) b.add(p);
  return b;
}
BBox bounds(const MultiPolygon& mp) {
  BBox b;
  // Holes lie inside the outer ring, so they cannot widen the box.
  for (const auto& poly : mp)
    for (auto p : poly.outer) b.add(p);
  return b;
}

namespace {
// Needs four positions before any closing: a triangle written without its repeated first point is
// refused, while an open ring of four comes out with five. Numbers after the first two of a
// position, such as a height, are dropped.
std::optional<Ring> read_ring(const json::Value& v) {
  if (!v.is_array() || v.size() < 4) return std::nullopt;
  Ring r;
  r.reserve(v.size());
  for (const auto& c : v.items()) {
    if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number()) return std::nullopt;
    r.push_back({c[0].as_number(), c[1].as_number()});
  }
  // append_line writes points just as they are held, so closing the ring here is what makes it
  // closed in the output.
  if (r.front().lon != r.back().lon || r.front().lat != r.back().lat) r.push_back(r.front());
  return r;
}
std::optional<Polygon> read_polygon(const json::Value& v) {
  if (!v.is_array() || v.size() == 0) return std::nullopt;
  Polygon p;
  for (size_t i = 0; i < v.size(); ++i) {
    auto r = read_ring(v[i]);
    if (!r) return std::nullopt;
    // GeoJSON puts the outer ring first and the holes after it.
    if (i == 0) p.outer = std::move(*r);
    else p.holes.push_back(std::move(*r));
  }
  return p;
}
std::optional<Line> read_line(const json::Value& v) {
  if (!v.is_array() || v.size() < 2) return std::nullopt;
  Line l;
  for (const auto& c : v.items()) {
    if (!c.is_array() || c.size() < 2) return std::nullopt;
    l.push_back({c[0].as_number(), c[1].as_number()});
  }
  return l;
}

// Even-odd test: counts the edges crossed by a ray going east from p. In a square from 0 to 10
// both ways, the point (5, 5) has the edge at x = 10 to its east and the one at x = 0 behind it;
// one crossing, so it is inside. The direction in which the ring turns does not matter.
bool ring_contains(const Ring& r, Point p) {
  bool in = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const Point& a = r[i];
    const Point& b = r[j];
    // A vertex exactly at p's latitude counts as not above it, so a ray through a vertex is not
    // counted twice where the ring passes upward or downward there. Level edges fail the test,
    // which also keeps the division below from having a zero divisor.
    if ((a.lat > p.lat) != (b.lat > p.lat)) {
      double x = (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon;
      if (p.lon < x) in = !in;
    }
  }
  return in;
}

BPolygon to_boost(const Polygon& p) {
  BPolygon out;
  for (auto q : p.outer) out.outer().emplace_back(q.lon, q.lat);
  for (const auto& h : p.holes) {
    out.inners().emplace_back();
    for (auto q : h) out.inners().back().emplace_back(q.lon, q.lat);
  }
  // Boost's default polygon expects closed rings, the outer one clockwise and holes the other way;
  // correct turns and closes them so. Rings that come back from clip therefore turn Boost's way,
  // whatever the input did.
  bg::correct(out);
  return out;
}
Ring from_boost_ring(const bg::model::ring<BPoint>& r) {
  Ring out;
  for (const auto& q : r) out.push_back({q.x(), q.y()});
  return out;
}
}  // namespace

// Any type other than the two polygon ones gives nullopt, but a MultiPolygon with an empty list
// gives an empty result. Callers that need a shape must check for both.
std::optional<MultiPolygon> read_polygons(const json::Value& g) {
  const std::string& type = g["type"].as_string();
  MultiPolygon mp;
  if (type == "Polygon") {
    auto p = read_polygon(g["coordinates"]);
    if (!p) return std::nullopt;
    mp.push_back(std::move(*p));
  } else if (type == "MultiPolygon") {
    for (const auto& pv : g["coordinates"].items()) {
      auto p = read_polygon(pv);
      if (!p) return std::nullopt;
      mp.push_back(std::move(*p));
    }
  } else {
    return std::nullopt;
  }
  return mp;
}

std::optional<std::vector<Line>> read_lines(const json::Value& g) {
  const std::string& type = g["type"].as_string();
  std::vector<Line> lines;
  if (type == "LineString") {
    auto l = read_line(g["coordinates"]);
    if (!l) return std::nullopt;
    lines.push_back(std::move(*l));
  } else if (type == "MultiLineString") {
    for (const auto& lv : g["coordinates"].items()) {
      auto l = read_line(lv);
      if (!l) return std::nullopt;
      lines.push_back(std::move(*l));
    }
  } else {
    return std::nullopt;
  }
  return lines;
}

bool contains(const Polygon& poly, Point p) {
  if (!ring_contains(poly.outer, p)) return false;
  for (const auto& h : poly.holes)
    if (ring_contains(h, p)) return false;
  return true;
}
bool contains(const MultiPolygon& mp, Point p) {
  for (const auto& poly : mp)
    if (contains(poly, p)) return true;
  return false;
}

// Shoelace sum in square degrees, positive for a counter-clockwise ring and negative for a
// clockwise one. Take fabs to compare sizes. A repeated closing point adds nothing.
double ring_area(const Ring& r) {
  double a = 0;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
    a += (r[j].lon - r[i].lon) * (r[j].lat + r[i].lat);
  return a / 2;
}

// Tries the centre of the bounds first, which misses for a crescent, a shape with a hole in the
// middle or scattered parts. Then it scans the largest part for its widest level span. mp must
// have at least one part.
Point interior_point(const MultiPolygon& mp) {
  Point c = bounds(mp).center();
  if (contains(mp, c)) return c;
  // Largest part.
  const Polygon* best = &mp.front();
  for (const auto& p : mp)
    if (std::fabs(ring_area(p.outer)) > std::fabs(ring_area(best->outer))) best = &p;
  BBox b;
  for (auto q : best->outer) b.add(q);
  // Try horizontal lines through the part at a few heights; keep the widest inside span.
  double best_width = -1;
  Point best_point = best->outer.front();
  for (int k = 1; k < 16; ++k) {
    // Heights go from the middle outward in sixteenths: k = 1 gives 0.5, 2 gives 0.4375, 3 gives
    // 0.5625, and 15 ends at 0.9375.
    double y = b.south + (b.north - b.south) * (k % 2 ? 0.5 + (k / 2) / 16.0 : 0.5 - (k / 2) / 16.0);
    std::vector<double> xs;
    auto cross = [&](const Ring& r) {
      for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const Point& a = r[i];
        const Point& d = r[j];
        if ((a.lat > y) != (d.lat > y)) xs.push_back((d.lon - a.lon) * (y - a.lat) / (d.lat - a.lat) + a.lon);
      }
    };
    cross(best->outer);
    for (const auto& h : best->holes) cross(h);
    std::sort(xs.begin(), xs.end());
    // Sorted crossings pair up as entry and exit. With the outer ring crossed at 0 and 10 and a
    // hole at 4 and 7, the spans are 0 to 4 and 7 to 10; the hole is skipped, and the midpoint 2
    // of the wider span is kept.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      double w = xs[i + 1] - xs[i];
      // On equal widths the earlier height stays, which is the one nearer the middle.
      if (w > best_width) {
        best_width = w;
        best_point = {(xs[i] + xs[i + 1]) / 2, y};
      }
    }
  }
  return best_point;
}

// Each part is clipped by itself, and one part may come back as several where the box cuts it
// apart.
MultiPolygon clip(const MultiPolygon& mp, const BBox& box) {
  BBoxT b(BPoint(box.west, box.south), BPoint(box.east, box.north));
  MultiPolygon out;
  for (const auto& poly : mp) {
    BMulti result;
    bg::intersection(to_boost(poly), b, result);
    for (const auto& rp : result) {
      Polygon p;
      p.outer = from_boost_ring(rp.outer());
      for (const auto& h : rp.inners()) p.holes.push_back(from_boost_ring(h));
      if (p.outer.size() >= 4) out.push_back(std::move(p));
    }
  }
  return out;
}

// A line that leaves the box and enters it again gives one piece for each stretch inside.
std::vector<Line> clip(const Line& line, const BBox& box) {
  BBoxT b(BPoint(box.west, box.south), BPoint(box.east, box.north));
  BLine l;
  for (auto p : line) l.emplace_back(p.lon, p.lat);
  BMultiLine result;
  bg::intersection(l, b, result);
  std::vector<Line> out;
  for (const auto& rl : result) {
    Line piece;
    for (const auto& q : rl) piece.push_back({q.x(), q.y()});
    if (piece.size() >= 2) out.push_back(std::move(piece));
  }
  return out;
}

// Haversine sum over the segments on a sphere of mean Earth radius; one degree of latitude is
// about 111,195 m. A line with fewer than two points has length 0.
double length_m(const Line& line) {
  constexpr double kR = 6371008.8;
  constexpr double kRad = M_PI / 180;
  double total = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    double dlat = (line[i].lat - line[i - 1].lat) * kRad;
    double dlon = (line[i].lon - line[i - 1].lon) * kRad;
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(line[i - 1].lat * kRad) * std::cos(line[i].lat * kRad) * std::sin(dlon / 2) *
                   std::sin(dlon / 2);
    // Rounding can push the root just above 1 for opposite points, where asin would return NaN.
    total += 2 * kR * std::asin(std::min(1.0, std::sqrt(a)));
  }
  return total;
}

// Lays a flat metre grid with p at the origin, shrinking longitude by the cosine of p's latitude:
// at 21 degrees one degree of longitude is about 103,900 m. This suits short distances only. An
// empty line returns 1e18.
double distance_to_line_m(Point p, const Line& line) {
  constexpr double kMetresPerDegree = 111320.0;
  double kx = std::cos(p.lat * M_PI / 180.0) * kMetresPerDegree, ky = kMetresPerDegree;
  double best = 1e18;
  for (size_t i = 0; i < line.size(); ++i) {
    double ax = (line[i].lon - p.lon) * kx, ay = (line[i].lat - p.lat) * ky;
    if (i + 1 == line.size()) {
      // A single point has no segment, so its own distance is taken.
      if (line.size() == 1) best = std::min(best, std::hypot(ax, ay));
      break;
    }
    double bx = (line[i + 1].lon - p.lon) * kx, by = (line[i + 1].lat - p.lat) * ky;
    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, held between its ends. From (-3, 4) to (3,
    // 4), t = 18 / 36 = 0.5, which gives (0, 4) and a distance of 4 m. A segment of zero length
    // uses its start.
    double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
  }
  return best;
}

double round6(double v) {
  double r = std::round(v * 1e6) / 1e6;
  // Turns negative zero into plain zero: -0.0000001 rounds to -0, which could otherwise be printed
  // with a sign.
  return r == 0 ? 0 : r;
}

void append_point(std::string& out, Point p) {
  out += '[';
  out += json::formatFixed(p.lon);
  out += ',';
  out += json::formatFixed(p.lat);
  out += ']';
}

void append_line(std::string& out, const Line& line) {
  out += '[';
  bool first = true;
  for (auto p : line) {
    if (!first) out += ',';
    first = false;
    append_point(out, p);
  }
  out += ']';
}

void append_polygon(std::string& out, const Polygon& poly) {
  out += '[';
  append_line(out, poly.outer);
  for (const auto& h : poly.holes) {
    out += ',';
    append_line(out, h);
  }
  out += ']';
}

// A single part is written as a Polygon; any other count, zero included, as a MultiPolygon.
// read_polygons accepts both forms.
std::string polygons_geometry(const MultiPolygon& mp) {
  std::string out;
  if (mp.size() == 1) {
    out = "{\"type\":\"Polygon\",\"coordinates\":";
    append_polygon(out, mp.front());
  } else {
    out = "{\"type\":\"MultiPolygon\",\"coordinates\":[";
    for (size_t i = 0; i < mp.size(); ++i) {
      if (i) out += ',';
      append_polygon(out, mp[i]);
    }
    out += ']';
  }
  out += '}';
  return out;
}

}  // namespace ordavia::geo
