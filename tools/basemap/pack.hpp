// Turns the tile generator's MBTiles output into the shipped PMTiles archive: keeps the
// tiles of each zoom band, re-encodes every tile in canonical feature order (mvt.hpp),
// compresses it with deterministic gzip and writes the archive with our own writer and
// metadata. The same tile content therefore always gives the same archive bytes.
#pragma once

#include <string>
#include <vector>

#include "common/geo.hpp"

namespace ordavia::basemap {

// Tiles of zooms min_zoom..max_zoom are kept where they meet `bbox`.
struct Band {
  int min_zoom = 0;
  int max_zoom = 0;
  geo::BBox bbox;
};

// The bands of the shipped archive: the whole city box at every zoom, 0 to 15 (every
// ward has its streets, from the OSM files or the 2021 vector tiles).
std::vector<Band> default_bands();

struct PackOptions {
  std::string mbtiles;
  std::string out;
  std::vector<Band> bands = default_bands();
  geo::BBox bounds;           // header bounds
  geo::Point center;          // header centre
  int center_zoom = 12;
  std::string build_json;     // value of "ordavia:build" (a JSON object text)
  std::string attribution;
  std::string description;
};

struct PackStats {
  size_t read = 0, kept = 0, bytes = 0;
  std::vector<size_t> per_zoom;  // kept tiles per zoom
};

// Tile x/y range of a bbox at zoom z (inclusive).
struct TileRange { uint32_t x0, y0, x1, y1; };
TileRange tile_range(const geo::BBox& b, int z);

// Writes the archive; returns an error message or an empty text.
std::string pack(const PackOptions& o, PackStats& stats);

}  // namespace ordavia::basemap
