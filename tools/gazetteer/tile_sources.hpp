// Named features of the inputs without OpenStreetMap ids: the 2021 vector-tile decode
// (OpenMapTiles schema: roads, railway stations, points of interest, place labels,
// water areas) and GeoNames. Each is read into the gazetteer's kinds and labels here;
// build.cpp decides which of them enter (common/tile_merge.hpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/geo.hpp"
#include "gazetteer/build.hpp"

namespace ordavia::gazetteer {

inline constexpr const char* kTileSource = "OpenStreetMap, © OpenMapTiles";
inline constexpr const char* kGeoNamesSource = "GeoNames";

// A named point of interest, place or lake.
struct LooseFeature {
  std::string kind;      // "poi" or "place"
  std::string name;
  std::string category;  // a label of the kind's vocabulary
  geo::Point at;
  std::optional<geo::BBox> box;  // lakes: the extent of their water
  std::string source;
  std::vector<std::string> other_names;  // names it is also found by
  double merge_metres = 0;  // how far a feature of the same name may stand and be this one
};

// True when the folded name of a building is a real name, not a block code ("C1",
// "HH1B") or a word for a house ("nhà ở").
bool building_name(const std::string& folded);

// The label a named building takes from the first words of its name ("Trường Tiểu học
// …" is a school, "Sân bay Hòa Lạc" an airport), else "Tòa nhà".
std::string_view building_label(const std::string& folded);

// The label of a point of interest of the tile schema (its `class`, `subclass` and
// name), or nullopt when people do not look it up by name (bus stops, benches, parking).
std::optional<LooseFeature> tile_poi(const std::string& cls, const std::string& subclass, const std::string& layer,
                                     const std::string& name);

// Each reader appends to `out` and returns an error message, or an empty text.
std::string read_tile_pois(const std::string& path, std::vector<LooseFeature>& out,
                           std::vector<StationPart>& stations);
std::string read_tile_places(const std::string& path, std::vector<LooseFeature>& out);
// One feature per lake: parts of the same name within 2 km make one (Hồ Linh Đàm's two
// basins), with the extent of all of them and a point in the largest.
std::string read_tile_water(const std::string& path, std::vector<LooseFeature>& out);
// Station areas of the railway layer; near a subway line they are urban-rail stations.
std::string read_tile_stations(const std::string& path, std::vector<StationPart>& out);
// Villages, lakes, rivers, hills, temples and pagodas with a Vietnamese name; a name
// in another language gives way to a Vietnamese alternate name of the same feature.
std::string read_geonames(const std::string& path, std::vector<LooseFeature>& out);

struct NamedLine {
  std::string name;
  geo::Line line;
};
std::string read_tile_roads(const std::string& path, std::vector<NamedLine>& out);

struct LooseNumber {
  std::string number;
  geo::Point at;
};
std::string read_tile_housenumbers(const std::string& path, std::vector<LooseNumber>& out);

}  // namespace ordavia::gazetteer
