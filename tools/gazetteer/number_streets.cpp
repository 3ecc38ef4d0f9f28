#include "gazetteer/number_streets.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "common/tile_merge.hpp"
#include "gazetteer/address.hpp"
#include "gazetteer/build.hpp"
#include "search/core/fold.hpp"

namespace ordavia::gazetteer {

namespace {

// Named road lines by cells of a grid, for the nearest street of a point.
class RoadGrid {
 public:
  explicit RoadGrid(const std::vector<NamedLine>& roads) : roads_(roads) {
    for (size_t i = 0; i < roads.size(); ++i)
      for (size_t j = 0; j + 1 < roads[i].line.size(); ++j) {
        geo::BBox b;
        b.add(roads[i].line[j]);
        b.add(roads[i].line[j + 1]);
        for (int x = cell(b.west); x <= cell(b.east); ++x)
          for (int y = cell(b.south); y <= cell(b.north); ++y) {
            auto& list = cells_[{x, y}];
            if (list.empty() || list.back() != i) list.push_back(i);
          }
      }
  }
  // The distance to the nearest road of each name within `metres` of p.
  std::map<std::string, double> near(geo::Point p, double metres) const {
    std::map<std::string, double> out;
    std::set<size_t> seen;
    int cx = cell(p.lon), cy = cell(p.lat);
    for (int x = cx - 1; x <= cx + 1; ++x)
      for (int y = cy - 1; y <= cy + 1; ++y) {
        auto it = cells_.find({x, y});
        if (it == cells_.end()) continue;
        for (size_t i : it->second) {
          if (!seen.insert(i).second) continue;
          double d = geo::distance_to_line_m(p, roads_[i].line);
          if (d > metres) continue;
          auto [at, fresh] = out.emplace(roads_[i].name, d);
          if (!fresh) at->second = std::min(at->second, d);
        }
      }
    return out;
  }

 private:
  static constexpr double kCell = 0.001;  // about 100 m, more than any search radius
  static int cell(double degrees) { return static_cast<int>(std::floor(degrees / kCell)); }
  const std::vector<NamedLine>& roads_;
  std::map<std::pair<int, int>, std::vector<size_t>> cells_;
};

// The street a house number without one stands on: the nearest named road or alley
// within a few metres, when no road of another name is nearly as close.
constexpr double kNumberStreetMetres = 20;
std::optional<std::string> street_of_number(const RoadGrid& grid, geo::Point p) {
  auto near = grid.near(p, kNumberStreetMetres * 2);
  const std::string* best = nullptr;
  double best_d = 1e18, second = 1e18;
  for (const auto& [name, d] : near) {
    if (d < best_d) second = best_d, best_d = d, best = &name;
    else second = std::min(second, d);
  }
  if (!best || best_d > kNumberStreetMetres) return std::nullopt;
  // A house beside the mouth of an alley is numbered on the street the alley leaves.
  std::string f = fold(*best);
  if (is_alley(f))
    for (const auto& [name, d] : near) {
      std::string street = stripStreetPrefix(fold(name));
      if (!is_alley(fold(name)) && d <= kNumberStreetMetres && f.size() > street.size() &&
          f.compare(f.size() - street.size(), street.size(), street) == 0)
        return name;
    }
  if (second < best_d * 2 + 3) return std::nullopt;
  return *best;
}

bool same_street(const std::string& a, const std::string& b) {
  std::string fa = fold(a), fb = fold(b);
  return fa == fb || stripStreetPrefix(fa) == stripStreetPrefix(fb);
}


}  // namespace

NumberStreets place_numbers(const std::vector<LooseNumber>& numbers, const std::vector<NamedLine>& roads,
                            const std::vector<KnownDoor>& doors) {
  constexpr double kSameDoorMetres = 15;
  std::map<std::string, std::vector<const KnownDoor*>> by_number;
  for (const auto& d : doors) by_number[d.housenumber].push_back(&d);
  RoadGrid grid(roads);
  NumberStreets out;
  for (const auto& n : numbers) {
    auto door = door_number(n.number);
    if (!door) continue;
    const KnownDoor* known = nullptr;
    auto it = by_number.find(house_key(*door));
    if (it != by_number.end())
      for (const KnownDoor* d : it->second)
        if (tile_merge::distance_m(d->at, n.at) <= kSameDoorMetres) known = d;
    auto street = street_of_number(grid, n.at);
    if (known && !street) {
      ++out.unplaced;
    } else if (known) {
      ++out.checked;
      if (same_street(*street, known->street)) ++out.agreed;
    } else if (street) {
      out.fresh.push_back({*door, *street, n.at});
    }
  }
  return out;
}

}  // namespace ordavia::gazetteer
