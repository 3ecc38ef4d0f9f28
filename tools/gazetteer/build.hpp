// `gazetteer build`: the search database (SQLite with an FTS5 index, gzip-wrapped)
// from OpenStreetMap inputs and the ward polygons.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/geo.hpp"
#include "common/osm_store.hpp"

namespace ordavia::gazetteer {

struct BuildOptions {
  std::string wards;               // ward polygons (GeoJSON; "ten" = name)
  std::string ward_merges;         // optional: the pre-2025 units merged into each ward (JSON)
  std::string ward_list;           // optional: the same as a CSV list (ma_xa, ten, …, don_vi_cu), checked against it
  std::string old_tree;            // optional: the old districts' old units (CSV), with ward_merges
  std::string wards_layer;         // optional: the government's polygons of the same wards, which place the rows
  std::vector<std::string> osm;    // OSM inputs, any form osm::Store reads
  std::string out;                 // the .dbz file (gzip of the database)
  std::string built_at;            // ISO 8601 UTC with milliseconds
  std::string osm_timestamp;       // newest data timestamp known besides the inputs' own
  std::string work_dir;            // where the plain database is written first
  // Inputs without OpenStreetMap ids (all optional): the 2021 vector-tile decode and
  // GeoNames. Their features enter where no id-bearing feature stands for them.
  std::string tiles_roads, tiles_rail, tiles_pois, tiles_places, tiles_water, tiles_housenumbers, geonames;
};

struct BuildReport {
  std::map<std::string, size_t> rows_per_kind;
  size_t rows = 0;
  size_t null_ward = 0;
  size_t old_ward_names = 0;       // rows of the old units table (old unit, new ward)
  size_t old_district_rows = 0;    // rows of the old districts table (old district, old unit)
  // Rows with an element ref per input file and kind (the input whose copy of the
  // element won); street and alley rows merge ways of several inputs and are not here.
  std::map<std::string, std::map<std::string, size_t>> rows_per_input;
  size_t dropped_addresses = 0;    // house-number tags that stayed unusable after cleaning
  // Rows of the inputs without ids, per input role and kind, and how many of their
  // named features an id-bearing row already stood for.
  std::map<std::string, std::map<std::string, size_t>> rows_per_loose_input;
  std::map<std::string, size_t> covered_per_loose_input;
  // The street rule for the tile house numbers (which carry no street), measured on the
  // tile numbers that stand where an address with the same number and a street does.
  // Doors both sources hold: the rule gave a street (checked, agreed) or none (unplaced).
  size_t tile_numbers = 0, tile_numbers_checked = 0, tile_numbers_agreed = 0, tile_numbers_unplaced = 0,
         tile_numbers_added = 0;
  size_t plain_bytes = 0, gzip_bytes = 0;
  std::vector<std::string> warnings;  // the verifier's notes on departures the search tolerates
};

// Builds the database and writes it gzip-compressed to `out`. Returns an error
// message, or an empty text on success.
std::string build(const BuildOptions& options, BuildReport& report);

// True when a folded street name is an alley (ngõ, ngách, hẻm, kiệt).
bool is_alley(const std::string& folded_name);

// One OSM object of a railway or urban-rail station: the station itself, a stop
// position or a platform. Several of them make one station row.
struct StationPart {
  std::string name, ref, category;
  geo::Point at;
  int ward = -1;
  int input = -1;  // the input that supplied it
  int rank = 0;  // which part stands for the station: 0 railway station, 1 urban-rail station, 2 stop, 3 platform
};

// The station part the tags describe (name, ref, point and ward left empty), or
// nullopt. Bus stops and bus platforms are not station parts.
std::optional<StationPart> station_part(const osm::Tags& tags);

// One station per name (without "Ga") and place: parts of the same name within
// 800 m of the part that stands for the station merge into it; the station is named
// "Ga …" and takes the category, point, ward and ref of its best-ranked part.
std::vector<StationPart> merge_stations(std::vector<StationPart> parts);

}  // namespace ordavia::gazetteer
