/*
 * Turns the command-line options into one build request, runs the gazetteer build and prints its
 * report. Data goes one way: options fill the request, the build fills the report, and the summary
 * is read from it only after success. The result is a usage code, 1 for a failed build, or 0.
 */
#include <iostream>

#include "gazetteer/build.hpp"
#include "gazetteer/commands.hpp"

namespace ordavia::gazetteer {

int cmdBuild(const args::Options& o) {
  gazetteer::BuildOptions b;
  b.wards = o.get("wards");
  b.ward_merges = o.get("ward-merges");
  b.ward_list = o.get("ward-list");
  b.old_tree = o.get("old-tree");
  b.wards_layer = o.get("wards-layer");
  // Unlike the single-valued options, this one is collected as a list, so several extracts can
  // feed one build.
  b.osm = o.all("osm");
  b.out = o.get("out");
  b.built_at = o.get("built-at");
  b.osm_timestamp = o.get("osm-timestamp");
  b.work_dir = o.get("work-dir");
  b.tiles_roads = o.get("tiles-roads");
  b.tiles_rail = o.get("tiles-rail");
  b.tiles_pois = o.get("tiles-pois");
  b.tiles_places = o.get("tiles-places");
  b.tiles_water = o.get("tiles-water");
  b.tiles_housenumbers = o.get("tiles-housenumbers");
  b.geonames = o.get("geonames");
  // Only the length of the build time is checked here: 2026-10-28T14:21:31.893Z has 24 characters,
  // while the same time without milliseconds has 20 and is refused.
  if (b.wards.empty() || b.osm.empty() || b.out.empty() || b.built_at.size() != 24) {
    return args::kUsage;
  }
  gazetteer::BuildReport r;
  std::string err = gazetteer::build(b, r);
  // An empty string means success; otherwise the report is not printed and standard output stays
  // empty.
  if (!err.empty()) {
    std::cerr << "gazetteer build: " << err << "\n";
    return 1;
  }
  std::cout << "gazetteer build: " << r.rows << " rows (";
  bool first = true;
  for (const auto& [kind, n] : r.rows_per_kind) {
    std::cout << (first ? "" : ", ") << kind << " " << n;
    first = false;
  }
  std::cout << "), " << r.null_ward << " without a ward, " << r.dropped_addresses << " unusable addresses left out, " << r.old_ward_names << " old-unit rows, " << r.old_district_rows << " old-district rows; " << r.plain_bytes << " bytes, " << r.gzip_bytes
            << " gzip -> " << b.out << "\n";
  for (const auto& [file, kinds] : r.rows_per_input) {
    std::cout << "  from " << file << ":";
    for (const auto& [kind, n] : kinds) std::cout << " " << kind << " " << n;
    std::cout << "\n";
  }
  for (const auto& [role, kinds] : r.rows_per_loose_input) {
    std::cout << "  from " << role << ":";
    for (const auto& [kind, n] : kinds) std::cout << " " << kind << " " << n;
    std::cout << "\n";
  }
  for (const auto& [role, n] : r.covered_per_loose_input)
    std::cout << "  " << role << ": " << n << " named features already stood for by another input\n";
  // With no doors to compare, the share prints as 0 instead of dividing by zero; 19 of 20 gives
  // 95. The 95 % is fixed text: nothing here compares the share with it.
  if (!b.tiles_housenumbers.empty())
    std::cout << "  tile house numbers: " << r.tile_numbers << "; street rule agrees with the address on "
              << r.tile_numbers_agreed << " of " << r.tile_numbers_checked << " doors both sources hold ("
              << (r.tile_numbers_checked ? 100.0 * static_cast<double>(r.tile_numbers_agreed) / static_cast<double>(r.tile_numbers_checked) : 0.0)
              << " %, 95 % needed; no street for " << r.tile_numbers_unplaced << " more); " << r.tile_numbers_added
              << " entered\n";
  for (const auto& w : r.warnings) std::cout << "  note: " << w << "\n";
  return 0;
}

}  // namespace ordavia::gazetteer
