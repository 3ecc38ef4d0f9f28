/*
 * Checks how queries naming former districts and wards are searched, described and verified,
 * against small databases built in place. Two SQL builders supply the old-unit and old-district
 * tables, which meet on the unit code, while fixture rows supply current wards, streets and
 * addresses. A helper stamps a schema version, builds the file as a byte string and runs the SQL
 * on it. The tests then verify or open those bytes and compare ordered titles, notes and parse
 * lines. The version has to agree with the tables the SQL creates, since the verifier reports a
 * mismatch either way.
 */
#include "search/core/old_units.hpp"

#include <gtest/gtest.h>

#include "search/core/engine.hpp"
#include "search/core/schema.hpp"
#include "search/core/test_fixture.hpp"
#include "search/core/verify.hpp"

namespace ordavia {
namespace {

using testing::FixtureRow;

// One row per pair of old unit and new ward, so a split unit repeats its code: 00160 went to both
// Phường Nghĩa Đô and Phường Cầu Giấy. The name is no key, since Xã Liên Hà stands under 00454 and
// 09700. The last statement has no semicolon, so a caller that appends SQL adds one.
std::string oldUnitsSql() {
  return std::string(schema::kCreateOldUnits) + ";" + std::string(schema::kCreateOldUnitsIndex) +
         ";INSERT INTO old_units VALUES"
         "('Phường Dịch Vọng','phuong dich vong','dich vong','00160','Phường Nghĩa Đô',0),"
         "('Phường Dịch Vọng','phuong dich vong','dich vong','00160','Phường Cầu Giấy',0),"
         "('Phường Yên Hoà','phuong yen hoa','yen hoa','00166','Phường Yên Hòa',0),"
         "('Phường Yên Hoà','phuong yen hoa','yen hoa','00166','Phường Cầu Giấy',0),"
         "('Phường Trung Hoà','phuong trung hoa','trung hoa','00167','Phường Yên Hòa',0),"
         "('Phường Hàng Bạc','phuong hang bac','hang bac','00061','Phường Hoàn Kiếm',1),"
         "('Xã Liên Hà','xa lien ha','lien ha','00454','Xã Đông Anh',0),"
         "('Xã Liên Hà','xa lien ha','lien ha','00454','Xã Thư Lâm',0),"
         "('Xã Liên Hà','xa lien ha','lien ha','09700','Xã Ô Diên',1),"
         "('Phường Ngô Quyền','phuong ngo quyen','ngo quyen','09574','Phường Sơn Tây',1),"
         "('Phường Xuân Khanh','phuong xuan khanh','xuan khanh','09583','Phường Tùng Thiện',1)";
}

// One row per old ward, repeating its district's code and names; the fifth column is the unit code
// that leads to the successors in old_units. The two Liên Hà communes belong to different
// districts, 017 and 273, which lets a typed district choose between them.
std::string oldDistrictsSql() {
  return std::string(schema::kCreateOldDistricts) + ";" + std::string(schema::kCreateOldDistrictsIndex) +
         ";INSERT INTO old_districts VALUES"
         "('005','Quận Cầu Giấy','quan cau giay','cau giay','00160','Phường Dịch Vọng'),"
         "('005','Quận Cầu Giấy','quan cau giay','cau giay','00166','Phường Yên Hoà'),"
         "('005','Quận Cầu Giấy','quan cau giay','cau giay','00167','Phường Trung Hoà'),"
         "('002','Quận Hoàn Kiếm','quan hoan kiem','hoan kiem','00061','Phường Hàng Bạc'),"
         "('017','Huyện Đông Anh','huyen dong anh','dong anh','00454','Xã Liên Hà'),"
         "('273','Huyện Đan Phượng','huyen dan phuong','dan phuong','09700','Xã Liên Hà'),"
         "('269','Thị xã Sơn Tây','thi xa son tay','son tay','09574','Phường Ngô Quyền'),"
         "('269','Thị xã Sơn Tây','thi xa son tay','son tay','09583','Phường Xuân Khanh')";
}

// The same street and house number exist in both Phường Yên Hòa and Phường Hoàn Kiếm, so a
// restriction that fails to apply shows up as extra rows.
std::vector<FixtureRow> rows() {
  auto ward = [](const char* name) { return FixtureRow{"ward", name, {}, {}, name, "Đơn vị hành chính"}; };
  std::vector<FixtureRow> out = {
      ward("Phường Nghĩa Đô"), ward("Phường Cầu Giấy"), ward("Phường Yên Hòa"), ward("Phường Hoàn Kiếm"),
      ward("Xã Đông Anh"), ward("Xã Thư Lâm"), ward("Xã Ô Diên"), ward("Phường Sơn Tây"), ward("Phường Tùng Thiện"),
      {"street", "Đường Trần Duy Hưng", "Đường Trần Duy Hưng", {}, "Phường Yên Hòa", "Đường phố"},
      {"street", "Đường Trần Duy Hưng", "Đường Trần Duy Hưng", {}, "Phường Hoàn Kiếm", "Đường phố"},
      {"address", "12 Đường Trần Duy Hưng", "Đường Trần Duy Hưng", "12", "Phường Hoàn Kiếm", "Số nhà"},
      {"address", "12 Đường Trần Duy Hưng", "Đường Trần Duy Hưng", "12", "Phường Yên Hòa", "Số nhà"},
  };
  for (auto& r : out) r.ref = r.kind == "address" ? std::optional<std::string>("node/1") : std::nullopt;
  // Has to run after the loop above, which clears the reference of each row that is not an
  // address. Streets end up with none.
  for (auto& r : out)
    if (r.kind == "ward") r.ref = "relation/1";
  return out;
}

// Setting the version does not bring the matching tables with it: version 3 without
// oldDistrictsSql is reported as lacking old_districts.
std::string database(const char* version, const std::string& sql) {
  std::map<std::string, std::string> meta = testing::defaultMeta();
  meta["schema"] = version;
  return testing::modifyDatabase(testing::buildDatabase(rows(), meta), sql);
}

// Rows other than wards add the subtitle, which carries the ward, because two rows titled Đường
// Trần Duy Hưng would otherwise look alike. The result order is kept, so comparisons check ranking
// too.
std::vector<std::string> titles(const std::vector<SearchResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.title + (r.kind == "ward" ? "" : " · " + r.subtitle));
  return out;
}

// An old district typed alone lists the new wards that took its old units, those that
// took most of them first, each with the note; in an address it restricts the search to
// them; with an old ward it tells apart the old wards of the same name.
TEST(OldDistricts, ListRestrictAndTellApart) {
  std::string bytes = database("3", oldUnitsSql() + ";" + oldDistrictsSql());
  auto verified = verifyGazetteer(bytes);
  EXPECT_TRUE(verified.ok()) << verified.toJson();
  auto db = Gazetteer::open(bytes);
  ASSERT_TRUE(db.ok()) << db.error();

  // The order follows a count of old wards. Of district 005, Phường Cầu Giấy took from 00160 and
  // 00166, Phường Yên Hòa from 00166 and 00167, and Phường Nghĩa Đô from 00160 alone: 2, 2 and 1.
  // The count does not settle the tie, but the expected text does.
  const std::string cauGiay = "Quận Cầu Giấy (cũ) nay thuộc Phường Cầu Giấy, Phường Yên Hòa, Phường Nghĩa Đô";
  const std::string sonTay = "Thị xã Sơn Tây (cũ) nay thuộc Phường Sơn Tây, Phường Tùng Thiện";
  struct Case {
    const char* typed;
    std::vector<std::string> titles;  // the whole list
    std::string note;                 // of every row, when given
  };
  // Accented, unaccented and shortened spellings (Q., tx) must give the same answer. Phường Hoàn
  // Kiếm took nothing from district 005, so its rows for the street must vanish when quận Cầu Giấy
  // is typed without a ward. The house row leads when a number is typed, the street row when none
  // is.
  const Case cases[] = {
      {"quận Cầu Giấy", {"Phường Cầu Giấy", "Phường Yên Hòa", "Phường Nghĩa Đô"}, cauGiay},
      {"quan cau giay", {"Phường Cầu Giấy", "Phường Yên Hòa", "Phường Nghĩa Đô"}, cauGiay},
      {"Q. Cầu Giấy, Hà Nội", {"Phường Cầu Giấy", "Phường Yên Hòa", "Phường Nghĩa Đô"}, cauGiay},
      {"thị xã Sơn Tây", {"Phường Sơn Tây", "Phường Tùng Thiện"}, sonTay},
      {"tx son tay", {"Phường Sơn Tây", "Phường Tùng Thiện"}, sonTay},
      {"huyện Đông Anh", {"Xã Đông Anh", "Xã Thư Lâm"}, "Huyện Đông Anh (cũ) nay thuộc Xã Đông Anh, Xã Thư Lâm"},
      // In an address: only the rows of those new wards.
      {"12 Trần Duy Hưng, quận Cầu Giấy",
       {"12 Đường Trần Duy Hưng · Số nhà · Phường Yên Hòa", "Đường Trần Duy Hưng · Đường phố · Phường Yên Hòa"}, ""},
      {"Trần Duy Hưng quận Cầu Giấy",
       {"Đường Trần Duy Hưng · Đường phố · Phường Yên Hòa", "12 Đường Trần Duy Hưng · Số nhà · Phường Yên Hòa"}, ""},
      {"12 Trần Duy Hưng, quận Hoàn Kiếm",
       {"12 Đường Trần Duy Hưng · Số nhà · Phường Hoàn Kiếm", "Đường Trần Duy Hưng · Đường phố · Phường Hoàn Kiếm"}, ""},
      // A current ward is more precise than the old district: the ward decides.
      {"Trần Duy Hưng, phường Hoàn Kiếm, quận Cầu Giấy",
       {"Đường Trần Duy Hưng · Đường phố · Phường Hoàn Kiếm", "12 Đường Trần Duy Hưng · Số nhà · Phường Hoàn Kiếm"}, ""},
      // Two old communes named Liên Hà: the district tells them apart; without it, both.
      {"xã Liên Hà, huyện Đông Anh", {"Xã Đông Anh", "Xã Thư Lâm"}, "Xã Liên Hà (cũ) nay thuộc Xã Đông Anh, Xã Thư Lâm"},
      {"xa lien ha, huyen dan phuong", {"Xã Ô Diên"}, "Xã Liên Hà (cũ) nay thuộc Xã Ô Diên"},
      {"xã Liên Hà", {"Xã Đông Anh", "Xã Thư Lâm", "Xã Ô Diên"}, "Xã Liên Hà (cũ) nay thuộc Xã Đông Anh, Xã Thư Lâm, Xã Ô Diên"},
      // A current ward's name with an old district that had a ward of that name: the old
      // ward (Yên Hoà went to Yên Hòa and Cầu Giấy).
      {"phường Yên Hoà, quận Cầu Giấy", {"Phường Yên Hòa", "Phường Cầu Giấy"}, ""},
      {"12 Trần Duy Hưng, phường Yên Hoà, quận Cầu Giấy", {"12 Đường Trần Duy Hưng · Số nhà · Phường Yên Hòa",
       "Đường Trần Duy Hưng · Đường phố · Phường Yên Hòa"}, ""},
      // An old ward the district never had: the ward's own new wards.
      {"phường Hàng Bạc, quận Cầu Giấy", {"Phường Hoàn Kiếm"}, "Phường Hàng Bạc (cũ) nay thuộc Phường Hoàn Kiếm"},
      // A district no one had lists no ward.
      {"quận Không Có", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The limit of 20 exceeds the 13 fixture rows, so it cannot shorten a list.
    auto r = searchGazetteer(*db, parseAddress(c.typed), 20);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(titles(*r), c.titles);
    for (const auto& res : *r) {
      // An empty note in the case means the note is not compared, not that the row must have none.
      if (!c.note.empty()) EXPECT_EQ(res.note, c.note) << res.title;
      if (res.kind == "ward") EXPECT_EQ(res.confidence, "approx");
    }
  }

  // The parse line names the old units, where they went and where the search looks.
  const std::pair<const char*, const char*> described[] = {
      {"quận Cầu Giấy", "Quận Cầu Giấy (cũ) → nay thuộc Phường Cầu Giấy, Phường Yên Hòa, Phường Nghĩa Đô"},
      {"thi xa son tay", "Thị xã Sơn Tây (cũ) → nay thuộc Phường Sơn Tây, Phường Tùng Thiện"},
      {"12 Trần Duy Hưng, quận Cầu Giấy",
       "số 12 · đường/địa danh “tran duy hung” · Quận Cầu Giấy (cũ) → chỉ tìm trong Phường Cầu Giấy, Phường Yên Hòa,"
       " Phường Nghĩa Đô"},
      {"xã Liên Hà, huyện Đông Anh", "Xã Liên Hà (cũ) → nay thuộc Xã Đông Anh, Xã Thư Lâm · Huyện Đông Anh (cũ)"},
      {"12 Trần Duy Hưng, phường Yên Hoà, quận Cầu Giấy",
       "số 12 · đường/địa danh “tran duy hung” · Phường Yên Hoà (cũ) → nay thuộc Phường Yên Hòa, Phường Cầu Giấy"
       " · Quận Cầu Giấy (cũ) · chỉ tìm trong Phường Yên Hòa, Phường Cầu Giấy"},
      {"Trần Duy Hưng, phường Hoàn Kiếm, quận Cầu Giấy",
       "đường/địa danh “tran duy hung” · phường/xã “hoan kiem” · Quận Cầu Giấy (cũ) → nay thuộc Phường Cầu Giấy,"
       " Phường Yên Hòa, Phường Nghĩa Đô"},
      {"quận Không Có", "quận/huyện cũ “khong co”"},
  };
  for (const auto& [typed, description] : described) {
    SCOPED_TRACE(typed);
    auto answer = answerQuery(&*db, typed, 20);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->description, description);
  }
}

// A file of schema 2 (old wards, no old districts) reads as before: the district is only
// named in the parse line and restricts nothing.
TEST(OldDistricts, FileWithoutThemSearchesAsBefore) {
  std::string bytes = database("2", oldUnitsSql());
  EXPECT_TRUE(verifyGazetteer(bytes).ok()) << verifyGazetteer(bytes).toJson();
  auto db = Gazetteer::open(bytes);
  ASSERT_TRUE(db.ok()) << db.error();
  auto answer = answerQuery(&*db, "12 Trần Duy Hưng, quận Cầu Giấy", 20);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->description, "số 12 · đường/địa danh “tran duy hung” · quận/huyện cũ “cau giay”");
  // Rows in Phường Hoàn Kiếm are expected although district 005 has no successor there, which
  // shows that nothing was filtered.
  EXPECT_EQ(titles(answer->results),
            (std::vector<std::string>{"12 Đường Trần Duy Hưng · Số nhà · Phường Hoàn Kiếm",
                                      "12 Đường Trần Duy Hưng · Số nhà · Phường Yên Hòa",
                                      "Đường Trần Duy Hưng · Đường phố · Phường Yên Hòa",
                                      "Đường Trần Duy Hưng · Đường phố · Phường Hoàn Kiếm"}));
  auto alone = searchGazetteer(*db, parseAddress("quận Cầu Giấy"), 20);
  ASSERT_TRUE(alone.ok());
  for (const auto& r : *alone) EXPECT_EQ(r.note.find("(cũ)"), std::string::npos) << r.title;
}

// The verifier holds the old districts to their declaration and keys.
TEST(OldDistricts, VerifierChecksTheTable) {
  // Each entry spoils one column and gives text the report must contain: a bare name that keeps
  // its unit word, a folded name that does not fit the name, and a unit code with no row in
  // old_units.
  const std::pair<const char*, const char*> broken[] = {
      {"UPDATE old_districts SET bare_norm = 'quan cau giay' WHERE code = '005'", "bare_norm"},
      {"UPDATE old_districts SET name_norm = 'x' WHERE code = '002'", "name_norm"},
      {"UPDATE old_districts SET unit_code = '99999' WHERE code = '002'", "old_units lacks"},
  };
  for (const auto& [sql, why] : broken) {
    SCOPED_TRACE(sql);
    // The database is built anew for each entry, so the damage does not add up. The UPDATE comes
    // last because it needs the rows to exist.
    auto report = verifyGazetteer(database("3", oldUnitsSql() + ";" + oldDistrictsSql() + ";" + sql));
    EXPECT_FALSE(report.ok());
    EXPECT_NE(report.toJson().find(why), std::string::npos) << report.toJson();
  }
  // Schema 3 needs the table; schema 2 must not have it.
  EXPECT_NE(verifyGazetteer(database("3", oldUnitsSql())).toJson().find("old_districts is missing"), std::string::npos);
  EXPECT_NE(verifyGazetteer(database("2", oldUnitsSql() + ";" + oldDistrictsSql())).toJson().find("schema 2"),
            std::string::npos);
}

// A unit word is removed only when it is a whole word with something after it: "quan" stays as it
// is, and "quang trung" is not cut after "quan". Two-word units go as one, so "thi xa son tay"
// gives "son tay".
TEST(OldDistricts, BareNames) {
  EXPECT_EQ(bareOldDistrictName("quan cau giay"), "cau giay");
  EXPECT_EQ(bareOldDistrictName("huyen gia lam"), "gia lam");
  EXPECT_EQ(bareOldDistrictName("thi xa son tay"), "son tay");
  EXPECT_EQ(bareOldDistrictName("quan"), "quan");
  EXPECT_EQ(bareOldDistrictName("quang trung"), "quang trung");
  EXPECT_EQ(bareOldUnitName("thi tran trau quy"), "trau quy");
  EXPECT_EQ(bareOldUnitName("xa la"), "la");
}

}  // namespace
}  // namespace ordavia
