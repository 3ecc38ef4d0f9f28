/*
 * Tests the manifest against files made in a temporary directory, then against the real public
 * directory if that holds a built manifest. Both tests use the same helper, which reads each
 * listed file again and compares size and digest. The steps of the first test build on each other:
 * a full set, then one changed file, then one missing file, with one `error` string shared
 * throughout.
 */
#include "packs/manifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/bytes.hpp"
#include "basics/json.hpp"

using namespace ordavia;
namespace fs = std::filesystem;

namespace {
// Checks every file entry of a manifest against the files under `dir`.
void expect_matches_files(const json::Value& manifest, const std::string& dir) {
  for (const auto& pack : manifest["packs"].items())
    for (const auto& f : pack["files"].items()) {
      std::string path = f["path"].as_string();
      auto data = bytes::read_file(dir + "/" + path);
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_TRUE(data) << path;
      EXPECT_EQ(f["bytes"].as_number(), static_cast<double>(data->size())) << path;
      EXPECT_EQ(f["sha256"].as_string(), bytes::sha256_hex(*data)) << path;
    }
}
}  // namespace

TEST(Manifest, DescribesThePacksFromTheFilesThemselves) {
  fs::path dir = fs::temp_directory_path() / "ordavia-packs-test";
  // Clears what an earlier run may have left if it stopped before its own cleanup.
  fs::remove_all(dir);
  auto packs = packs::default_packs();
  ASSERT_EQ(packs.size(), 3u);
  // 15 glyph files, one archive and 8 sprite files make 24.
  EXPECT_EQ(packs[0].files.size(), 24u);
  EXPECT_EQ(packs[0].files.front(), "fonts/Noto Sans Italic/0-255.pbf");
  EXPECT_EQ(packs[0].files[15], "packs/hanoi-basemap.pmtiles");
  EXPECT_EQ(packs[0].files.back(), "sprites/light@2x.png");
  for (const auto& p : packs)
    for (const auto& f : p.files) {
      fs::create_directories((dir / f).parent_path());
      // The content includes the path, so each file has its own digest and swapped entries would
      // be noticed.
      ASSERT_TRUE(bytes::write_file((dir / f).string(), "content of " + f));
    }
  std::string error;
  std::string text = packs::manifest_json(dir.string(), packs, "2026-10-28T14:21:34.627Z", "2026-10-28", error);
  ASSERT_EQ(error, "");
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const auto& m = *parsed;
  EXPECT_EQ(m["generatedAt"].as_string(), "2026-10-28T14:21:34.627Z");
  ASSERT_EQ(m["packs"].size(), 3u);
  EXPECT_EQ(m["packs"][0]["id"].as_string(), "basemap");
  EXPECT_EQ(m["packs"][1]["id"].as_string(), "gazetteer");
  EXPECT_EQ(m["packs"][2]["id"].as_string(), "reference");
  EXPECT_EQ(m["packs"][1]["title"].as_string(), "Gói tìm kiếm địa chỉ");
  EXPECT_EQ(m["packs"][2]["builtAt"].as_string(), "2026-10-28");
  for (const auto& p : m["packs"].items()) {
    std::string v = p["version"].as_string();
    ASSERT_EQ(v.size(), 8u);
    // No character outside the set means that the version is all lower-case hex.
    EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  expect_matches_files(m, dir.string());

  // Changing one gazetteer byte changes that pack's version only.
  ASSERT_TRUE(bytes::write_file((dir / "data/gazetteer-hanoi.dbz").string(), "other content"));
  // The placeholder times are accepted because manifest_json does not check their form. They also
  // differ from the first call, so the equal basemap version below shows that times do not enter
  // it.
  auto again = json::parse(packs::manifest_json(dir.string(), packs, "x", "y", error));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)["packs"][0]["version"].as_string(), m["packs"][0]["version"].as_string());
  EXPECT_NE((*again)["packs"][1]["version"].as_string(), m["packs"][1]["version"].as_string());

  // A missing file is an error, not a manifest without it.
  fs::remove(dir / "sprites/dark.png");
  // The basemap pack comes first and now lacks a sprite, so the call fails before it reaches the
  // other packs.
  EXPECT_EQ(packs::manifest_json(dir.string(), packs, "x", "y", error), "");
  EXPECT_NE(error.find("sprites/dark.png"), std::string::npos);
  fs::remove_all(dir);
}

// The manifest the data build wrote matches the files it ships.
TEST(Manifest, BuiltManifestMatchesTheBuiltFiles) {
  std::string dir = ORDAVIA_PUBLIC_DIR;
  auto text = bytes::read_file(dir + "/data/packs.json");
  // Without a data build there is nothing to compare, so the test is skipped and does not fail.
  if (!text) GTEST_SKIP() << "no built manifest in " << dir << " (run tools/build-data.sh)";
  auto parsed = json::parse(*text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ((*parsed)["packs"].size(), 3u);
  EXPECT_EQ((*parsed)["packs"][0]["files"].size(), 24u);
  expect_matches_files((*parsed), dir);
}
