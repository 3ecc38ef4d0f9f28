/*
 * Ties each verb of the tool to its summary, usage text, accepted option names and handler, in one
 * table that the command runner searches.
 */
#include "gazetteer/commands.hpp"

namespace ordavia::gazetteer {

const std::vector<args::Command>& commands() {
  // The table is built on the first call and lives until the program ends, so the returned
  // reference stays valid. Usage text and option names are separate entries, so a new option has
  // to be added to both.
  static const std::vector<args::Command> table = {
      {"build", "build the database from OSM inputs and the ward polygons",
       "--wards W.geojson [--wards-layer G.geojson] [--ward-merges M.json] [--ward-list L.csv]\n"
       "                       [--old-tree T.csv] --osm INPUT... --out FILE.dbz\n"
       "                       --built-at YYYY-MM-DDTHH:MM:SS.mmmZ [--osm-timestamp T] [--work-dir DIR]\n"
       "                       [--tiles-roads|--tiles-rail|--tiles-pois|--tiles-places|--tiles-water|\n"
       "                        --tiles-housenumbers F.geojson] [--geonames F.geojson]",
       {"wards", "wards-layer", "ward-merges", "ward-list", "old-tree", "osm", "out", "built-at", "osm-timestamp",
        "work-dir", "tiles-roads", "tiles-rail", "tiles-pois", "tiles-places", "tiles-water", "tiles-housenumbers",
        "geonames"}, cmdBuild},
      {"search", "run a typed query and print the parse and the results as JSON",
       "--db FILE.dbz [--limit N] [--] QUERY...", {"db", "limit"}, cmdSearch},
      {"verify", "check a database against the format's invariants", "FILE.dbz", {"db"}, cmdVerify},
  };
  return table;
}

}  // namespace ordavia::gazetteer
