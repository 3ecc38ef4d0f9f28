/*
 * Copies tiles from an MBTiles database into a PMTiles archive. tile_range turns a box into tile
 * numbers, in_band uses it to test one tile against the bands, and pack runs the whole path: it
 * reads and re-encodes the tiles while the database is open, closes it, then counts, builds the
 * metadata and writes. The first failure ends the run and comes back as text, and the stats then
 * hold only what was reached.
 */
#include "basemap/pack.hpp"

#include <algorithm>
#include <cmath>

#include <sqlite3.h>

#include "common/bytes.hpp"
#include "basics/json.hpp"
#include "pmtiles/mvt.hpp"
#include "pmtiles/pmtiles.hpp"
#include "basics/gzip.hpp"

namespace ordavia::basemap {

std::vector<Band> default_bands() {
  return {{0, 15, geo::kHanoi}};
}

// Web Mercator numbering, where y grows southwards, so the north edge gives y0. At zoom 1 (n = 2)
// longitude 105 gives 285 / 360 * 2 = 1.58, so x is 1; latitude 21 gives 0.88, so y is 0.
TileRange tile_range(const geo::BBox& b, int z) {
  double n = std::ldexp(1.0, z);
  auto tx = [&](double lon) { return static_cast<int64_t>(std::floor((lon + 180.0) / 360.0 * n)); };
  auto ty = [&](double lat) {
    double r = lat * M_PI / 180.0;
    return static_cast<int64_t>(std::floor((1.0 - std::log(std::tan(r) + 1.0 / std::cos(r)) / M_PI) / 2.0 * n));
  };
  // Longitude 180 at zoom 1 gives 2, one past the grid, and becomes 1. The clamp works on signed
  // values before the cast, so a negative number becomes 0 and not a huge unsigned one.
  auto clampi = [&](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(n) - 1)); };
  return {clampi(tx(b.west)), clampi(ty(b.north)), clampi(tx(b.east)), clampi(ty(b.south))};
}

namespace {
// Zoom limits and range edges count as inside. One matching band is enough, so overlapping bands
// do not keep a tile twice; an empty list keeps nothing.
bool in_band(const std::vector<Band>& bands, int z, uint32_t x, uint32_t y) {
  for (const auto& b : bands) {
    if (z < b.min_zoom || z > b.max_zoom) continue;
    TileRange r = tile_range(b.bbox, z);
    if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return true;
  }
  return false;
}

std::string bbox_json(const geo::BBox& b) {
  return "[" + json::formatFixed(b.west) + "," + json::formatFixed(b.south) + "," + json::formatFixed(b.east) +
         "," + json::formatFixed(b.north) + "]";
}
}  // namespace

std::string pack(const PackOptions& o, PackStats& stats) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(o.mbtiles.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. A failed open can
    // still leave a handle to release.
    std::string err = o.mbtiles + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return err;
  }
  std::vector<pmtiles::Tile> tiles;
  std::string vector_layers = "[]";
  std::string error;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT value FROM metadata WHERE name = 'json'", -1, &st, nullptr) == SQLITE_OK) {
    if (sqlite3_step(st) == SQLITE_ROW) {
      std::string text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const auto parsed = json::parse(text);  // only valid JSON gives up its layer list
      // Keep the generator's layer list: {"vector_layers":[...]} -> [...]
      size_t a = text.find('['), b = text.rfind(']');
      if (parsed.ok() && a != std::string::npos && b != std::string::npos && b > a) vector_layers = text.substr(a, b - a + 1);
    }
  }
  // A failed prepare leaves st null, which finalize accepts, so this serves both outcomes before
  // st is used again.
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles", -1, &st, nullptr) !=
      SQLITE_OK) {
    error = o.mbtiles + ": " + sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++stats.read;
      int z = sqlite3_column_int(st, 0);
      auto x = static_cast<uint32_t>(sqlite3_column_int(st, 1));
      auto row = static_cast<uint32_t>(sqlite3_column_int(st, 2));
      // At zoom 3 there are 8 rows: row 0 becomes y 7 and row 7 becomes y 0.
      uint32_t y = (1u << z) - 1 - row;  // MBTiles rows count from the south
      if (!in_band(o.bands, z, x, y)) continue;
      // The view points into SQLite's own memory, which lasts only until the next step, so the
      // bytes are unpacked or copied within this turn.
      std::string_view blob(static_cast<const char*>(sqlite3_column_blob(st, 3)),
                            static_cast<size_t>(sqlite3_column_bytes(st, 3)));
      std::string plain;
      if (isGzip(blob)) {
        auto g = gunzip(blob);
        // Leaves the loop instead of returning, so that the statement and the connection are still
        // closed below.
        if (!g) { error = "a tile is not valid gzip"; break; }
        plain = std::move(*g);
      } else {
        plain.assign(blob);
      }
      if (plain.empty()) continue;
      // The generator writes the features of a layer in an order that varies from run
      // to run; the canonical form makes equal content give equal bytes.
      auto canonical = mvt::canonical_tile(plain);
      if (!canonical) {
        error = "tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ": " +
                canonical.error();
        break;
      }
      tiles.push_back({static_cast<uint8_t>(z), x, y, gzip(*canonical).value()});
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (!error.empty()) return error;

  stats.kept = tiles.size();
  // Slots for zooms 0 to 15; a tile of a higher zoom counts in kept but not here.
  stats.per_zoom.assign(16, 0);
  for (const auto& t : tiles)
    if (t.z < stats.per_zoom.size()) ++stats.per_zoom[t.z];

  // Free texts go through appendString for quoting, while vector_layers and build_json go in as
  // they are and must already be JSON.
  std::string meta = "{\"name\":";
  json::appendString(meta, "Hà Nội — bản đồ nền Ordavia");
  meta += ",\"format\":\"pbf\",\"type\":\"baselayer\",\"description\":";
  json::appendString(meta, o.description);
  meta += ",\"attribution\":";
  json::appendString(meta, o.attribution);
  meta += ",\"vector_layers\":" + vector_layers;
  meta += ",\"ordavia:bands\":[";
  for (size_t i = 0; i < o.bands.size(); ++i) {
    if (i) meta += ',';
    meta += "{\"minZoom\":" + std::to_string(o.bands[i].min_zoom) + ",\"maxZoom\":" +
            std::to_string(o.bands[i].max_zoom) + ",\"bbox\":" + bbox_json(o.bands[i].bbox) + "}";
  }
  meta += "],\"ordavia:build\":" + (o.build_json.empty() ? std::string("{}") : o.build_json) + "}";

  pmtiles::WriteOptions w;
  w.min_lon = o.bounds.west;
  w.min_lat = o.bounds.south;
  w.max_lon = o.bounds.east;
  w.max_lat = o.bounds.north;
  w.center_lon = o.center.lon;
  w.center_lat = o.center.lat;
  w.center_zoom = static_cast<uint8_t>(o.center_zoom);
  w.metadata_json = meta;
  // Gives the tiles away, so the counts above have to be taken first.
  auto archive = pmtiles::write_archive(std::move(tiles), w, &error);
  if (!archive) return "cannot write the archive: " + error;
  stats.bytes = archive->size();
  if (!bytes::write_file(o.out, *archive)) return o.out + ": cannot write";
  return {};
}

}  // namespace ordavia::basemap
