// The wards a gazetteer row is placed in: the OSM boundary relations (ward rows, their
// extent and ref) and, when given, the government's polygons of the same wards, the ward
// reference layer that point information reads. With the layer, a point's ward is the
// layer's, exactly as point information finds it, so that a search result and a click on
// its point name the same ward; the layer also fills the gaps the OSM boundaries leave.
#pragma once

#include <string>
#include <vector>

#include "common/geo.hpp"

namespace ordavia::gazetteer {

struct Ward {
  std::string code, name, ref;  // ref: "relation/…" for an OpenStreetMap boundary
  geo::MultiPolygon area;
  geo::BBox box;
};

// Reads ward polygons (GeoJSON; the government's name a ward "ten", OSM boundaries "name",
// with the relation as the feature id), sorted by code. Returns an error message or "".
std::string load_wards(const std::string& path, std::vector<Ward>& out);

class WardIndex {
 public:
  explicit WardIndex(const std::vector<Ward>& wards) : wards_(wards) {}
  // Places points by `layer` (the same wards, matched by name) from now on. Returns an
  // error message when the two sets do not name the same wards.
  std::string use_layer(std::vector<Ward> layer);

  // Index (into the wards) of the ward holding p, or -1: the first polygon of the layer
  // that holds it, as point information finds it; without a layer the first OSM polygon
  // (where two overlap — Thanh Liệt and Hà Đông share about 1.4 ha — the smaller code).
  int find(geo::Point p) const;
  // True when p lies within `metres` of a vertex of an OSM ward boundary.
  bool near(geo::Point p, double metres) const;
  // A point of ward i that find() places in ward i: the centre of its extent when that
  // does, else a point inside the polygon that decides.
  geo::Point inner_point(size_t i) const;

 private:
  const std::vector<Ward>& wards_;
  std::vector<Ward> layer_;
  std::vector<int> layer_ward_;  // index into wards_ of each layer polygon
};

}  // namespace ordavia::gazetteer
