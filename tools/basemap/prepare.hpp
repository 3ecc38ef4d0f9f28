// Gathers every input of the basemap into one .osm.pbf for the tile generator: the
// OpenStreetMap inputs as they are, and the other sources (land, river surfaces and
// lines, ward label points) as synthetic objects tagged "ordavia:layer", clipped to
// the area the archive covers.
#pragma once

#include <string>
#include <vector>

#include "basemap/river_surface.hpp"
#include "common/geo.hpp"

namespace ordavia::basemap {

struct PrepareInputs {
  std::vector<std::string> osm;        // OSM inputs (any form osm::Store reads)
  std::string land;                    // Natural Earth land polygons (GeoJSON)
  std::string water_areas;             // river surface polygons (GeoJSON)
  std::vector<std::string> river_lines;  // river centre lines (GeoJSON)
  std::vector<std::string> rail_lines;   // rail/metro tracks (GeoJSON, OSM-derived)
  std::vector<std::string> lakes;      // named OSM-derived water polygons without OSM ids (GeoJSON, "name")
  std::string wards;                   // ward polygons (GeoJSON, "ten" or "name")
  geo::BBox clip;                      // everything is clipped to this box
  // Cut the mapped streets and water areas out of the river surface (river_surface.hpp).
  // Off unless asked for; the data build asks for it. The tile generator needs about
  // 12.5 GB on the city's inputs with the cut or without it.
  bool cut_river_surface = false;
};

struct PrepareStats {
  size_t nodes = 0, ways = 0, relations = 0, synthetic = 0;
  RiverSurfaceStats river;  // what the cut of the river surface did (none when not cut)
  size_t river_lines_cut = 0;  // river centre lines that gave way to the surface
  size_t road_pieces = 0, roads_joined = 0;  // road ways before and after joining
};

// Writes the merged file; returns an error message or an empty text.
std::string prepare(const PrepareInputs& in, const std::string& out_path, PrepareStats& stats);

}  // namespace ordavia::basemap
