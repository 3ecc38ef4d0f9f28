/*
 * Works out which lines, areas and points of a lower-ranked source are not yet represented by what
 * already stands. Lines and areas are projected onto one flat plane in metres; lines are filed as
 * segments in a hash grid and tested sample by sample, while areas are overlaid with
 * Boost.Geometry. Named points stay in degrees and are compared by distance under their folded
 * name. Queries see only what was added before them, and the line and area queries add nothing
 * themselves, so the order of calls decides the result.
 */
#include "common/tile_merge.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "common/text.hpp"

namespace ordavia::tile_merge {

namespace {

namespace bg = boost::geometry;
using XY = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<XY>;

// One plane in metres for the whole city (and its surroundings): its scale error stays
// below 1 % within 60 km of the centre, far finer than the rule's distances.
constexpr double kLon0 = 105.85, kLat0 = 21.03;
// A degree of longitude shrinks with the cosine of the latitude: about 103,900 m here against
// 111,320 m at the equator.
const double kKx = 111320.0 * std::cos(kLat0 * M_PI / 180.0);
constexpr double kKy = 110574.0;

struct P {
  double x = 0, y = 0;
};
P to_plane(geo::Point p) { return {(p.lon - kLon0) * kKx, (p.lat - kLat0) * kKy}; }
geo::Point from_plane(P p) { return {kLon0 + p.x / kKx, kLat0 + p.y / kKy}; }

// Packs the column into the upper 32 bits and the row into the lower. The mask matters for
// negative rows: -1 becomes 0xffffffff instead of flipping the column's bits.
int64_t cell_key(int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xffffffff); }

}  // namespace

bool stands_over(const Provenance& a, const Provenance& b) {
  if (a.has_ids != b.has_ids) return a.has_ids;
  return a.date > b.date;
}

// Accents go first, so that lowering A to Z is enough for Vietnamese names: "Đống  Đa" becomes
// "dong da".
std::string fold_name(std::string_view name) {
  std::string s = text::squeeze(text::unaccent(name));
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

double distance_m(geo::Point a, geo::Point b) {
  constexpr double kMetresPerDegree = 111320.0;
  double mid = (a.lat + b.lat) / 2 * M_PI / 180.0;
  double dx = (a.lon - b.lon) * std::cos(mid) * kMetresPerDegree, dy = (a.lat - b.lat) * kMetresPerDegree;
  return std::sqrt(dx * dx + dy * dy);
}

namespace {
bool names_agree(const std::string& a, const std::string& b) { return a.empty() || b.empty() || a == b; }
}  // namespace

// --- Lines ---

struct LineIndex::Impl {
  struct Segment {
    P a, b;
    uint32_t line;
  };
  struct Owner {
    std::string kind, name;  // name folded
  };
  double cell = 50.0;
  std::vector<Segment> segments;
  std::vector<Owner> owners;
  std::unordered_map<int64_t, std::vector<uint32_t>> cells;

  int64_t ci(double v) const { return static_cast<int64_t>(std::floor(v / cell)); }

  // Files the segment under the cells it passes, cut into pieces no longer than a cell so that a
  // long diagonal does not fill its whole bounding box. With 50 m cells, a 500 m diagonal makes 10
  // pieces touching at most 4 cells each, where its box would span some 64.
  void insert(uint32_t seg) {
    const Segment& s = segments[seg];
    double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
    int steps = std::max(1, static_cast<int>(std::ceil(len / cell)));
    for (int i = 0; i < steps; ++i) {
      double t0 = static_cast<double>(i) / steps, t1 = static_cast<double>(i + 1) / steps;
      P p{s.a.x + (s.b.x - s.a.x) * t0, s.a.y + (s.b.y - s.a.y) * t0};
      P q{s.a.x + (s.b.x - s.a.x) * t1, s.a.y + (s.b.y - s.a.y) * t1};
      for (int64_t cx = ci(std::min(p.x, q.x)); cx <= ci(std::max(p.x, q.x)); ++cx)
        for (int64_t cy = ci(std::min(p.y, q.y)); cy <= ci(std::max(p.y, q.y)); ++cy) {
          auto& v = cells[cell_key(cx, cy)];
          // Segments are inserted one at a time, so a repeat within a cell can only be its last
          // entry.
          if (v.empty() || v.back() != seg) v.push_back(seg);
        }
    }
  }

  // True when a standing line of `kind`, not named otherwise, runs alongside the
  // point `p` going in direction `d` (unit vector).
  bool alongside(P p, P d, std::string_view kind, const std::string& name, const LineRule& rule) const {
    double cos_max = std::cos(rule.max_angle_deg * M_PI / 180.0);
    for (int64_t cx = ci(p.x - rule.reach_m); cx <= ci(p.x + rule.reach_m); ++cx)
      for (int64_t cy = ci(p.y - rule.reach_m); cy <= ci(p.y + rule.reach_m); ++cy) {
        auto it = cells.find(cell_key(cx, cy));
        if (it == cells.end()) continue;
        for (uint32_t seg : it->second) {
          const Segment& s = segments[seg];
          const Owner& o = owners[s.line];
          if (o.kind != kind || !names_agree(o.name, name)) continue;
          double vx = s.b.x - s.a.x, vy = s.b.y - s.a.y;
          double len2 = vx * vx + vy * vy;
          // Repeated vertices give segments without length or direction, which would divide by
          // zero below.
          if (len2 <= 0) continue;
          double t = std::clamp(((p.x - s.a.x) * vx + (p.y - s.a.y) * vy) / len2, 0.0, 1.0);
          double dx = s.a.x + vx * t - p.x, dy = s.a.y + vy * t - p.y;
          if (dx * dx + dy * dy > rule.reach_m * rule.reach_m) continue;
          double len = std::sqrt(len2);
          // The absolute value ignores which way a line was drawn. At 30 degrees the limit is
          // about 0.866: an opposite direction gives 1 and passes, a right-angled crossing gives 0
          // and fails.
          if (std::abs((vx * d.x + vy * d.y) / len) < cos_max) continue;
          return true;
        }
      }
    return false;
  }
};

// The cell size must be above zero. It changes the cost but not the answers: a reach of 1500 m
// over 50 m cells visits 61 by 61 cells for each sample.
LineIndex::LineIndex(double cell_m) : impl_(std::make_unique<Impl>()) { impl_->cell = cell_m; }
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
LineIndex::~LineIndex() = default;
LineIndex::LineIndex(LineIndex&&) noexcept = default;
LineIndex& LineIndex::operator=(LineIndex&&) noexcept = default;
size_t LineIndex::size() const { return impl_->owners.size(); }

// The segment must be stored before it is inserted, since insert reads it back by index. A line of
// fewer than two points counts in size() but covers nothing.
void LineIndex::add(const geo::Line& line, std::string_view kind, std::string_view name) {
  auto owner = static_cast<uint32_t>(impl_->owners.size());
  impl_->owners.push_back({std::string(kind), fold_name(name)});
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    impl_->segments.push_back({to_plane(line[i]), to_plane(line[i + 1]), owner});
    impl_->insert(static_cast<uint32_t>(impl_->segments.size() - 1));
  }
}

// Samples the line, groups neighbouring samples of equal cover into runs, cancels brief covered
// runs, then cuts a piece for each uncovered run that is long enough.
std::vector<geo::Line> LineIndex::uncovered(const geo::Line& line, std::string_view kind, std::string_view name,
                                            const LineRule& rule) const {
  if (line.size() < 2) return {};
  const std::string folded = fold_name(name);
  // Samples along the line: every vertex, and points between them at most a third of
  // the reach apart. `at` is the distance along the line.
  struct Sample {
    P p;
    double at;
    bool vertex;
    bool covered;
  };
  std::vector<Sample> samples;
  // With a reach of 15 m the step is 5 m, so a 12 m segment is sampled at 0, 4 and 8 m; its end
  // belongs to the next segment.
  const double step = std::max(1.0, rule.reach_m / 3.0);
  double at = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    P a = to_plane(line[i]), b = to_plane(line[i + 1]);
    double len = std::hypot(b.x - a.x, b.y - a.y);
    // A segment without length gets an arbitrary unit direction to avoid dividing by zero.
    P d = len > 0 ? P{(b.x - a.x) / len, (b.y - a.y) / len} : P{1, 0};
    int n = std::max(1, static_cast<int>(std::ceil(len / step)));
    for (int k = 0; k < n; ++k) {
      double t = static_cast<double>(k) / n;
      P p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      samples.push_back({p, at + len * t, k == 0, impl_->alongside(p, d, kind, folded, rule)});
    }
    at += len;
    // The loop above samples starts only, so the line's last vertex is added here, with the
    // direction of the final segment.
    if (i + 2 == line.size()) samples.push_back({b, at, true, impl_->alongside(b, d, kind, folded, rule)});
  }
  const double total = at;

  // Runs of equal cover: [first, last] sample indexes.
  struct Run {
    size_t first, last;
    bool covered;
  };
  auto runs_of = [&] {
    std::vector<Run> runs;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (runs.empty() || runs.back().covered != samples[i].covered) runs.push_back({i, i, samples[i].covered});
      else runs.back().last = i;
    }
    return runs;
  };
  // A run reaches from the sample before it to the sample after it (the stretch its
  // samples stand for).
  auto length = [&](const Run& r) {
    // With samples 5 m apart, four covered ones inside the line measure 15 + 5 + 5 = 25 m and fall
    // below a 30 m minimum; five measure 30 m and count.
    double from = r.first > 0 ? samples[r.first - 1].at : samples[r.first].at;
    double to = r.last + 1 < samples.size() ? samples[r.last + 1].at : samples[r.last].at;
    return to - from;
  };
  // A short covered stretch between two uncovered ones does not count.
  auto runs = runs_of();
  // The first and last runs are left out, as they do not lie between two uncovered ones. Runs are
  // rebuilt afterwards because a cancelled one merges with its neighbours.
  for (size_t r = 1; r + 1 < runs.size(); ++r)
    if (runs[r].covered && length(runs[r]) < rule.min_covered_m)
      for (size_t i = runs[r].first; i <= runs[r].last; ++i) samples[i].covered = false;
  runs = runs_of();
  // A line with one uncovered run is returned untouched, even when shorter than min_kept_m.
  if (runs.size() == 1) {
    if (runs[0].covered) return {};
    return {line};
  }

  std::vector<geo::Line> out;
  for (const Run& r : runs) {
    if (r.covered || length(r) < rule.min_kept_m || total <= 0) continue;
    // From the last covered sample before the run to the first covered one after it,
    // so that the piece meets the line that stands for the rest.
    size_t from = r.first > 0 ? r.first - 1 : r.first;
    size_t to = r.last + 1 < samples.size() ? r.last + 1 : r.last;
    geo::Line piece;
    // Samples between vertices serve only for testing; apart from the two cut ends, they add no
    // vertices to the piece.
    for (size_t i = from; i <= to; ++i)
      if (i == from || i == to || samples[i].vertex) piece.push_back(from_plane(samples[i].p));
    // The original vertices at the ends keep their exact coordinates.
    if (from == 0) piece.front() = line.front();
    if (to + 1 == samples.size()) piece.back() = line.back();
    if (piece.size() >= 2) out.push_back(std::move(piece));
  }
  return out;
}

// --- Areas ---

struct AreaIndex::Impl {
  struct Entry {
    BgPolygon poly;
    bg::model::box<XY> box;
  };
  std::unordered_map<std::string, std::vector<Entry>> by_kind;
  size_t count = 0;

  static BgPolygon plane_polygon(const geo::Polygon& area) {
    BgPolygon p;
    for (auto pt : area.outer) {
      P q = to_plane(pt);
      p.outer().push_back(XY{q.x, q.y});
    }
    for (const auto& h : area.holes) {
      p.inners().emplace_back();
      for (auto pt : h) {
        P q = to_plane(pt);
        p.inners().back().push_back(XY{q.x, q.y});
      }
    }
    // Closes the rings and turns them the way Boost expects; a ring wound the other way would have
    // a negative area, which covered_share takes for an empty polygon.
    bg::correct(p);
    return p;
  }
};

AreaIndex::AreaIndex() : impl_(std::make_unique<Impl>()) {}
AreaIndex::~AreaIndex() = default;
AreaIndex::AreaIndex(AreaIndex&&) noexcept = default;
AreaIndex& AreaIndex::operator=(AreaIndex&&) noexcept = default;
size_t AreaIndex::size() const { return impl_->count; }

void AreaIndex::add(const geo::Polygon& area, std::string_view kind) {
  // A closed ring needs at least four points: a triangle and its repeated first point.
  if (area.outer.size() < 4) return;
  Impl::Entry e{Impl::plane_polygon(area), {}};
  bg::envelope(e.poly, e.box);
  impl_->by_kind[std::string(kind)].push_back(std::move(e));
  ++impl_->count;
}

// Adds up the area shared with each standing polygon of the kind. For 1000 square metres with 300
// under one and 250 under another, the share is 0.55, enough for a minimum of 0.5.
double AreaIndex::covered_share(const geo::Polygon& area, std::string_view kind) const {
  auto it = impl_->by_kind.find(std::string(kind));
  if (it == impl_->by_kind.end() || area.outer.size() < 4) return 0;
  BgPolygon p = Impl::plane_polygon(area);
  double whole = bg::area(p);
  if (whole <= 0) return 0;
  bg::model::box<XY> box;
  bg::envelope(p, box);
  double under = 0;
  for (const auto& e : it->second) {
    // The cheap box test spares the costly overlay for polygons that cannot meet.
    if (!bg::intersects(box, e.box)) continue;
    // A standing area that cannot be overlaid (invalid geometry) covers nothing: the
    // offered area then enters, drawn twice rather than lost.
    try {
      std::vector<BgPolygon> common;
      bg::intersection(p, e.poly, common);
      for (const auto& c : common) under += bg::area(c);
    } catch (const std::exception&) {
    }
    if (under >= whole) return 1.0;
  }
  return std::min(1.0, under / whole);
}

// --- Points ---

void NamedPoints::add(const std::string& name_norm, geo::Point at) {
  // Unnamed points are never stored, so an empty name is never covered.
  if (!name_norm.empty()) points_[name_norm].push_back(at);
}

bool NamedPoints::covers(const std::string& name_norm, geo::Point at, double metres) const {
  auto it = points_.find(name_norm);
  if (it == points_.end()) return false;
  for (geo::Point p : it->second)
    if (distance_m(p, at) <= metres) return true;
  return false;
}

// Tests before adding, or the point would cover itself. Refused points are not stored: with a
// limit of 150 m, same-named points offered at 0, 100 and 200 m along a line enter, stay out and
// enter. Unnamed points are always refused.
bool NamedPoints::admit(const std::string& name_norm, geo::Point at, double metres) {
  if (name_norm.empty() || covers(name_norm, at, metres)) return false;
  add(name_norm, at);
  return true;
}

}  // namespace ordavia::tile_merge
