// Plane geometry in WGS84 degrees for the data tools: GeoJSON geometries, bounds,
// point-in-polygon, interior points and clipping to a box.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "basics/json.hpp"

#include "basics/hanoi.hpp"

namespace ordavia::geo {

struct Point {
  double lon = 0;
  double lat = 0;
};
using Ring = std::vector<Point>;           // closed: first == last
using Line = std::vector<Point>;
struct Polygon {
  Ring outer;
  std::vector<Ring> holes;
};
using MultiPolygon = std::vector<Polygon>;

// [west, south, east, north]
struct BBox {
  double west = 1e9, south = 1e9, east = -1e9, north = -1e9;
  bool empty() const { return west > east; }
  void add(Point p);
  void add(const BBox& b);
  bool contains(Point p) const;
  bool intersects(const BBox& b) const;
  Point center() const { return {(west + east) / 2, (south + north) / 2}; }
};

// The extent of Hà Nội (basics/hanoi.hpp).
inline constexpr BBox kHanoi{hanoi::kWest, hanoi::kSouth, hanoi::kEast, hanoi::kNorth};

BBox bounds(const Line& line);
BBox bounds(const MultiPolygon& mp);

// Reads a GeoJSON Polygon or MultiPolygon geometry; nullopt for anything else.
std::optional<MultiPolygon> read_polygons(const json::Value& geometry);
// Reads a GeoJSON LineString or MultiLineString geometry as a list of lines.
std::optional<std::vector<Line>> read_lines(const json::Value& geometry);

// True when p lies inside the polygon (outer ring minus holes); even-odd rule.
bool contains(const Polygon& poly, Point p);
bool contains(const MultiPolygon& mp, Point p);

// A point inside the area: the bbox centre when it lies inside, otherwise the middle of
// the widest inside span of the horizontal line through the largest part's middle.
Point interior_point(const MultiPolygon& mp);

// Area-weighted largest part first; signed area in square degrees of a ring.
double ring_area(const Ring& r);

// The parts of `mp` inside `box`.
MultiPolygon clip(const MultiPolygon& mp, const BBox& box);
// The pieces of `line` inside `box`.
std::vector<Line> clip(const Line& line, const BBox& box);

// Length of a line in metres (haversine).
double length_m(const Line& line);

// Distance in metres from p to the nearest point of a line (a local plane around p;
// exact enough within a few kilometres).
double distance_to_line_m(Point p, const Line& line);

// Rounds to 6 decimals (about 0.1 m), the precision of every shipped coordinate.
double round6(double v);

// GeoJSON coordinate text of a point, a line and polygons, with at most 6 decimals.
void append_point(std::string& out, Point p);
void append_line(std::string& out, const Line& line);
void append_polygon(std::string& out, const Polygon& poly);
// A GeoJSON geometry object: Polygon for one part, MultiPolygon otherwise.
std::string polygons_geometry(const MultiPolygon& mp);

}  // namespace ordavia::geo
