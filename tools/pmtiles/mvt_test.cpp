/*
 * Checks that vector tiles with equal content end up as equal bytes, from a single tile up to a
 * packed archive. Protobuf written by hand goes through canonical_tile and is compared with one
 * reference, while tiles built as structs go straight to canonicalize or through encode_tile and
 * decode_tile. The roads and POI layers serve both as the content to compare and as the good input
 * that the malformed cases cut. The last test writes MBTiles files with SQLite, packs them and
 * compares whole archives, so it needs a writable temporary directory.
 */
#include "pmtiles/mvt.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <protozero/pbf_writer.hpp>
#include <sqlite3.h>

#include "basemap/pack.hpp"
#include "basics/gzip.hpp"
#include "common/bytes.hpp"

using namespace ordavia;

namespace {

// Tiles written field by field, so a test can choose the table order, repeat a value,
// leave a key unused or break the format on purpose.
struct RawFeature {
  // Flat pairs of key index and value index into the layer's tables: {0, 3} means keys[0] with
  // values[3]. Nothing checks them here, so a test can point past a table.
  std::vector<uint32_t> tags;
  uint32_t type = 1;
  std::vector<uint32_t> geometry = {9, 50, 34};  // MoveTo(25, 17)
  // Left out of the message when unset, which is not the same as an id of 0.
  std::optional<uint64_t> id;
};
// The tests fill this by position, so the field order matters; extent is last so that it can be
// left out.
struct RawLayer {
  std::string name;
  std::vector<std::string> keys;
  std::vector<std::string> values;  // encoded Value messages
  std::vector<RawFeature> features;
  uint32_t extent = 4096;
};

std::string str(const std::string& s) { return mvt::encode_value(mvt::Value::string(s)); }
std::string num(uint64_t n) { return mvt::encode_value(mvt::Value::uint(n)); }

// Each layer is built in its own buffer and then added to the tile as field 3. Features are
// written before the key and value tables, so a reader can resolve tags only once it has gone
// through the layer.
std::string raw_tile(const std::vector<RawLayer>& layers) {
  std::string out;
  protozero::pbf_writer t(out);
  for (const auto& l : layers) {
    std::string body;
    protozero::pbf_writer w(body);
    w.add_uint32(15, 2);  // version first, as some generators write it
    w.add_string(1, l.name);
    for (const auto& f : l.features) {
      // The sub-writer fills in the feature's length when it is destroyed at the end of the
      // iteration, so w must not be written to until then.
      protozero::pbf_writer fw(w, 2);
      if (f.id) fw.add_uint64(1, *f.id);
      if (!f.tags.empty()) fw.add_packed_uint32(2, f.tags.begin(), f.tags.end());
      fw.add_enum(3, static_cast<int32_t>(f.type));
      fw.add_packed_uint32(4, f.geometry.begin(), f.geometry.end());
    }
    for (const auto& k : l.keys) w.add_string(3, k);
    for (const auto& v : l.values) w.add_message(4, v);
    w.add_uint32(5, l.extent);
    t.add_message(3, body);
  }
  return out;
}

// Uses EXPECT because ASSERT only works in functions that return void. A failure comes back as an
// empty string, and two failures would compare equal, so the reference has to be checked for being
// non-empty.
std::string canonical(const std::string& tile) {
  auto c = mvt::canonical_tile(tile);
  EXPECT_TRUE(c) << c.error();
  return c ? *c : std::string();
}

// Two roads and a POI layer, in the order a generator might write them.
const std::vector<uint32_t> kLine = {9, 0, 0, 10, 20, 20};
// MoveTo(2, 2), then LineTo by (1, 1). A command integer is count * 8 + command, so 9 is one
// MoveTo and 10 one LineTo; parameters are zigzag deltas, so 4 stands for 2 and 2 for 1.
const std::vector<uint32_t> kLine2 = {9, 4, 4, 10, 2, 2};
// The first road resolves to kind=major_road, name=Phố Huế, min_zoom=7; the second to
// kind=minor_road, min_zoom=12 and no name.
RawLayer roads_layer() {
  return {"roads", {"kind", "name", "min_zoom"}, {str("major_road"), str("Phố Huế"), num(7), str("minor_road"), num(12)},
          {{{0, 0, 1, 1, 2, 2}, 2, kLine}, {{0, 3, 2, 4}, 2, kLine2}}};
}
// The cafe has min_zoom 16 and the bus stop 15, so the canonical order is the reverse of the order
// written here.
RawLayer pois_layer() {
  return {"pois", {"kind", "min_zoom"}, {str("cafe"), num(16), num(15), str("bus_stop")},
          {{{0, 0, 1, 1}, 1, {9, 50, 34}}, {{0, 3, 1, 2}, 1, {9, 80, 10}}}};
}

}  // namespace

TEST(VectorTile, ContentWrittenInAnyOrderGivesTheSameBytes) {
  const std::string reference = canonical(raw_tile({roads_layer(), pois_layer()}));
  ASSERT_FALSE(reference.empty());

  struct Case {
    const char* what;
    std::vector<RawLayer> layers;
  };
  RawLayer swapped = roads_layer();
  std::swap(swapped.features[0], swapped.features[1]);
  // The same key table in another order, tag indices following it.
  RawLayer keys_reordered = {"roads", {"min_zoom", "kind", "name"},
                             {str("major_road"), str("Phố Huế"), num(7), str("minor_road"), num(12)},
                             {{{1, 0, 2, 1, 0, 2}, 2, kLine}, {{1, 3, 0, 4}, 2, kLine2}}};
  // Values in another order, one of them listed twice, one key and one value unused.
  RawLayer tables_padded = {"roads", {"unused", "name", "kind", "min_zoom"},
                            {num(12), str("minor_road"), str("x"), num(7), str("Phố Huế"), str("major_road"), num(12)},
                            {{{3, 6, 2, 1}, 2, kLine2}, {{1, 4, 3, 3, 2, 5}, 2, kLine}}};
  // The variants hold the reference's content and differ only in order or tables. In the split
  // case both halves carry the full tables, so merging has to drop the repeats and the unused
  // entries.
  Case cases[] = {
      {"layers swapped", {pois_layer(), roads_layer()}},
      {"features swapped", {swapped, pois_layer()}},
      {"key table reordered", {keys_reordered, pois_layer()}},
      {"tags of a feature reordered", {[] {
                                         RawLayer l = roads_layer();
                                         // The index pairs are reversed as pairs; swapping single
                                         // numbers would change which key goes with which value.
                                         l.features[0].tags = {2, 2, 1, 1, 0, 0};
                                         return l;
                                       }(),
                                       pois_layer()}},
      {"value table reordered, padded and repeated", {tables_padded, pois_layer()}},
      {"one layer split in two", {RawLayer{"roads", roads_layer().keys, roads_layer().values, {roads_layer().features[1]}},
                                  pois_layer(),
                                  RawLayer{"roads", roads_layer().keys, roads_layer().values, {roads_layer().features[0]}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical(raw_tile(c.layers)), reference) << c.what;

  // Canonical bytes are a fixed point, and different content stays different.
  EXPECT_EQ(canonical(reference), reference);
  RawLayer moved = roads_layer();
  // The last delta goes from 1 to 2, so the line ends at (3, 4) instead of (3, 3).
  moved.features[1].geometry = {9, 4, 4, 10, 2, 4};
  EXPECT_NE(canonical(raw_tile({moved, pois_layer()})), reference);
}

TEST(VectorTile, CanonicalOrderKeepsDrawAndLabelPriority) {
  // Roads carry sort_key = 400 - min_zoom: the renderer draws lower keys first, so the
  // major road comes last. POIs have no sort key: the lower min_zoom is placed first.
  using mvt::Value;
  mvt::Tile tile;
  auto road = [](const char* kind, uint64_t key) {
    mvt::Feature f;
    f.type = mvt::GeomType::LineString;
    f.geometry = kLine;
    f.tags = {{"kind", Value::string(kind)}, {"sort_key", Value::uint(key)}};
    return f;
  };
  // With no min_zoom the tag is missing altogether, which exercises the rule that such a feature
  // ranks as 0.
  auto poi = [](const char* name, std::optional<uint64_t> min_zoom) {
    mvt::Feature f;
    f.type = mvt::GeomType::Point;
    f.geometry = {9, 2, 2};
    f.tags = {{"name", Value::string(name)}};
    if (min_zoom) f.tags.emplace_back("min_zoom", Value::uint(*min_zoom));
    return f;
  };
  // The keys are 400 - 7, 400 - 12 and 400 - 14, given in descending order so that the sort has to
  // reverse them.
  tile.layers.push_back({"roads", 2, 4096, {road("major_road", 393), road("minor_road", 388), road("path", 386)}});
  tile.layers.push_back({"pois", 2, 4096, {poi("Quán cà phê", 16), poi("Ga Hà Nội", 13), poi("Trạm", std::nullopt)}});
  ASSERT_TRUE(mvt::canonicalize(tile));
  auto names = [](const mvt::TileLayer& l, const char* key) {
    std::vector<std::string> out;
    for (const auto& f : l.features)
      for (const auto& [k, v] : f.tags)
        if (k == key) out.push_back(v.s);
    return out;
  };
  // Layers are sorted by name, so pois moves to index 0; the checks below rely on these positions.
  ASSERT_EQ(tile.layers[0].name, "pois");
  EXPECT_EQ(names(tile.layers[0], "name"), (std::vector<std::string>{"Trạm", "Ga Hà Nội", "Quán cà phê"}));
  EXPECT_EQ(names(tile.layers[1], "kind"), (std::vector<std::string>{"path", "minor_road", "major_road"}));
}

TEST(VectorTile, DecodeOfEncodeGivesTheTileBack) {
  using mvt::Value;
  // Value has no factory for Float or Int, so these two are filled in by hand. Int shares the
  // field i with Sint, and only the type tells them apart.
  Value f32;
  f32.type = Value::Type::Float;
  f32.f = 1.5f;
  Value i64;
  i64.type = Value::Type::Int;
  i64.i = -3;
  mvt::Tile tile;
  mvt::Feature polygon;
  polygon.id = 42;
  polygon.type = mvt::GeomType::Polygon;
  // A square of side 10: the deltas are (10, 0), (0, 10) and (-10, 0), since zigzag 20 is 10 and
  // 19 is -10. 26 is 3 * 8 + 2, three LineTo.
  polygon.geometry = {9, 0, 0, 26, 20, 0, 0, 20, 19, 0, 15};  // MoveTo, LineTo x3, ClosePath
  polygon.tags = {{"kind", Value::string("water")}, {"name", Value::string("Hồ Hoàn Kiếm")}, {"area", Value::real(1.25e5)},
                  {"f", f32}, {"i", i64}, {"s", Value::sint(-70000)}, {"u", Value::uint(1ull << 40)},
                  {"is_lake", Value::boolean(true)}};
  mvt::Feature point;
  point.type = mvt::GeomType::Point;
  // The second point is relative to the first, so the points are (1, 1) and (6, 6).
  point.geometry = {17, 2, 2, 10, 10};  // MoveTo with two points
  point.tags = {{"kind", Value::string("water")}};
  tile.layers.push_back({"water", 2, 4096, {polygon, point}});
  tile.layers.push_back({"empty", 2, 512, {}});
  tile.layers.push_back({"v1", 1, 4096, {mvt::Feature{}}});  // no geometry, no tags, no id

  // No canonicalize here: the layers are not in name order, and encode_tile must keep them as
  // given for the comparison to hold.
  auto back = mvt::decode_tile(mvt::encode_tile(tile));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, tile);
  // The summary reader sees the same tables.
  auto summary = mvt::decode(mvt::encode_tile(tile));
  ASSERT_TRUE(summary);
  ASSERT_EQ(summary->size(), 3u);
  EXPECT_EQ((*summary)[0].features, 2u);
  EXPECT_EQ((*summary)[0].keys.size(), 8u);  // shared keys listed once
  EXPECT_EQ((*summary)[0].string_values, (std::vector<std::string>{"water", "Hồ Hoàn Kiếm"}));
  EXPECT_EQ((*summary)[1].extent, 512u);
}

TEST(VectorTile, MalformedTilesAreErrors) {
  // The layer has one key and, by default, one value, so index 1 is already outside either table.
  auto with_feature = [](RawFeature f, std::vector<std::string> values = {str("x")}) {
    return raw_tile({RawLayer{"l", {"k"}, std::move(values), {std::move(f)}}});
  };
  // Joining two encoded messages gives one valid message holding the fields of both, so the
  // protobuf is sound but the value has two fields.
  std::string two_fields = str("a") + num(1);
  std::string unnamed;
  {
    // The enclosing block ends the writers' lifetime, which completes the layer's length before
    // unnamed is used.
    protozero::pbf_writer t(unnamed);
    protozero::pbf_writer l(t, 3);
    l.add_uint32(5, 4096);
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string good = raw_tile({roads_layer(), pois_layer()});
  // Geometry 17 promises two points but one follows, 1 is a MoveTo with count 0, and 12 is command
  // 4 with count 1.
  Case cases[] = {
      {"cut short", good.substr(0, good.size() - 3)},
      {"not a protobuf", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11)},
      {"layer field is a number", std::string("\x18\x05", 2)},
      {"key index past the table", with_feature({{1, 0}})},
      {"value index past the table", with_feature({{0, 1}})},
      {"odd tag list", with_feature({{0}})},
      {"geometry runs past its end", with_feature({{0, 0}, 1, {17, 2, 2}})},
      {"MoveTo with no points", with_feature({{0, 0}, 1, {1}})},
      {"unknown geometry command", with_feature({{0, 0}, 1, {12}})},
      {"unknown geometry type", with_feature({{0, 0}, 9})},
      {"value with two fields", with_feature({{0, 0}}, {two_fields})},
      {"value with no field", with_feature({{0, 0}}, {std::string()})},
      {"layer without a name", unnamed},
  };
  for (const auto& c : cases) {
    auto t = mvt::decode_tile(c.bytes);
    EXPECT_FALSE(t) << c.what;
    // The error text exists only on failure, so it is read only when decoding did fail.
    if (!t) EXPECT_NE(t.error().find("malformed"), std::string::npos) << c.what;
    EXPECT_FALSE(mvt::canonical_tile(c.bytes)) << c.what;
  }
  // Every cut of a good tile either decodes or is an error, never a crash.
  for (size_t n = 0; n < good.size(); ++n) (void)mvt::canonical_tile(good.substr(0, n));
  // Layers of one name must agree on their extent to be merged.
  RawLayer other = pois_layer();
  other.extent = 512;
  EXPECT_FALSE(mvt::canonical_tile(raw_tile({pois_layer(), other})));
}

namespace {
// An MBTiles file as the tile generator writes it, tiles in the given row order.
void write_mbtiles(const std::string& path, const std::vector<std::tuple<int, uint32_t, uint32_t, std::string>>& tiles) {
  // A file left by an earlier run would make CREATE TABLE fail.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE metadata (name text, value text);"
                         "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
                         "INSERT INTO metadata VALUES ('json', '{\"vector_layers\":[{\"id\":\"roads\"}]}');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?, ?, ?, ?)", -1, &st, nullptr), SQLITE_OK);
  for (const auto& [z, x, y, data] : tiles) {
    std::string blob = gzip(data).value();
    sqlite3_bind_int(st, 1, z);
    sqlite3_bind_int(st, 2, static_cast<int>(x));
    // MBTiles counts rows from the south while y counts from the north: at zoom 14 the row is
    // 16383 - y.
    sqlite3_bind_int(st, 3, static_cast<int>((1u << z) - 1 - y));
    // SQLITE_TRANSIENT makes SQLite take its own copy, since blob lives only for this iteration
    // while the binding survives the reset.
    sqlite3_bind_blob(st, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}
}  // namespace

TEST(PackRepeatable, SameTilesInAnotherOrderGiveTheSameArchive) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("ordavia-pack-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto centre = basemap::tile_range(geo::BBox{105.85, 21.03, 105.85, 21.03}, 14);
  const uint32_t x = centre.x0, y = centre.y0;
  RawLayer swapped = roads_layer();
  std::swap(swapped.features[0], swapped.features[1]);
  const std::string a = raw_tile({roads_layer(), pois_layer()});
  const std::string b = raw_tile({pois_layer(), swapped});
  const std::string other = raw_tile({pois_layer()});

  // Both files hold the same three addresses, inserted in opposite order. Tile x, y also differs
  // in its bytes between the two, and the other body is used twice, at zooms 14 and 13.
  write_mbtiles((dir / "a.mbtiles").string(), {{14, x, y, a}, {14, x + 1, y, other}, {13, x / 2, y / 2, other}});
  write_mbtiles((dir / "b.mbtiles").string(), {{13, x / 2, y / 2, other}, {14, x + 1, y, other}, {14, x, y, b}});
  std::string archives[2];
  for (int i = 0; i < 2; ++i) {
    basemap::PackOptions o;
    o.mbtiles = (dir / (i ? "b.mbtiles" : "a.mbtiles")).string();
    // Both rounds write to the same path, so the output name cannot cause a difference; the
    // archive is read back before the next round replaces it.
    o.out = (dir / "out.pmtiles").string();
    basemap::PackStats stats;
    ASSERT_EQ(basemap::pack(o, stats), "");
    EXPECT_EQ(stats.kept, 3u);
    archives[i] = bytes::read_file(o.out).value_or("");
  }
  // A failed read gives an empty string, and two of those would pass the comparison below.
  ASSERT_FALSE(archives[0].empty());
  EXPECT_EQ(archives[0], archives[1]);

  // A broken tile stops the pack with its address rather than shipping it.
  write_mbtiles((dir / "bad.mbtiles").string(), {{14, x, y, a.substr(0, a.size() / 2)}});
  basemap::PackOptions o;
  o.mbtiles = (dir / "bad.mbtiles").string();
  o.out = (dir / "bad.pmtiles").string();
  basemap::PackStats stats;
  std::string err = basemap::pack(o, stats);
  // The address is expected with the y counted from the north, not with the flipped row stored in
  // the database.
  EXPECT_NE(err.find("tile 14/" + std::to_string(x) + "/" + std::to_string(y)), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(o.out));
  std::filesystem::remove_all(dir);
}
