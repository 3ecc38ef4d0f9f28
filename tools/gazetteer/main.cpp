// gazetteer: the offline search database tool.
//
// Each verb is one entry of kCommands (name, synopsis, run). `build` lives in
// build.hpp/.cpp (data preparation); the search and verify verbs are added to the
// same table by the search core's owners, each in its own file (add those files to the
// `gazetteer` target in tools/CMakeLists.txt).
#include <cstring>
#include <iostream>

#include "common/args.hpp"
#include "gazetteer/build.hpp"
#include "gazetteer/commands.hpp"

using namespace ordavia;

namespace {

int cmd_build(const args::Options& o) {
  gazetteer::BuildOptions b;
  b.wards = o.get("wards");
  b.ward_merges = o.get("ward-merges");
  b.ward_list = o.get("ward-list");
  b.osm = o.all("osm");
  b.out = o.get("out");
  b.built_at = o.get("built-at");
  b.osm_timestamp = o.get("osm-timestamp");
  b.work_dir = o.get("work-dir");
  if (b.wards.empty() || b.osm.empty() || b.out.empty() || b.built_at.size() != 24) {
    std::cerr << "usage: gazetteer build --wards W.geojson [--ward-merges M.json] [--ward-list L.csv] --osm INPUT... --out FILE.dbz\n"
                 "                        --built-at YYYY-MM-DDTHH:MM:SS.mmmZ [--osm-timestamp T] [--work-dir DIR]\n";
    return 2;
  }
  gazetteer::BuildReport r;
  std::string err = gazetteer::build(b, r);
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
  std::cout << "), " << r.null_ward << " without a ward, " << r.dropped_addresses << " unusable addresses left out, " << r.old_ward_names << " old-unit rows; " << r.plain_bytes << " bytes, " << r.gzip_bytes
            << " gzip -> " << b.out << "\n";
  for (const auto& [file, kinds] : r.rows_per_input) {
    std::cout << "  from " << file << ":";
    for (const auto& [kind, n] : kinds) std::cout << " " << kind << " " << n;
    std::cout << "\n";
  }
  for (const auto& w : r.warnings) std::cout << "  note: " << w << "\n";
  return 0;
}

struct Command {
  const char* name;
  const char* synopsis;
  int (*run)(const args::Options&);
};

const Command kCommands[] = {
    {"build", "build the database from OSM inputs and the ward polygons", cmd_build},
    {"search", "run a typed query: --db FILE [--limit N] QUERY...", gazetteer::cmdSearch},
    {"verify", "check a database against the format's invariants: FILE", gazetteer::cmdVerify},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2)
    for (const auto& c : kCommands)
      if (std::strcmp(argv[1], c.name) == 0) return c.run(args::Options(argc, argv, 2));
  std::cerr << "usage: gazetteer COMMAND [options]\n";
  for (const auto& c : kCommands) std::cerr << "  " << c.name << "\t" << c.synopsis << "\n";
  return 2;
}
