/*
 * Builds images in memory with the writer and reads them back through AssetBundle, so both sides
 * of the format are tested against each other. Most tests pack short strings, open the image and
 * compare what lookups and decompression return. Others damage the image bytes before opening, or
 * check the writer's refusals and its choice of quality. The image vector has to stay alive while
 * a bundle is used, as entries point into it.
 */
#include <gtest/gtest.h>

#include <random>

#include "bundle/asset_bundle.hpp"
#include "bundle/bundle_writer.hpp"

namespace ordavia {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The recorded size is that of the plain contents, which decompressAsset later demands exactly.
PackedFile pack(std::string path, std::string_view contents, int quality = 11) {
  const auto bytes = bytesOf(contents);
  return {std::move(path), brotliCompress(bytes, quality), bytes.size()};
}

// A failed decompression becomes a visible marker, so a comparison fails with readable text
// instead of dereferencing nothing.
std::string decompressed(const AssetEntry& entry) {
  const auto bytes = decompressAsset(entry);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<corrupt>";
}

TEST(AssetBundle, FindsEveryPathOfALargeTableAndNothingElse) {
  std::vector<PackedFile> files;
  for (int i = 0; i < 3000; ++i) files.push_back(pack("/assets/file-" + std::to_string(i) + ".js", std::to_string(i), 1));
  files.push_back(pack("/fonts/Noto Sans Regular/0-255.pbf", "glyphs"));
  const auto image = buildBundleImage(files);
  ASSERT_TRUE(image) << image.error();
  const auto bundle = AssetBundle::open(*image);
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_EQ(bundle->size(), files.size());
  // Each file holds its own number, so a lookup that returned another file's entry would show up
  // in the contents.
  for (int i = 0; i < 3000; ++i) {
    const auto entry = bundle->find("/assets/file-" + std::to_string(i) + ".js");
    ASSERT_TRUE(entry) << i;
    EXPECT_EQ(decompressed(*entry), std::to_string(i));
  }
  EXPECT_EQ(decompressed(*bundle->find("/fonts/Noto Sans Regular/0-255.pbf")), "glyphs");
  // These are near misses: one number too high, a trailing space, no leading slash, and a
  // percent-encoded name. The last shows that find compares bytes and decodes nothing.
  for (const char* absent : {"", "/", "/assets/file-3000.js", "/assets/file-1.js ", "assets/file-1.js",
                             "/fonts/Noto%20Sans%20Regular/0-255.pbf"})
    EXPECT_FALSE(bundle->find(absent)) << absent;
}

TEST(AssetBundle, StoresIdenticalStreamsOnce) {
  const std::string json(5000, '{');
  const auto one = buildBundleImage({pack("/sprites/light.json", json), pack("/other", "x")});
  const auto two = buildBundleImage({pack("/sprites/light.json", json), pack("/sprites/dark.json", json), pack("/other", "x")});
  ASSERT_TRUE(one);
  ASSERT_TRUE(two);
  const auto bundle = AssetBundle::open(*two);
  ASSERT_TRUE(bundle);
  const auto light = bundle->find("/sprites/light.json"), dark = bundle->find("/sprites/dark.json");
  ASSERT_TRUE(light && dark);
  // Equal addresses, not just equal contents, show that both records point at one stream.
  EXPECT_EQ(light->bytes.data(), dark->bytes.data());
  // The second path costs its record and its name, not a second stream.
  EXPECT_LT(two->size() - one->size(), 64u + sizeof("/sprites/dark.json"));
}

TEST(AssetBundle, RefusesDamagedImages) {
  const auto image = buildBundleImage({pack("/index.html", "<p>trang</p>"), pack("/a.js", "1")});
  ASSERT_TRUE(image);
  auto truncated = *image;
  // The header still holds the old total, which no longer equals the image size.
  truncated.pop_back();
  EXPECT_FALSE(AssetBundle::open(truncated));
  auto badMagic = *image;
  badMagic[0] = 'X';
  EXPECT_FALSE(AssetBundle::open(badMagic));
  EXPECT_FALSE(AssetBundle::open({}));
  auto badRecord = *image;
  // Two files share one bucket: 64 header bytes and 4 of displacement, padded to 72, put the first
  // record's path length at 76. Setting its lowest and highest bytes gives 0x7F0000FF.
  badRecord[64 + 4 + 8] = 0xFF;  // a slot record's path length far beyond the strings
  badRecord[64 + 4 + 8 + 3] = 0x7F;
  EXPECT_FALSE(AssetBundle::open(badRecord));

  // Every single-byte corruption either fails to open, or yields entries that stay
  // inside the image and decompress to the recorded size or not at all.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    auto damaged = *image;
    // The XOR value lies between 1 and 255, so the chosen byte really changes. The fixed seed
    // above repeats the same damage on every run.
    damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    const auto bundle = AssetBundle::open(damaged);
    if (!bundle) continue;
    for (std::size_t i = 0; i < bundle->size(); ++i) {
      const auto entry = bundle->entryAt(i);
      EXPECT_GE(entry.bytes.data(), damaged.data());
      EXPECT_LE(entry.bytes.data() + entry.bytes.size(), damaged.data() + damaged.size());
      if (const auto bytes = decompressAsset(entry)) EXPECT_EQ(bytes->size(), entry.size);
    }
    (void)bundle->find("/index.html");
  }
}

TEST(BundleWriter, RejectsRepeatedPathsAndEmptyLists) {
  EXPECT_FALSE(buildBundleImage({}));
  // The contents differ here, so it is the path alone that causes the refusal.
  EXPECT_FALSE(buildBundleImage({pack("/a", "1"), pack("/a", "2")}));
}

TEST(BundleWriter, ChoosesLowerQualityOnlyForLargeOrCompressedFiles) {
  EXPECT_EQ(brotliQualityFor("/assets/index-Ab12.js", 300000), 11);
  EXPECT_EQ(brotliQualityFor("/data/ref/wards.geojson", 436341), 11);
  EXPECT_EQ(brotliQualityFor("/fonts/Noto Sans Regular/0-255.pbf", 80000), 11);
  // The extension is tested before the size, so this large archive gets 5, not the 9 given to
  // other files above 4 MiB.
  EXPECT_EQ(brotliQualityFor("/packs/hanoi-basemap.pmtiles", 18488211), 5);
  EXPECT_EQ(brotliQualityFor("/data/gazetteer-hanoi.dbz", 3782095), 5);
  EXPECT_EQ(brotliQualityFor("/icons/icon-512.png", 20000), 5);
  EXPECT_EQ(brotliQualityFor("/assets/x.woff2", 20000), 5);
  EXPECT_EQ(brotliQualityFor("/assets/sqlite3.wasm", 879084), 9);
  // The dot belongs to a directory, so there is no extension; the size alone, above 4194304, leads
  // to 9.
  EXPECT_EQ(brotliQualityFor("/dir.v2/README", 5000000), 9);
}

}  // namespace
}  // namespace ordavia
