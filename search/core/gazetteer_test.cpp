/*
 * Builds small database images in memory and checks how they open, read and verify.
 * testing::buildDatabase turns the four rows of validRows into SQLite bytes, and
 * testing::modifyDatabase applies SQL where a test needs a damaged image. The Gazetteer tests go
 * through databaseBytes or straight to open, then query, and expect failures as values at the step
 * that meets them. The Verify tests hand whole images to verifyGazetteer and look at the rules
 * named in its errors.
 */
#include "search/core/gazetteer.hpp"

#include <gtest/gtest.h>

#include "search/core/database_file.hpp"
#include "basics/gzip.hpp"
#include "search/core/test_fixture.hpp"
#include "search/core/schema.hpp"
#include "search/core/verify.hpp"

namespace ordavia {
namespace {

using testing::FixtureRow;

std::vector<FixtureRow> validRows() {
  // The order matters: the SQL in the Verify cases names rows by id, 1 for the ward, 2 for the
  // street, 3 for the address, 4 for the poi. The poi has no ward, and its longitude 106.1 lies
  // outside the ward's box of 105.8 to 105.9.
  return {
      {.kind = "ward", .name = "Phường Ba Đình", .ward = "Phường Ba Đình", .category = "Đơn vị hành chính",
       .bbox = "[105.8,21,105.9,21.1]", .ref = "relation/1"},
      {.kind = "street", .name = "Phố Kim Mã", .street = "Phố Kim Mã", .ward = "Phường Ba Đình", .category = "Đường phố"},
      {.kind = "address", .name = "6a Phố Cao Bá Quát (Nhà A)", .street = "Phố Cao Bá Quát", .housenumber = "6a",
       .ward = "Phường Ba Đình", .category = "Số nhà", .ref = "way/2"},
      {.kind = "poi", .name = "Tượng đài Lý Thái Tổ", .category = "Di tích lịch sử", .lon = 106.1, .ref = "node/3"},
  };
}

TEST(Gazetteer, OpensPlainAndGzipBytesAlike) {
  std::string plain = testing::buildDatabase(validRows());
  auto gz = gzip(plain);
  ASSERT_TRUE(gz.ok());
  ASSERT_TRUE(isGzip(*gz));
  EXPECT_FALSE(isGzip(plain));
  // The stream carries no file name and a modification time of 0.
  EXPECT_EQ((*gz)[3], 0);
  // Byte 3 holds the flags and bytes 4 to 7 the time. The expected string is built by length
  // because a literal of zero bytes would end at the first one.
  EXPECT_EQ(gz->substr(4, 4), std::string(4, '\0'));
  for (const std::string& file : {plain, *gz}) {
    auto bytes = databaseBytes(file);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto db = Gazetteer::open(*bytes);
    ASSERT_TRUE(db.ok()) << db.error();
    auto meta = db->readMeta();
    ASSERT_TRUE(meta.ok()) << meta.error();
    EXPECT_EQ(meta->at("built_at"), "2026-10-28T14:21:31.893Z");
    EXPECT_EQ(meta->size(), 5u);
    EXPECT_EQ(db->count().value(), 4);
  }
}

TEST(Gazetteer, IsReadOnly) {
  // The image is a temporary; this works because open copies the bytes.
  auto db = Gazetteer::open(testing::buildDatabase(validRows()));
  ASSERT_TRUE(db.ok());
  auto write = db->exec("DELETE FROM places");
  ASSERT_FALSE(write.ok());
  EXPECT_NE(write.error().find("readonly"), std::string::npos) << write.error();
  EXPECT_EQ(db->count().value(), 4);
}

TEST(Gazetteer, BadInputFailsAtTheFirstQuery) {
  // Bytes that are not a database are accepted by the load but fail on reading meta.
  auto junk = Gazetteer::open("definitely not a database, but long enough to look like a page of something");
  ASSERT_TRUE(junk.ok());
  auto meta = junk->readMeta();
  ASSERT_FALSE(meta.ok());
  EXPECT_EQ(meta.error(), "file is not a database");
  auto empty = Gazetteer::open("");
  // Zero bytes act as a database without tables, so the message names the missing table and not
  // the file format.
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->readMeta().error(), "no such table: meta");
  auto noMeta = Gazetteer::open(testing::modifyDatabase(testing::buildDatabase(validRows()), "DROP TABLE meta"));
  ASSERT_TRUE(noMeta.ok());
  EXPECT_EQ(noMeta->readMeta().error(), "no such table: meta");
  // A corrupt gzip stream is an error of its own.
  auto gz = gzip(testing::buildDatabase(validRows())).value();
  EXPECT_FALSE(databaseBytes(gz.substr(0, gz.size() / 2)).ok());
  // The cut stream above lacks its end and checksum; this one keeps its length but has four bits
  // of a middle byte flipped, which breaks the compressed data or the CRC-32 of the result.
  gz[gz.size() / 2] ^= 0x55;
  EXPECT_FALSE(databaseBytes(gz).ok());
}

TEST(Verify, AcceptsAWellFormedFile) {
  VerifyReport report = verifyGazetteer(testing::buildDatabase(validRows()));
  EXPECT_TRUE(report.ok()) << report.toJson();
  EXPECT_TRUE(report.warnings.empty()) << report.toJson();
  EXPECT_EQ(report.rows, 4);
  EXPECT_EQ(report.kindCounts["address"], 1);
}

struct Breakage {
  std::string sql;
  std::string rule;
};

TEST(Verify, ReportsEachBrokenInvariant) {
  const std::string good = testing::buildDatabase(validRows());
  // Each case runs on a fresh copy of the valid image, so the changes do not add up. Some differ
  // only in form: '[105.8, 21, 105.9, 21.1]' has the right four numbers but contains spaces, and
  // is still expected under 5 bbox.
  const std::vector<Breakage> cases = {
      {"UPDATE places SET name_norm = 'kim ma' WHERE id = 2", "1 name_norm"},
      {"UPDATE places SET name_norm = '6a pho cao ba quat nha a' WHERE id = 3", "1 name_norm"},
      {"UPDATE places SET street_norm = NULL WHERE id = 2", "2 street_norm"},
      {"UPDATE places SET ward_norm = 'ba dinh' WHERE id = 2", "2 ward_norm"},
      {"UPDATE places SET housenumber = '6a' WHERE id = 3", "3 housenumber"},
      {"UPDATE places SET housenumber = '7' WHERE id = 2", "3 housenumber"},
      {"UPDATE places SET ward = 'Phường Nowhere', ward_norm = 'phuong nowhere' WHERE id = 2", "4 ward"},
      {"UPDATE places SET bbox = '[105.8, 21, 105.9, 21.1]' WHERE id = 1", "5 bbox"},
      {"UPDATE places SET bbox = '[105.8,21,105.9]' WHERE id = 1", "5 bbox"},
      {"UPDATE places SET bbox = '[105.0,21,105.1,21.1]' WHERE id = 1", "5 bbox"},
      {"UPDATE places SET kind = 'Street' WHERE id = 2", "6 kind"},
      {"UPDATE places SET name = 'Phố Kim Mã' WHERE id = 2; UPDATE places SET name_norm = 'pho mai' WHERE id = 4", "1 name_norm"},
      {"DELETE FROM meta WHERE key = 'schema'", "meta"},
      {"UPDATE meta SET value = '2026-10-28' WHERE key = 'built_at'", "meta"},
      {"PRAGMA user_version = 3", "header"},
      // Other names: each names a row, folded, with the row's ward.
      {std::string(schema::kCreatePlaceNames) + "; " + std::string(schema::kCreatePlaceNamesFts) +
           "; INSERT INTO place_names VALUES (999, 'Hồ Gươm', 'ho guom', NULL); " + std::string(schema::kRebuildPlaceNamesFts),
       "place_names"},
      {std::string(schema::kCreatePlaceNames) + "; " + std::string(schema::kCreatePlaceNamesFts) +
           "; INSERT INTO place_names SELECT id, 'Hồ Gươm', 'hồ gươm', ward_norm FROM places WHERE id = 2; " +
           std::string(schema::kRebuildPlaceNamesFts),
       "place_names"},
  };
  for (const auto& c : cases) {
    VerifyReport report = verifyGazetteer(testing::modifyDatabase(good, c.sql));
    ASSERT_FALSE(report.ok()) << c.sql;
    // rfind at position 0 is a prefix test: the rule "5 bbox" needs a first error that starts with
    // "5 bbox:". Later errors are not compared, since one change may break several rules.
    EXPECT_EQ(report.errors[0].rfind(c.rule + ":", 0), 0u) << c.sql << " → " << report.errors[0];
  }
}

TEST(Verify, ChecksTheFullTextIndexAgainstTheRows) {
  // Changing a row without touching the external-content index leaves it stale.
  const std::string good = testing::buildDatabase(validRows());
  // The folded columns change together with the names, Phố Huế to pho hue, so the row still agrees
  // with itself and the mismatch lies in the index.
  VerifyReport report = verifyGazetteer(testing::modifyDatabase(
      good, "UPDATE places SET name = 'Phố Huế', street = 'Phố Huế', name_norm = 'pho hue', street_norm = 'pho hue' WHERE id = 2"));
  ASSERT_FALSE(report.ok());
  EXPECT_NE(report.toJson().find("7 fts"), std::string::npos) << report.toJson();
  EXPECT_FALSE(verifyGazetteer("not a database").ok());
  EXPECT_FALSE(verifyGazetteer(testing::modifyDatabase(good, "DROP TABLE meta")).ok());
}

}  // namespace
}  // namespace ordavia
