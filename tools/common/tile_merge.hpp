// How features of a source without OpenStreetMap ids (the decoded 2021 vector tiles,
// exports that lost their ids, coarse outside sources) join the features that carry
// ids. The rule, once for every tool:
//
//   1. Precedence: data with OSM ids wins over data without; between two sources of
//      the same footing the later data date wins (`stands_over`).
//   2. A feature of a lower source enters only where no feature of the same kind from
//      a higher source already stands for it:
//      - lines (roads, rails, waterways): a stretch of the line is covered where a line
//        of the same kind runs alongside it (within `LineRule::reach_m`, at most
//        `max_angle_deg` apart in direction) and the two do not carry different
//        names. Only the uncovered stretches enter, so a road half covered keeps its
//        other half; a covered stretch shorter than `min_covered_m` between uncovered
//        ones does not count (a crossing, a brief brush), and an uncovered stretch
//        shorter than `min_kept_m` is a stub and stays out (unless it is the whole line).
//      - areas (water, buildings, land use): an area is covered when at least
//        `AreaRule::min_overlap` of it lies under areas of the same kind that stand.
//      - points (places, points of interest): covered by a point of the same folded
//        name within a short distance (`NamedPoints`).
//   Callers add the higher sources to an index first, then offer the lower ones in
//   order of precedence, adding what enters so that it stands for the sources after it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/geo.hpp"

namespace ordavia::tile_merge {

// --- Precedence ---

struct Provenance {
  bool has_ids = false;  // every feature carries its OSM element id
  int64_t date = 0;      // data date as YYYYMMDD (0 when unknown: oldest)
};
// True when data of `a` stands over data of `b`; false for equal footing and date.
bool stands_over(const Provenance& a, const Provenance& b);

// Names compared without case, tone and vowel marks, and runs of spaces
// ("Phố  Huế" and "phố huế" fold alike).
std::string fold_name(std::string_view name);

// --- Lines ---

struct LineRule {
  double reach_m = 15.0;        // carriageway, both pavements and the 2021 grid's drift
  double max_angle_deg = 30.0;  // alongside, not across
  double min_covered_m = 30.0;
  double min_kept_m = 30.0;
};
// Roads and rails: the rule above as stated.
inline constexpr LineRule kRoadRule{};
// A coarse river centre line (Natural Earth 1:10m, GSHHG) strays up to a kilometre
// from the river it draws: it is covered by a mapped waterway within that reach.
inline constexpr LineRule kCoarseRiverRule{1500.0, 50.0, 500.0, 500.0};

class LineIndex {
 public:
  // `cell_m`: the side of the index's grid cells; about the reach of the rule it serves.
  explicit LineIndex(double cell_m = 50.0);
  ~LineIndex();
  LineIndex(LineIndex&&) noexcept;
  LineIndex& operator=(LineIndex&&) noexcept;

  // A standing line of `kind` ("road", "path", "rail", "waterway"…), named or not.
  void add(const geo::Line& line, std::string_view kind, std::string_view name);
  // The stretches of `line` that no standing line stands for (empty when all is
  // covered; the line itself, whole, when nothing near it stands).
  std::vector<geo::Line> uncovered(const geo::Line& line, std::string_view kind, std::string_view name,
                                   const LineRule& rule = kRoadRule) const;
  size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// --- Areas ---

struct AreaRule {
  double min_overlap = 0.5;  // share of the offered area under standing areas
};
inline constexpr AreaRule kAreaRule{};

class AreaIndex {
 public:
  AreaIndex();
  ~AreaIndex();
  AreaIndex(AreaIndex&&) noexcept;
  AreaIndex& operator=(AreaIndex&&) noexcept;

  void add(const geo::Polygon& area, std::string_view kind);
  // The share (0 to 1) of `area` that standing areas of `kind` cover.
  double covered_share(const geo::Polygon& area, std::string_view kind) const;
  bool covered(const geo::Polygon& area, std::string_view kind, const AreaRule& rule = kAreaRule) const {
    return covered_share(area, kind) >= rule.min_overlap;
  }
  size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// --- Points ---
//
// Points of interest and named places: the same folded name within a short distance
// is the same place. Features without ids that enter are added in turn (`admit`), so a
// second copy of the same place from a lower-ranked input stays out as well.

// How far apart two points of the same folded name may stand and still be one place.
inline constexpr double kPoiMetres = 150;     // a shop, a school, a pagoda: one building
inline constexpr double kPlaceMetres = 1500;  // a village or neighbourhood label: one area
// GeoNames positions lie on an arc-minute grid and some are misplaced by ≈2 km.
inline constexpr double kCoarseMetres = 3000;

// Distance in metres between two points (equirectangular; exact enough for a few km).
double distance_m(geo::Point a, geo::Point b);

// The named points that stand already, by folded name (`name_norm`: the caller's
// folding, the same for every point of one index).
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
