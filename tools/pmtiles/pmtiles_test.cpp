#include "pmtiles/pmtiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "basemap/pack.hpp"
#include "common/bytes.hpp"
#include "basics/json.hpp"
#include "pmtiles/mvt.hpp"
#include "basics/gzip.hpp"

using namespace ordavia;

TEST(TileId, KnownValuesAndInverse) {
  // Zoom 0 is id 0; zoom 1 starts at 1 and walks the Hilbert curve.
  EXPECT_EQ(pmtiles::tile_id(0, 0, 0), 0u);
  EXPECT_EQ(pmtiles::tile_id(1, 0, 0), 1u);
  EXPECT_EQ(pmtiles::tile_id(1, 0, 1), 2u);
  EXPECT_EQ(pmtiles::tile_id(1, 1, 1), 3u);
  EXPECT_EQ(pmtiles::tile_id(1, 1, 0), 4u);
  // Zooms 0 and 1 use 1 + 4 = 5 ids (0 to 4), so zoom 2 starts at 5.
  EXPECT_EQ(pmtiles::tile_id(2, 0, 0), 5u);
  EXPECT_EQ(pmtiles::tile_id(3, 7, 0), 84u);  // last tile of zoom 3 (5 + 16 + 64 - 1)
  std::set<uint64_t> ids;
  for (uint8_t z = 0; z <= 6; ++z)
    for (uint32_t x = 0; x < (1u << z); ++x)
      for (uint32_t y = 0; y < (1u << z); ++y) {
        uint64_t id = pmtiles::tile_id(z, x, y);
        auto back = pmtiles::tile_zxy(id);
        ASSERT_EQ(back.z, z);
        ASSERT_EQ(back.x, x);
        ASSERT_EQ(back.y, y);
        ids.insert(id);
      }
  // Zooms 0 to 6 hold 1 + 4 + 16 + 64 + 256 + 1024 + 4096 = 5461 tiles, which is (2^14 - 1) / 3.
  // The set drops duplicates, so a size of 5461 proves the ids distinct, and a largest id of 5460
  // then leaves no room for a gap.
  EXPECT_EQ(ids.size(), (size_t)((1 << 14) - 1) / 3);  // dense: every id below 4^7/3 used once
  EXPECT_EQ(*ids.rbegin(), ids.size() - 1);
  // The loop stops at zoom 6; this spot check covers zoom 15, whose ids start at (4^15 - 1) / 3 =
  // 357913941.
  auto deep = pmtiles::tile_zxy(pmtiles::tile_id(15, 26000, 14000));
  EXPECT_EQ(deep.z, 15);
  EXPECT_EQ(deep.x, 26000u);
  EXPECT_EQ(deep.y, 14000u);
}

TEST(Directory, RoundTripWithContiguousAndRepeatedOffsets) {
  // Fields are tile id, offset, length, run length. Entry 6 starts where entry 5 ends (0 + 100)
  // and covers tiles 6 to 8; entry 9 goes back to offset 0; entry 1000 starts at 150 although its
  // predecessor ends at 100, so its offset cannot be inferred. A run length of 0 is how PMTiles
  // marks a pointer to a leaf directory.
  std::vector<pmtiles::Entry> entries = {
      {5, 0, 100, 1}, {6, 100, 50, 3}, {9, 0, 100, 1}, {1000, 150, 7, 1}, {1001, 300, 1, 0}};
  auto back = pmtiles::decode_directory(pmtiles::encode_directory(entries));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*back)[i].tile_id, entries[i].tile_id);
    EXPECT_EQ((*back)[i].offset, entries[i].offset);
    EXPECT_EQ((*back)[i].length, entries[i].length);
    EXPECT_EQ((*back)[i].run_length, entries[i].run_length);
  }
  // A directory begins with its entry count: five entries are announced and a single byte follows.
  EXPECT_FALSE(pmtiles::decode_directory(std::string("\x05\x01", 2)));  // truncated
}

namespace {
// Gives 1 + 4 + 64 = 69 tiles with 7 different contents. No zoom 2 tile is added, which leaves a
// hole in the middle of the id range for the missing-tile checks.
std::vector<pmtiles::Tile> sample_tiles() {
  std::vector<pmtiles::Tile> tiles;
  // Zoom 0-2 distinct, zoom 3 all "empty" except one: repeated contents stored once.
  tiles.push_back({0, 0, 0, "world"});
  for (uint32_t x = 0; x < 2; ++x)
    for (uint32_t y = 0; y < 2; ++y) tiles.push_back({1, x, y, "z1 " + std::to_string(x) + "/" + std::to_string(y)});
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t y = 0; y < 8; ++y) tiles.push_back({3, x, y, (x == 3 && y == 4) ? "special" : "sea"});
  return tiles;
}
}  // namespace

TEST(Archive, WriteReadRoundTripDeduplicatesAndAnswersMissingTiles) {
  pmtiles::WriteOptions o;
  o.min_lon = hanoi::kWest; o.min_lat = hanoi::kSouth; o.max_lon = hanoi::kEast; o.max_lat = hanoi::kNorth;
  o.center_zoom = 12; o.center_lon = 105.8342; o.center_lat = 21.0278;
  o.tile_compression = pmtiles::Compression::None;
  o.metadata_json = R"({"name":"test"})";
  auto bytes = pmtiles::write_archive(sample_tiles(), o);
  ASSERT_TRUE(bytes);
  auto r = pmtiles::Reader::open(*bytes);
  ASSERT_TRUE(r);
  const auto& h = r->header();
  // A version 3 header is always 127 bytes long, and the root directory is expected directly
  // behind it.
  EXPECT_EQ(h.root_offset, 127u);
  EXPECT_EQ(h.addressed_tiles, 69u);
  EXPECT_EQ(h.tile_contents, 7u);  // world, four z1 tiles, sea, special
  // Zoom 3 fills ids 21 to 84 and "special" lies inside that range, so it splits "sea" into two
  // runs. With full merging that makes 1 + 4 + 3 = 8 entries for 69 tiles.
  EXPECT_LT(h.tile_entries, h.addressed_tiles);  // runs of "sea" share entries
  EXPECT_TRUE(h.clustered);
  EXPECT_EQ(h.min_zoom, 0);
  EXPECT_EQ(h.max_zoom, 3);
  // The header keeps coordinates as integers of 1e-7 degree, hence the tolerance instead of
  // equality.
  EXPECT_NEAR(h.min_lon, hanoi::kWest, 1e-7);
  EXPECT_NEAR(h.center_lat, 21.0278, 1e-7);
  EXPECT_EQ(h.center_zoom, 12);
  EXPECT_EQ(r->metadata(), R"({"name":"test"})");
  EXPECT_EQ(r->leaf_count(), 0u);
  // The "?" matches no sample content, so a missing tile shows up as a failed comparison.
  for (const auto& t : sample_tiles()) EXPECT_EQ(r->tile(t.z, t.x, t.y).value_or("?"), t.data);
  EXPECT_FALSE(r->tile(2, 1, 1));  // zoom 2 has no tiles
  EXPECT_FALSE(r->tile(4, 0, 0));
  EXPECT_FALSE(r->tile(3, 8, 0));  // outside the zoom's grid
  // Clustered: tile data offsets never decrease along tile ids for first occurrences.
  uint64_t last = 0;
  // Only the first use of an offset is compared. The second "sea" run legitimately points back to
  // data stored before "special", which a plain check of neighbouring entries would reject.
  std::set<uint64_t> seen;
  for (const auto& e : r->all_entries()) {
    if (seen.insert(e.offset).second) {
      EXPECT_GE(e.offset, last);
      last = e.offset;
    }
  }
}

// Every tile has its own text (x * 64 + y runs from 0 to 4095), so nothing merges into runs and
// the directory needs 4096 entries, far beyond a 60-byte root.
TEST(Archive, LeafDirectoriesWhenTheRootWouldNotFit) {
  std::vector<pmtiles::Tile> tiles;
  for (uint32_t x = 0; x < 64; ++x)
    for (uint32_t y = 0; y < 64; ++y) tiles.push_back({6, x, y, "t" + std::to_string(x * 64 + y)});
  pmtiles::WriteOptions o;
  o.root_limit = 60;  // forces leaves
  auto bytes = pmtiles::write_archive(tiles, o);
  ASSERT_TRUE(bytes);
  auto r = pmtiles::Reader::open(*bytes);
  ASSERT_TRUE(r);
  EXPECT_GE(r->leaf_count(), 1u);
  EXPECT_GT(r->header().leaf_length, 0u);
  EXPECT_LE(r->header().root_length, 60u);
  // Steps of 7 and 5 sample 10 * 13 = 130 tiles across the grid, so lookups land in different
  // parts of the directory; tile 7/5, for example, must read "t453".
  for (uint32_t x = 0; x < 64; x += 7)
    for (uint32_t y = 0; y < 64; y += 5) EXPECT_EQ(r->tile(6, x, y).value_or("?"), "t" + std::to_string(x * 64 + y));
  // Zoom 5 begins at id 341 while the first stored id is 1365, so this lookup falls before the
  // first entry.
  EXPECT_FALSE(r->tile(5, 0, 0));
  // Same input, same bytes.
  EXPECT_EQ(*bytes, *pmtiles::write_archive(tiles, o));
}

TEST(Archive, RefusesBadInput) {
  EXPECT_FALSE(pmtiles::write_archive({}, {}));
  EXPECT_FALSE(pmtiles::write_archive({{2, 4, 0, "x"}}, {}));         // x beyond zoom 2
  EXPECT_FALSE(pmtiles::write_archive({{1, 0, 0, "a"}, {1, 0, 0, "b"}}, {}));  // duplicate
  // The byte after the magic is the version, here 2. The zeros bring the input to 208 bytes,
  // longer than a header, so its length alone is no reason to refuse it.
  EXPECT_FALSE(pmtiles::Reader::open("PMTiles\x02" + std::string(200, '\0')));
  EXPECT_FALSE(pmtiles::Reader::open("not an archive"));
  auto good = pmtiles::write_archive(sample_tiles(), {});
  ASSERT_TRUE(good);
  // 140 bytes keep the whole 127-byte header, so the refusal has to come from comparing the
  // section positions with the data's real size.
  EXPECT_FALSE(pmtiles::Reader::open(good->substr(0, 140)));  // sections cut off
}

TEST(Bands, TileRangesOfTheCityBox) {
  // The city box is one tile up to zoom 7 and 378 tiles at zoom 13.
  const geo::BBox city = geo::kHanoi;
  for (int z = 0; z <= 7; ++z) {
    auto r = basemap::tile_range(city, z);
    EXPECT_EQ(r.x0, r.x1) << z;
    EXPECT_EQ(r.y0, r.y1) << z;
  }
  auto r13 = basemap::tile_range(city, 13);
  // Both ends of a tile range are inclusive, hence the + 1 on each side.
  EXPECT_EQ((r13.x1 - r13.x0 + 1) * (r13.y1 - r13.y0 + 1), 378u);
}

// The archive the data build shipped: header, bands, layers of a city-centre tile.
TEST(BuiltArchive, HeaderBandsAndCentreTile) {
  auto data = bytes::read_file(ORDAVIA_BUILT_ARCHIVE);
  if (!data) GTEST_SKIP() << "no built archive at " << ORDAVIA_BUILT_ARCHIVE << " (run tools/build-data.sh)";
  auto r = pmtiles::Reader::open(std::move(*data));
  ASSERT_TRUE(r);
  const auto& h = r->header();
  EXPECT_EQ(h.min_zoom, 0);
  EXPECT_EQ(h.max_zoom, 15);
  EXPECT_EQ(h.tile_type, pmtiles::TileType::Mvt);
  EXPECT_EQ(h.tile_compression, pmtiles::Compression::Gzip);
  EXPECT_EQ(h.internal_compression, pmtiles::Compression::Gzip);
  EXPECT_TRUE(h.clustered);
  EXPECT_NEAR(h.min_lon, hanoi::kWest, 1e-6);
  EXPECT_NEAR(h.min_lat, hanoi::kSouth, 1e-6);
  EXPECT_NEAR(h.max_lon, hanoi::kEast, 1e-6);
  EXPECT_NEAR(h.max_lat, hanoi::kNorth, 1e-6);
  EXPECT_EQ(h.center_zoom, 12);
  EXPECT_NEAR(h.center_lon, 105.8342, 1e-6);
  EXPECT_NEAR(h.center_lat, 21.0278, 1e-6);

  auto meta = json::parse(r->metadata());
  ASSERT_TRUE(meta.ok()) << meta.error();
  const auto& bands = (*meta)["ordavia:bands"];
  // One band: the whole city box at every zoom.
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0]["minZoom"].as_number(), 0);
  EXPECT_EQ(bands[0]["maxZoom"].as_number(), 15);
  EXPECT_TRUE((*meta)["ordavia:build"].is_object());

  // Every tile lies in its zoom's band.
  auto all_bands = basemap::default_bands();
  for (const auto& e : r->all_entries())
    for (uint32_t i = 0; i < e.run_length; ++i) {
      auto t = pmtiles::tile_zxy(e.tile_id + i);
      bool inside = false;
      for (const auto& b : all_bands) {
        if (t.z < b.min_zoom || t.z > b.max_zoom) continue;
        auto range = basemap::tile_range(b.bbox, t.z);
        inside = inside || (t.x >= range.x0 && t.x <= range.x1 && t.y >= range.y0 && t.y <= range.y1);
      }
      EXPECT_TRUE(inside) << int(t.z) << "/" << t.x << "/" << t.y;
    }

  // Văn Miếu at zoom 15: the fully mapped square kilometre, with Vietnamese names.
  auto tile = r->tile(15, 26017, 14425);
  ASSERT_TRUE(tile);
  auto plain = gunzip(*tile);
  ASSERT_TRUE(plain);
  auto layers = mvt::decode(*plain);
  ASSERT_TRUE(layers);
  std::map<std::string, const mvt::Layer*> by_name;
  for (const auto& l : *layers) by_name[l.name] = &l;
  for (const char* want : {"earth", "roads", "buildings", "pois"}) EXPECT_TRUE(by_name.count(want)) << want;
  ASSERT_TRUE(by_name.count("roads"));
  bool vietnamese = false;
  for (const auto& v : by_name["roads"]->string_values) vietnamese = vietnamese || v.find("Phố") != std::string::npos;
  EXPECT_TRUE(vietnamese);
  // Every tile is stored in canonical form, which is what makes the archive the same
  // from build to build.
  size_t checked = 0;
  for (const auto& e : r->all_entries()) {
    auto t = pmtiles::tile_zxy(e.tile_id);
    auto stored = gunzip(r->tile(t.z, t.x, t.y).value_or(""));
    ASSERT_TRUE(stored) << int(t.z) << "/" << t.x << "/" << t.y;
    auto again = mvt::canonical_tile(*stored);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(*again == *stored) << "not canonical: " << int(t.z) << "/" << t.x << "/" << t.y;
    // A tile the renderer parses in one piece stays small, unpacked.
    EXPECT_LE(stored->size(), 500u * 1024) << int(t.z) << "/" << t.x << "/" << t.y;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
  // An outer commune has its streets at zoom 15 too (Sóc Sơn, from the 2021 vector
  // tiles); outside the city there is no tile at all.
  auto soc_son = basemap::tile_range(geo::BBox{105.848, 21.257, 105.848, 21.257}, 15);
  auto outer = gunzip(r->tile(15, soc_son.x0, soc_son.y0).value_or(""));
  ASSERT_TRUE(outer);
  auto outer_layers = mvt::decode(*outer);
  ASSERT_TRUE(outer_layers);
  bool outer_roads = false;
  for (const auto& l : *outer_layers) outer_roads = outer_roads || (l.name == "roads" && l.features > 0);
  EXPECT_TRUE(outer_roads);
  EXPECT_FALSE(r->tile(10, 0, 0));
}
