/*
 * Loads named ward polygons and finds which ward a point lies in. load_wards fills and sorts the
 * list; WardIndex holds a reference to it and returns positions in it, so the list must outlive
 * the index and keep its order. After use_layer succeeds, find() tests the layer's polygons alone
 * and maps a hit back through layer_ward_, while near() still measures against the first list.
 * inner_point checks its candidates with find(), so a layer has to be set before it is called.
 */
#include "gazetteer/ward_index.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "basics/json.hpp"
#include "common/text.hpp"

namespace ordavia::gazetteer {

namespace {

int first_holding(const std::vector<Ward>& wards, geo::Point p) {
  for (size_t i = 0; i < wards.size(); ++i)
    if (wards[i].box.contains(p) && geo::contains(wards[i].area, p)) return static_cast<int>(i);
  return -1;
}

geo::Point rounded(geo::Point p) { return {geo::round6(p.lon), geo::round6(p.lat)}; }

}  // namespace

std::string load_wards(const std::string& path, std::vector<Ward>& out) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) return doc.error();
  for (const auto& f : (*doc)["features"].items()) {
    auto mp = geo::read_polygons(f["geometry"]);
    const json::Value& p = f["properties"];
    std::string name = text::squeeze(p["ten"].is_string() ? p["ten"].as_string() : p["name"].as_string());
    if (!mp || name.empty()) return path + ": a ward without a name or polygon";
    std::string ref = f["id"].as_string();
    if (ref.rfind("relation/", 0) != 0) ref.clear();
    out.push_back({p["ma_xa"].as_string(), name, ref, *mp, geo::bounds(*mp)});
  }
  if (out.empty()) return path + ": no wards";
  // first_holding takes the lowest index, so this order decides which ward wins where polygons
  // overlap.
  std::sort(out.begin(), out.end(), [](const Ward& a, const Ward& b) { return std::tie(a.code, a.name) < std::tie(b.code, b.name); });
  return {};
}

std::string WardIndex::use_layer(std::vector<Ward> layer) {
  std::map<std::string, int> by_name;
  for (size_t i = 0; i < wards_.size(); ++i) by_name[wards_[i].name] = static_cast<int>(i);
  std::vector<int> to_ward;
  std::vector<bool> seen(wards_.size());
  for (const auto& w : layer) {
    auto it = by_name.find(w.name);
    if (it == by_name.end()) return "the ward layer's " + w.name + " is not one of the wards";
    if (seen[static_cast<size_t>(it->second)]) return "the ward layer holds " + w.name + " twice";
    seen[static_cast<size_t>(it->second)] = true;
    to_ward.push_back(it->second);
  }
  // by_name keeps the last index of a repeated name, so two wards sharing a name also end here.
  for (size_t i = 0; i < wards_.size(); ++i)
    if (!seen[i]) return "the ward layer lacks " + wards_[i].name;
  // Stored only after the checks pass, so a refused layer leaves the index as it was.
  layer_ = std::move(layer);
  layer_ward_ = std::move(to_ward);
  return {};
}

int WardIndex::find(geo::Point p) const {
  if (layer_.empty()) return first_holding(wards_, p);
  int i = first_holding(layer_, p);
  return i < 0 ? -1 : layer_ward_[static_cast<size_t>(i)];
}

bool WardIndex::near(geo::Point p, double metres) const {
  double dlat = metres / 111320.0;
  double dlon = dlat / std::cos(p.lat * M_PI / 180.0);
  for (const auto& w : wards_) {
    if (p.lon < w.box.west - dlon || p.lon > w.box.east + dlon || p.lat < w.box.south - dlat ||
        p.lat > w.box.north + dlat)
      continue;
    for (const auto& poly : w.area)
      for (auto q : poly.outer) {
        // Offsets are scaled so that the radius is 1 on both axes: 1113.2 m gives dlat 0.01, and
        // at latitude 21 dlon is about 0.0107, since a degree of longitude is shorter there.
        double x = (q.lon - p.lon) / dlon, y = (q.lat - p.lat) / dlat;
        if (x * x + y * y <= 1) return true;
      }
  }
  return false;
}

geo::Point WardIndex::inner_point(size_t i) const {
  const int want = static_cast<int>(i);
  // Candidates are rounded before find() tests them, because rounding afterwards could move a
  // point across a border.
  const geo::Point centre = rounded(wards_[i].box.center());
  if (find(centre) == want) return centre;
  const geo::MultiPolygon* area = &wards_[i].area;
  for (size_t k = 0; k < layer_.size(); ++k)
    if (layer_ward_[k] == want) area = &layer_[k].area;
  geo::Point inside = rounded(geo::interior_point(*area));
  if (find(inside) == want) return inside;
  // Else the first point of ever finer grids over that polygon that find() places in it.
  geo::BBox b = geo::bounds(*area);
  for (int n = 8; n <= 256; n *= 2)
    for (int a = 1; a < n; ++a)
      for (int c = 1; c < n; ++c) {
        geo::Point p = rounded({b.west + (b.east - b.west) * a / n, b.south + (b.north - b.south) * c / n});
        if (find(p) == want) return p;
      }
  return inside;
}

}  // namespace ordavia::gazetteer
