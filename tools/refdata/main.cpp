// ordavia-refdata: writes the reference layers (GeoJSON) into a directory.
//   ordavia-refdata --out-dir DIR --wards W.geojson [--tile-waterways T.geojson]...
//                   [--river-lines R.geojson]... [--rail-lines T.geojson]... [--tile-rail T.geojson]...
//                   [--old-units U.geojson] [--osm INPUT]...
#include <filesystem>
#include <iostream>

#include "common/args.hpp"
#include "common/bytes.hpp"
#include "refdata/refdata.hpp"

using namespace ordavia;

// Exits with 2 when a required option is missing, 1 when a load, a layer or a write fails, and 0
// otherwise. Every layer is built in memory before the output directory is created, so a failing
// builder leaves nothing on disk; a failing write leaves the files written before it.
int main(int argc, char** argv) {
  args::Options o(argc, argv, 1);
  std::string out_dir = o.get("out-dir");
  if (out_dir.empty() || o.get("wards").empty()) {
    std::cerr << "usage: ordavia-refdata --out-dir DIR --wards W.geojson [--tile-waterways T.geojson]...\n"
                 "                       [--river-lines R.geojson]... [--rail-lines T.geojson]... [--tile-rail T.geojson]...\n"
                 "                       [--old-units U.geojson] [--osm INPUT]...\n";
    return 2;
  }
  osm::Store store;
  for (const auto& p : o.all("osm")) {
    std::string err = store.load(osm::parse_input(p));
    if (!err.empty()) {
      std::cerr << "refdata: " << err << "\n";
      return 1;
    }
  }
  const geo::BBox city = geo::kHanoi;
  // All builders share this string and each step runs only while it is empty, so the first message
  // is the one printed. A failed builder still pushes its Layer, but the check below returns
  // before the write loop reaches it.
  std::string error;
  std::vector<refdata::Layer> layers;
  layers.push_back(refdata::wards(o.get("wards"), error));
  if (error.empty()) layers.push_back(refdata::metro(store, o.all("rail-lines"), o.all("tile-rail"), error));
  if (error.empty()) layers.push_back(refdata::ring_roads(store));
  if (error.empty()) layers.push_back(refdata::red_river(o.all("tile-waterways"), o.all("river-lines"), city, error));
  if (error.empty()) layers.push_back(refdata::landmarks(store, city));
  // Without --old-units the layer is left out altogether, so no empty file is written for it.
  if (error.empty() && !o.get("old-units").empty()) layers.push_back(refdata::old_units(o.get("old-units"), error));
  if (!error.empty()) {
    std::cerr << "refdata: " << error << "\n";
    return 1;
  }
  std::filesystem::create_directories(out_dir);
  for (const auto& l : layers) {
    std::string path = out_dir + "/" + l.file;
    if (!bytes::write_file(path, l.geojson)) {
      std::cerr << "refdata: cannot write " << path << "\n";
      return 1;
    }
    std::cout << "refdata: " << l.file << " " << l.features << " features, " << l.geojson.size() << " bytes\n";
  }
  return 0;
}
