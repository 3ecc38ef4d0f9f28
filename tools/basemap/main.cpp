// ordavia-basemap: builds the offline basemap archive.
//   prepare  gather the inputs into one .osm.pbf for the tile generator
//   pack     MBTiles from the tile generator -> PMTiles archive (zoom bands, metadata)
//   info     print an archive's header, bands and tile counts
#include <cstdio>
#include <iostream>
#include <map>

#include "basemap/pack.hpp"
#include "basemap/prepare.hpp"
#include "common/command.hpp"
#include "common/bytes.hpp"
#include "pmtiles/mvt.hpp"
#include "pmtiles/pmtiles.hpp"

using namespace ordavia;

namespace {

// Reads west,south,east,north in that order. If fewer than four numbers can be read, the
// half-filled box is dropped and a default one returned, so "105,20" never comes back as a box
// with only two edges set. Text after the fourth number is ignored.
geo::BBox parse_bbox(const std::string& s) {
  geo::BBox b;
  if (std::sscanf(s.c_str(), "%lf,%lf,%lf,%lf", &b.west, &b.south, &b.east, &b.north) != 4) return geo::BBox{};
  return b;
}

// Fills PrepareInputs from the options, runs basemap::prepare and prints its counts. Returns
// kUsage when the output path or the clip box is empty, 1 when prepare hands back an error text,
// and 0 otherwise. Repeatable options are read with all, single ones with get.
int cmd_prepare(const args::Options& o) {
  basemap::PrepareInputs in;
  in.osm = o.all("osm");
  in.land = o.get("land");
  in.water_areas = o.get("water-areas");
  in.river_lines = o.all("river-lines");
  in.rail_lines = o.all("rail-lines");
  in.lakes = o.all("lakes");
  in.wards = o.get("wards");
  in.clip = parse_bbox(o.get("clip", "105.18,20.46,106.12,21.49"));
  in.cut_river_surface = o.has("cut-river-surface");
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
  // With the cut on, the river sentence reads "cut by ... in its box"; without it, "left whole
  // (... in its box not cut)", so the two conditional texts have to change together. Areas are
  // divided by 10,000 to give hectares and lose their fraction: 25,999 square metres prints as 2
  // ha.
  std::cout << "prepare: " << stats.nodes << " nodes, " << stats.ways << " ways, " << stats.relations
            << " relations from OSM inputs, " << stats.synthetic << " synthetic objects -> " << out << "\n"
            << "prepare: river surface " << (in.cut_river_surface ? "cut by " : "left whole (")
            << stats.river.streets << " streets and " << stats.river.water_areas << " water areas in its box"
            << (in.cut_river_surface ? "" : " not cut)") << "\n"
            << "prepare: river surface pieces " << stats.river.pieces << ", left out as land: "
            << stats.river.small_dropped << " small, " << stats.river.narrow_dropped << " narrow; "
            << stats.river_lines_cut << " river lines gave way to it; narrow fingers trimmed: "
            << static_cast<long>(stats.river.wide_m2 / 1e4) << " ha -> " << static_cast<long>(stats.river.kept_m2 / 1e4)
            << " ha\n"
            << "prepare: road ways joined: " << stats.road_pieces << " pieces -> " << stats.roads_joined << " lines\n";
  return 0;
}

// The zoom bands are not set here: PackOptions starts with default_bands, and those alone choose
// the tiles by place. --bounds only fills the box in the archive header, so narrowing it drops no
// tiles.
int cmd_pack(const args::Options& o) {
  basemap::PackOptions p;
  p.mbtiles = o.get("mbtiles");
  p.out = o.get("out");
  p.bounds = o.has("bounds") ? parse_bbox(o.get("bounds")) : geo::kHanoi;
  // The centre is given in box form, so it needs all four numbers although only west and south are
  // used: "105.8,21.0,105.9,21.1" gives the point 105.8, 21.0.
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
  // pack sizes per_zoom for zooms 0 to 15, so a zoom without tiles is still printed, as 0.
  for (size_t z = 0; z < stats.per_zoom.size(); ++z) std::cout << " z" << z << "=" << stats.per_zoom[z];
  std::cout << "\n";
  return 0;
}

// Looks at the first positional argument only. Returns kUsage when there is none, and 1 when the
// file cannot be read or the reader rejects it.
int cmd_info(const args::Options& o) {
  if (o.positionals().empty()) {
    return args::kUsage;
  }
  auto data = bytes::read_file(o.positionals()[0]);
  if (!data) {
    std::cerr << "info: cannot read " << o.positionals()[0] << "\n";
    return 1;
  }
  // Taken now because the bytes are moved into the reader below.
  size_t size = data->size();
  std::string err;
  auto r = pmtiles::Reader::open(std::move(*data), &err);
  if (!r) {
    std::cerr << "info: " << err << "\n";
    return 1;
  }
  const auto& h = r->header();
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
  std::map<int, size_t> per_zoom;
  // One entry stands for run_length consecutive tile ids, so the run is unrolled to count tiles,
  // not entries. The zoom is worked out anew for each id because a run can pass from one zoom to
  // the next: id 4 is the last tile of zoom 1 and id 5 the first of zoom 2. The map keeps zooms in
  // ascending order and holds only those that have tiles.
  for (const auto& e : r->all_entries())
    for (uint32_t i = 0; i < e.run_length; ++i) ++per_zoom[pmtiles::tile_zxy(e.tile_id + i).z];
  std::printf("tiles per zoom:");
  for (auto [z, n] : per_zoom) std::printf(" z%d=%zu", z, n);
  std::printf("\nmetadata: %s\n", r->metadata().c_str());
  return 0;
}

// Each row gives a command's name, summary, usage text, option names and handler. The option names
// repeat the strings the handler looks up, so a new option has to be added in the handler, the
// list and the usage text. info takes a file name and no options, hence its empty list.
const std::vector<args::Command> kCommands = {
    {"prepare", "gather the inputs into one .osm.pbf for the tile generator",
     "--out merged.osm.pbf --osm FILE... [--land F] [--water-areas F]\n"
     "       [--river-lines F]... [--rail-lines F]... [--lakes F]... [--wards F] [--clip W,S,E,N]\n"
     "       [--cut-river-surface]",
     {"osm", "land", "water-areas", "river-lines", "rail-lines", "lakes", "wards", "clip", "out", "cut-river-surface"},
     cmd_prepare},
    {"pack", "MBTiles -> PMTiles archive with zoom bands and metadata",
     "--mbtiles IN --out OUT.pmtiles [--bounds W,S,E,N] [--center W,S,E,N] [--center-zoom Z]\n"
     "       [--build-json JSON] [--attribution TEXT] [--description TEXT]",
     {"mbtiles", "out", "bounds", "center", "center-zoom", "build-json", "attribution", "description"}, cmd_pack},
    {"info", "print an archive's header, tile counts and metadata", "FILE.pmtiles", {}, cmd_info},
};

}  // namespace

int main(int argc, char** argv) { return args::runCommand("ordavia-basemap", kCommands, argc, argv); }
