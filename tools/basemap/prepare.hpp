// Gathers every input of the basemap into one .osm.pbf for the tile generator: the
// OpenStreetMap inputs as they are, what the sources without ids add to them
// (merged_layers.hpp), and the other sources (land, ward label points) as synthetic
// objects, clipped to the area the archive covers.
#pragma once

#include <string>
#include <vector>

#include "basemap/merged_layers.hpp"
#include "common/geo.hpp"

namespace ordavia::basemap {

struct PrepareInputs {
  std::vector<std::string> osm;        // OSM inputs (any form osm::Store reads)
  std::string land;                    // Natural Earth land polygons (GeoJSON)
  MergedInputs merged;                 // tile layers, water and rivers without ids, tracks
  std::string wards;                   // ward polygons (GeoJSON, "ten" or "name")
  geo::BBox clip;                      // everything is clipped to this box
};

struct PrepareStats {
  size_t nodes = 0, ways = 0, relations = 0, synthetic = 0;
  MergeStats merge;  // what the sources without ids added
  size_t road_pieces = 0, roads_joined = 0;  // road ways before and after joining
};

// Writes the merged file; returns an error message or an empty text.
std::string prepare(const PrepareInputs& in, const std::string& out_path, PrepareStats& stats);

}  // namespace ordavia::basemap
