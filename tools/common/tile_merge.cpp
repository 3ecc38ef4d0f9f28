#include "common/tile_merge.hpp"

#include <cmath>

namespace ordavia::tile_merge {

double distance_m(geo::Point a, geo::Point b) {
  constexpr double kMetresPerDegree = 111320.0;
  double mid = (a.lat + b.lat) / 2 * M_PI / 180.0;
  double dx = (a.lon - b.lon) * std::cos(mid) * kMetresPerDegree, dy = (a.lat - b.lat) * kMetresPerDegree;
  return std::sqrt(dx * dx + dy * dy);
}

void NamedPoints::add(const std::string& name_norm, geo::Point at) {
  if (!name_norm.empty()) points_[name_norm].push_back(at);
}

bool NamedPoints::covers(const std::string& name_norm, geo::Point at, double metres) const {
  auto it = points_.find(name_norm);
  if (it == points_.end()) return false;
  for (geo::Point p : it->second)
    if (distance_m(p, at) <= metres) return true;
  return false;
}

bool NamedPoints::admit(const std::string& name_norm, geo::Point at, double metres) {
  if (name_norm.empty() || covers(name_norm, at, metres)) return false;
  add(name_norm, at);
  return true;
}

}  // namespace ordavia::tile_merge
