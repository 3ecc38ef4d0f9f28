/*
 * Lists the files of each offline pack and writes the JSON manifest that describes them.
 * manifest_json takes the definitions, such as those from default_packs, reads and hashes each
 * file in list order, and passes the path and digest pairs to pack_version. The files must already
 * be built under the public directory, since one that cannot be read ends the whole run.
 */
#include "packs/manifest.hpp"

#include "common/bytes.hpp"
#include "basics/json.hpp"

namespace ordavia::packs {

std::vector<PackDef> default_packs() {
  // The fields are set by position: id, title, description, license, files. The first four are all
  // strings, so swapping two of them would still compile.
  PackDef basemap{
      "basemap",
      "Bản đồ nền Hà Nội",
      "Toàn thành phố chi tiết tới tên phố, mọi phường/xã; kèm font chữ tiếng Việt.",
      // Built by Ordavia's own tools, partly from OpenStreetMap vector tiles of the
      // OpenMapTiles schema; the glyphs and sprite sheets come from the Protomaps
      // basemap assets.
      "ODbL · © OpenStreetMap, © OpenMapTiles; Natural Earth; GSHHG (LGPL-3.0); font, biểu tượng: Protomaps (OFL, MIT)",
      {}};
  // Three font stacks times five ranges give 15 paths, such as "fonts/Noto Sans Italic/0-255.pbf";
  // the spaces stay in the path as they are.
  for (const char* stack : {"Noto Sans Italic", "Noto Sans Medium", "Noto Sans Regular"})
    for (const char* range : {"0-255", "256-511", "768-1023", "7680-7935", "8192-8447"})
      basemap.files.push_back(std::string("fonts/") + stack + "/" + range + ".pbf");
  basemap.files.push_back("packs/hanoi-basemap.pmtiles");
  for (const char* flavour : {"dark", "light"})
    for (const char* suffix : {".json", ".png", "@2x.json", "@2x.png"})
      basemap.files.push_back(std::string("sprites/") + flavour + suffix);

  PackDef gazetteer{"gazetteer",
                    "Gói tìm kiếm địa chỉ",
                    "Phường/xã, đường phố, ngõ ngách, số nhà và địa điểm — tìm không dấu, chạy ngoại tuyến (SQLite FTS5).",
                    "ODbL · © OpenStreetMap, © OpenMapTiles; GeoNames (CC BY 4.0); ranh giới phường/xã: bản đồ sắp xếp ĐVHC 2025",
                    {"data/gazetteer-hanoi.dbz"}};
  PackDef reference{"reference",
                    "Lớp hiện trạng tham khảo",
                    "Ranh giới 126 phường/xã, metro, vành đai, sông Hồng, di tích – điểm tham quan, một phần phường/xã trước 01/7/2025.",
                    "ODbL · © OpenStreetMap; sông Hồng: Natural Earth; ranh giới phường/xã: bản đồ sắp xếp ĐVHC 2025",
                    {"data/ref/landmarks.geojson", "data/ref/metro.geojson", "data/ref/old-units.geojson",
                     "data/ref/red-river.geojson", "data/ref/ring-roads.geojson", "data/ref/wards.geojson"}};
  return {basemap, gazetteer, reference};
}

// The NUL and newline mark where a path and a digest end, so different lists cannot run together
// into the same text. Order counts too: the same files listed in another order give another
// version.
std::string pack_version(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string text;
  for (const auto& [path, sha] : files) text += path + '\0' + sha + '\n';
  return bytes::sha256_hex(text).substr(0, 8);
}

std::string manifest_json(const std::string& public_dir, const std::vector<PackDef>& packs,
                          const std::string& generated_at, const std::string& built_at, std::string& error) {
  std::string out = "{\n  \"generatedAt\": ";
  json::appendString(out, generated_at);
  out += ",\n  \"packs\": [";
  for (size_t p = 0; p < packs.size(); ++p) {
    const PackDef& def = packs[p];
    // The digests are collected first because the version is written before the file list but
    // depends on every file in it. The file entries therefore wait in their own string.
    std::vector<std::pair<std::string, std::string>> digests;
    std::string files;
    for (size_t i = 0; i < def.files.size(); ++i) {
      auto data = bytes::read_file(public_dir + "/" + def.files[i]);
      // On failure the partial text is dropped and an empty string returned. Nothing here clears
      // `error` on success, so a message left from an earlier call would remain.
      if (!data) {
        error = "missing pack file " + public_dir + "/" + def.files[i];
        return {};
      }
      std::string sha = bytes::sha256_hex(*data);
      digests.emplace_back(def.files[i], sha);
      // The comma goes before each entry except the first, which leaves none trailing after the
      // last, as JSON requires.
      files += i ? ",\n        " : "\n        ";
      files += "{\"path\": ";
      json::appendString(files, def.files[i]);
      files += ", \"bytes\": " + std::to_string(data->size()) + ", \"sha256\": \"" + sha + "\"}";
    }
    out += p ? ",\n    {" : "\n    {";
    out += "\n      \"id\": ";
    json::appendString(out, def.id);
    out += ",\n      \"title\": ";
    json::appendString(out, def.title);
    out += ",\n      \"description\": ";
    json::appendString(out, def.description);
    // The version follows from paths and contents alone, so a rebuild that yields identical files
    // keeps it even when the two dates change.
    out += ",\n      \"version\": \"" + pack_version(digests) + "\"";
    out += ",\n      \"builtAt\": ";
    json::appendString(out, built_at);
    out += ",\n      \"license\": ";
    json::appendString(out, def.license);
    out += ",\n      \"files\": [" + files + "\n      ]\n    }";
  }
  out += "\n  ]\n}\n";
  return out;
}

}  // namespace ordavia::packs
