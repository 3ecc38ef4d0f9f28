// The basemap layers that several inputs draw: roads, rails, waterways, water areas,
// buildings, land use and place labels. The OpenStreetMap inputs (with ids) stand
// first; the sources without ids — the decoded 2021 vector tiles, water polygons that
// lost their ids, coarse rivers from outside OSM — fill only what they lack, by the
// merge rule of common/tile_merge.hpp. What enters comes out as OSM-tagged lines,
// areas and points for the tile profile.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/geo.hpp"
#include "common/osm_store.hpp"

namespace ordavia::basemap {

struct MergedInputs {
  // Layers decoded from the vector tiles (GeoJSON, OpenMapTiles attributes), each
  // with its data date ("path@YYYY-MM-DD").
  std::vector<osm::Input> tile_roads, tile_rail, tile_buildings, tile_landuse, tile_waterways, tile_places,
      tile_water;
  std::vector<osm::Input> river_area;  // the river's OSM water area, without ids
  std::vector<osm::Input> lakes;       // named OSM-derived water polygons without ids ("name")
  std::string coarse_water;            // a coarse river surface (GSHHG): only where nothing better is
  std::vector<std::string> river_lines;  // coarse river centre lines (Natural Earth, GSHHG)
  std::vector<std::string> rail_lines;   // OSM-derived tracks (GeoJSON)
  geo::BBox clip;
};

struct MergeStats {
  struct Layer {
    size_t standing = 0;           // id-bearing features of the layer
    size_t offered = 0, entered = 0;  // features without ids offered, and those that entered (whole or in part)
    double offered_km = 0, entered_km = 0;  // lines: their length
  };
  std::map<std::string, Layer> layers;
  double coarse_water_km2 = 0, coarse_water_kept_km2 = 0;  // the coarse surface, and what is left of it
};

struct MergeSink {
  std::function<void(const geo::Line&, osm::Tags)> line;
  std::function<void(const geo::Polygon&, osm::Tags)> area;
  std::function<void(geo::Point, osm::Tags)> point;
};

// Reads the inputs and sends what enters to `sink`; returns an error message or "".
std::string merge_layers(const MergedInputs& in, const osm::Store& store, const MergeSink& sink, MergeStats& stats);

// A coarse river surface where nothing better draws water: `surface` without what lies
// within `margin_m` of `better` (the coarse outline strays that far from the banks).
inline constexpr double kCoarseWaterMarginM = 800.0;
geo::MultiPolygon coarse_water_beyond(const geo::MultiPolygon& surface, const geo::MultiPolygon& better,
                                      double margin_m = kCoarseWaterMarginM);

}  // namespace ordavia::basemap
