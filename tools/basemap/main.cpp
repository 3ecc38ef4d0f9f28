// ordavia-basemap: builds the offline basemap archive.
//   prepare  gather the inputs into one .osm.pbf for the tile generator
//   pack     MBTiles from the tile generator -> PMTiles archive (zoom bands, metadata)
//   info     print an archive's header, bands and tile counts
#include <cstdio>
#include <iostream>
#include <map>

#include "basemap/pack.hpp"
#include "basics/gzip.hpp"
#include "basemap/prepare.hpp"
#include "common/command.hpp"
#include "common/bytes.hpp"
#include "pmtiles/mvt.hpp"
#include "pmtiles/pmtiles.hpp"

using namespace ordavia;

namespace {

// Reads west, south, east, north in that order. With fewer than four numbers the partly filled box
// is dropped and a default-constructed one returned, so a caller never gets a mix of parsed and
// default sides.
geo::BBox parse_bbox(const std::string& s) {
  geo::BBox b;
  if (std::sscanf(s.c_str(), "%lf,%lf,%lf,%lf", &b.west, &b.south, &b.east, &b.north) != 4) return geo::BBox{};
  return b;
}

// Gathers a repeatable option into parsed inputs, keeping the order in which the options object
// lists them.
std::vector<osm::Input> inputs(const args::Options& o, const std::string& name) {
  std::vector<osm::Input> out;
  for (const auto& v : o.all(name)) out.push_back(osm::parse_input(v));
  return out;
}

// Fills PrepareInputs from the options and leaves all the work to basemap::prepare. Returns the
// usage code before any input is read when the output path is missing or the clip box is empty, 1
// when prepare reports an error, and 0 otherwise.
int cmd_prepare(const args::Options& o) {
  basemap::PrepareInputs in;
  // The OSM paths are handed on as the strings given, while the layers of `merged` go through
  // osm::parse_input here.
  in.osm = o.all("osm");
  in.land = o.get("land");
  basemap::MergedInputs& m = in.merged;
  m.tile_roads = inputs(o, "tile-roads");
  m.tile_rail = inputs(o, "tile-rail");
  m.tile_buildings = inputs(o, "tile-buildings");
  m.tile_landuse = inputs(o, "tile-landuse");
  m.tile_waterways = inputs(o, "tile-waterways");
  m.tile_places = inputs(o, "tile-places");
  m.tile_water = inputs(o, "tile-water");
  m.river_area = inputs(o, "river-area");
  m.lakes = inputs(o, "lakes");
  m.coarse_water = o.get("water-areas");
  m.river_lines = o.all("river-lines");
  m.rail_lines = o.all("rail-lines");
  in.wards = o.get("wards");
  // The default box applies only when --clip is absent. A value that does not parse is not
  // replaced by it but becomes the default-constructed box of parse_bbox.
  in.clip = parse_bbox(o.get("clip", "105.18,20.46,106.12,21.49"));
  std::string out = o.get("out");
  if (out.empty() || in.clip.empty()) {
    return args::kUsage;
  }
  basemap::PrepareStats stats;
  std::string err = basemap::prepare(in, out, stats);
  if (!err.empty()) {
    std::cerr << "prepare: " << err << "\n";
    return 1;
  }
  std::cout << "prepare: " << stats.nodes << " nodes, " << stats.ways << " ways, " << stats.relations
            << " relations from OSM inputs, " << stats.synthetic << " synthetic objects -> " << out << "\n"
            << "prepare: road ways joined: " << stats.road_pieces << " pieces -> " << stats.roads_joined << " lines\n";
  // One row for each layer name that merge_layers entered in the map, in alphabetical order. Areas
  // and places count features; lines count the pieces left after clipping.
  for (const auto& [layer, l] : stats.merge.layers) {
    std::printf("prepare: %-18s %6zu with ids; without ids %6zu offered, %6zu entered", layer.c_str(), l.standing,
                l.offered, l.entered);
    // Only line layers add up kilometres, so rows for water areas, buildings, land use and places
    // end without this part.
    if (l.offered_km > 0) std::printf(" (%.0f km of %.0f km)", l.entered_km, l.offered_km);
    std::printf("\n");
  }
  std::printf("prepare: coarse river surface %.1f km2, kept where nothing better draws water: %.1f km2\n",
              stats.merge.coarse_water_km2, stats.merge.coarse_water_kept_km2);
  return 0;
}

// Turns the options into PackOptions and lets basemap::pack write the archive. Both paths are
// required; everything else has a default.
int cmd_pack(const args::Options& o) {
  basemap::PackOptions p;
  p.mbtiles = o.get("mbtiles");
  p.out = o.get("out");
  // The default is a ready box and not text, hence the has() test where the other options pass a
  // fallback string.
  p.bounds = o.has("bounds") ? parse_bbox(o.get("bounds")) : geo::kHanoi;
  // parse_bbox wants four numbers, so a point is written twice; only the first two are used. The
  // default gives longitude 105.8342 and latitude 21.0278.
  geo::BBox c = parse_bbox(o.get("center", "105.8342,21.0278,105.8342,21.0278"));
  p.center = {c.west, c.south};
  p.center_zoom = std::stoi(o.get("center-zoom", "12"));
  p.build_json = o.get("build-json", "{}");
  p.attribution = o.get("attribution", "© OpenStreetMap contributors");
  p.description = o.get("description", "");
  if (p.mbtiles.empty() || p.out.empty()) {
    return args::kUsage;
  }
  basemap::PackStats stats;
  std::string err = basemap::pack(p, stats);
  if (!err.empty()) {
    std::cerr << "pack: " << err << "\n";
    return 1;
  }
  std::cout << "pack: " << stats.read << " tiles read, " << stats.kept << " kept, " << stats.bytes << " bytes -> "
            << p.out << "\n  tiles per zoom:";
  // The index into per_zoom is the zoom level itself, so zooms without tiles inside the vector's
  // range print as 0.
  for (size_t z = 0; z < stats.per_zoom.size(); ++z) std::cout << " z" << z << "=" << stats.per_zoom[z];
  std::cout << "\n";
  return 0;
}

// Reads the whole archive into memory, opens it with pmtiles::Reader and prints what the header
// and directories say. The file is a positional argument, not an option.
int cmd_info(const args::Options& o) {
  if (o.positionals().empty()) {
    return args::kUsage;
  }
  auto data = bytes::read_file(o.positionals()[0]);
  if (!data) {
    std::cerr << "info: cannot read " << o.positionals()[0] << "\n";
    return 1;
  }
  // Taken before the move below, which leaves the string without a dependable size.
  size_t size = data->size();
  std::string err;
  auto r = pmtiles::Reader::open(std::move(*data), &err);
  if (!r) {
    std::cerr << "info: " << err << "\n";
    return 1;
  }
  const auto& h = r->header();
  // The casts fit the 64-bit header fields to %llu, whatever type the platform uses for them.
  std::printf("size %zu bytes\nroot directory at %llu, %llu bytes; leaf directories: %zu (%llu bytes)\n", size,
              (unsigned long long)h.root_offset, (unsigned long long)h.root_length, r->leaf_count(),
              (unsigned long long)h.leaf_length);
  std::printf("metadata at %llu, %llu bytes; tile data at %llu, %llu bytes\n", (unsigned long long)h.metadata_offset,
              (unsigned long long)h.metadata_length, (unsigned long long)h.data_offset,
              (unsigned long long)h.data_length);
  std::printf("addressed tiles %llu, tile entries %llu, tile contents %llu, clustered %s\n",
              (unsigned long long)h.addressed_tiles, (unsigned long long)h.tile_entries,
              (unsigned long long)h.tile_contents, h.clustered ? "yes" : "no");
  std::printf("zoom %d-%d, bounds [%.4f,%.4f,%.4f,%.4f], centre z%d [%.4f,%.4f]\n", h.min_zoom, h.max_zoom, h.min_lon,
              h.min_lat, h.max_lon, h.max_lat, h.center_zoom, h.center_lon, h.center_lat);
  // Ordered maps, so both lists print from the lowest zoom to the highest.
  std::map<int, size_t> per_zoom;
  std::map<int, pmtiles::Entry> largest;  // by zoom: the entry of the largest tile (stored, compressed)
  // One directory entry can stand for several consecutive tile ids that share the same bytes. An
  // entry with id 100 and run length 3 counts as tiles 100, 101 and 102.
  for (const auto& e : r->all_entries())
    for (uint32_t i = 0; i < e.run_length; ++i) {
      // The zoom is worked out for each id, not once per entry, because ids run on from one zoom
      // to the next: ids 1 to 4 are zoom 1 and id 5 opens zoom 2.
      int z = pmtiles::tile_zxy(e.tile_id + i).z;
      ++per_zoom[z];
      // The first tile seen wins a tie. The copy is cut down to a run of one at this very id, so
      // that the loop below can turn it back into z/x/y.
      if (e.length > largest[z].length) largest[z] = pmtiles::Entry{e.tile_id + i, e.offset, e.length, 1};
    }
  std::printf("tiles per zoom:");
  for (auto [z, n] : per_zoom) std::printf(" z%d=%zu", z, n);
  std::printf("\nlargest tile per zoom (bytes stored, and unpacked):");
  for (const auto& [z, e] : largest) {
    auto t = pmtiles::tile_zxy(e.tile_id);
    auto bytes = r->tile(t.z, t.x, t.y);
    // A tile that cannot be read becomes an empty string, and one that cannot be unpacked prints 0
    // as its unpacked size; neither stops the report.
    auto plain = gunzip(bytes ? *bytes : std::string{});
    std::printf(" z%d %u/%u=%u,%zu", z, t.x, t.y, e.length, plain.ok() ? plain->size() : 0);
  }
  std::printf("\nmetadata: %s\n", r->metadata().c_str());
  return 0;
}

// Each row holds the name, summary, usage text, option names and function of a command. An option
// read in a cmd_ function has to be named in its row's list and usage text as well; nothing ties
// the three together but this table.
const std::vector<args::Command> kCommands = {
    {"prepare", "gather the inputs into one .osm.pbf for the tile generator",
     "--out merged.osm.pbf --osm FILE[@DATE]... [--land F] [--water-areas F]\n"
     "       [--river-lines F]... [--rail-lines F]... [--lakes F[@DATE]]... [--river-area F[@DATE]]...\n"
     "       [--tile-roads|--tile-rail|--tile-buildings|--tile-landuse|--tile-waterways|--tile-places|\n"
     "        --tile-water F[@DATE]]... [--wards F] [--clip W,S,E,N]",
     {"osm", "land", "water-areas", "river-lines", "rail-lines", "lakes", "river-area", "tile-roads", "tile-rail",
      "tile-buildings", "tile-landuse", "tile-waterways", "tile-places", "tile-water", "wards", "clip", "out"},
     cmd_prepare},
    {"pack", "MBTiles -> PMTiles archive with zoom bands and metadata",
     "--mbtiles IN --out OUT.pmtiles [--bounds W,S,E,N] [--center W,S,E,N] [--center-zoom Z]\n"
     "       [--build-json JSON] [--attribution TEXT] [--description TEXT]",
     {"mbtiles", "out", "bounds", "center", "center-zoom", "build-json", "attribution", "description"}, cmd_pack},
    {"info", "print an archive's header, tile counts and metadata", "FILE.pmtiles", {}, cmd_info},
};

}  // namespace

int main(int argc, char** argv) { return args::runCommand("ordavia-basemap", kCommands, argc, argv); }
