#include "search/core/engine.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "search/core/parse.hpp"
#include "search/core/schema.hpp"
#include "search/core/test_fixture.hpp"
#include "search/core/verify.hpp"

namespace ordavia {
namespace {

using testing::FixtureRow;

using testing::cityRows;

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto db = Gazetteer::open(testing::buildDatabase(cityRows()));
    ASSERT_TRUE(db.ok()) << db.error();
    db_ = new Gazetteer(std::move(*db));
  }
  static void TearDownTestSuite() { delete db_; }

  static std::vector<SearchResult> search(const std::string& typed, int limit = 20) {
    auto r = searchGazetteer(*db_, parseAddress(typed), limit);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::vector<SearchResult>{};
  }
  static const SearchResult* find(const std::vector<SearchResult>& list, const std::string& id) {
    for (const auto& r : list) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  static Gazetteer* db_;
};
Gazetteer* EngineTest::db_ = nullptr;

TEST_F(EngineTest, WorkedExampleLake) {
  auto rows = ftsSearch(*db_, "ho hoan kiem", "", 80);
  ASSERT_TRUE(rows.ok());
  ASSERT_GE(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].id, 7);  // the area Hoàn Kiếm
  EXPECT_EQ((*rows)[1].id, 8);  // the lake
  EXPECT_EQ((*rows)[2].id, 9);  // the street

  auto results = search("Hồ Hoàn Kiếm");
  ASSERT_GE(results.size(), 3u);
  EXPECT_EQ(results[0].id, "gz:8");
  EXPECT_NEAR(results[0].score, 37.95, 1e-9);
  EXPECT_EQ(results[0].confidence, "exact");
  EXPECT_EQ(results[0].note, "Vị trí của chính đối tượng trong gói dữ liệu.");
  EXPECT_EQ(results[0].subtitle, "Hồ, ao · Phường Hoàn Kiếm");
  EXPECT_EQ(results[1].id, "gz:9");
  EXPECT_NEAR(results[1].score, 30.90, 1e-9);
  EXPECT_EQ(results[1].confidence, "approx");
  EXPECT_EQ(results[1].note, "Vị trí ước lượng tại điểm đại diện của tuyến/vùng.");
  ASSERT_TRUE(results[1].bbox.has_value());
  EXPECT_EQ(*results[1].bbox, (BBox{105.85, 21.02, 105.86, 21.03}));
  const SearchResult* area = find(results, "gz:7");
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->score, 24, 1e-9);
}

TEST_F(EngineTest, WorkedExampleHouseNumber) {
  auto results = search("34 Hàng Giấy");
  ASSERT_GE(results.size(), 3u);
  EXPECT_EQ(results[0].id, "gz:11");
  EXPECT_NEAR(results[0].score, 46, 1e-9);
  EXPECT_EQ(results[0].confidence, "exact");
  EXPECT_EQ(results[0].title, "34 Hàng Giấy (Cửa Hàng Bò Nầm Nướng)");
  EXPECT_EQ(results[1].id, "gz:10");
  EXPECT_NEAR(results[1].score, 13, 1e-9);
  EXPECT_EQ(results[1].confidence, "approx");
  EXPECT_EQ(results[1].note, "Chưa có số 34 trong dữ liệu; vị trí ước lượng theo tuyến đường.");
  EXPECT_EQ(results[2].id, "gz:12");
  EXPECT_NEAR(results[2].score, 10.90, 1e-9);
  EXPECT_EQ(results[2].confidence, "exact");
  EXPECT_EQ(results[2].note, "Vị trí của chính đối tượng trong gói dữ liệu.");
  // The address also came back through the street path at 7.95 and kept its 46.
  auto street = ftsSearch(*db_, "hang giay", "", 80);
  ASSERT_TRUE(street.ok());
  ASSERT_GE(street->size(), 2u);
  EXPECT_EQ((*street)[1].id, 11);
  EXPECT_NEAR(scorePlace((*street)[1], "hang giay", 2 - 0.05).value().score, 7.95, 1e-9);
}

TEST_F(EngineTest, AlleyPathAndNotes) {
  auto results = search("ngõ 165 Cầu Giấy");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].id, "gz:15");
  EXPECT_NEAR(results[0].score, 27, 1e-9);
  EXPECT_EQ(results[0].confidence, "approx");
  EXPECT_EQ(results[0].note, "Vị trí ước lượng tại điểm đại diện của tuyến/vùng.");
  // The street rows rank below with the street-path note.
  const SearchResult* s = find(results, "gz:13");
  ASSERT_NE(s, nullptr);
  EXPECT_LT(s->score, 27);
  EXPECT_EQ(s->note, "Chưa có ngõ 165 trong dữ liệu; vị trí ước lượng theo tuyến đường.");

  auto withHouse = search("Số 5 ngõ 165 Cầu Giấy");
  ASSERT_FALSE(withHouse.empty());
  EXPECT_EQ(withHouse[0].id, "gz:15");
  EXPECT_EQ(withHouse[0].note, "Chưa có số nhà 5 trong dữ liệu; ghim đặt tại ngõ.");
  const SearchResult* s2 = find(withHouse, "gz:14");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->note, "Chưa có số 5, ngõ 165 trong dữ liệu; vị trí ước lượng theo tuyến đường.");
}

TEST_F(EngineTest, HouseNumberPathMatchesWholeWordsAndFiltersWard) {
  // "gia" is not a whole word of "giang van minh" or "giang vo".
  for (const auto& r : search("5 Gia")) EXPECT_NE(r.score, 46) << r.id;
  // Street words in any order, other stored words allowed.
  auto vo = search("5 Võ Giảng");
  ASSERT_FALSE(vo.empty());
  EXPECT_NEAR(vo[0].score, 46, 1e-9);
  // A ward keeps matching addresses and addresses without a ward.
  auto filtered = search("5 Giảng Võ, phường Láng");
  std::vector<std::string> house;
  for (const auto& r : filtered) {
    if (r.score >= 40) house.push_back(r.id);
  }
  EXPECT_EQ(house, (std::vector<std::string>{"gz:18", "gz:19"}));
}

TEST_F(EngineTest, WardPathAndFreeText) {
  auto ward = search("phường Ba Đình");
  ASSERT_EQ(ward.size(), 1u);
  EXPECT_EQ(ward[0].id, "gz:2");
  EXPECT_NEAR(ward[0].score, 25, 1e-9);
  EXPECT_EQ(ward[0].subtitle, "Đơn vị hành chính · Phường Ba Đình");

  // An unknown ward leaves the map empty, so the free text runs on the whole text.
  auto unknown = search("phường Mai");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].title, "Phố Phương Mai");
  EXPECT_NEAR(unknown[0].score, 10 + 3 + 8, 1e-9);

  // A bare house number reaches no earlier path and searches its folded text.
  auto bare = search("34");
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(bare[0].id, "gz:11");
  EXPECT_NEAR(bare[0].score, 10 + 6 + 4 + 3, 1e-9);

  // Display containment for Latin-script names.
  auto latin = search("somerset");
  ASSERT_FALSE(latin.empty());
  EXPECT_EQ(latin[0].id, "gz:21");
  EXPECT_NEAR(latin[0].score, 20 + 4 + 4 + 3, 1e-9);
}

TEST_F(EngineTest, LimitAndTieOrder) {
  auto all = search("pho", 100);
  auto two = search("pho", 2);
  ASSERT_GE(all.size(), 3u);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].id, all[0].id);
  EXPECT_EQ(two[1].id, all[1].id);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].score, all[i].score);
  EXPECT_TRUE(search("pho", 0).empty());
}

// ftsSearch ranks on the index first and reads only the kept rows from
// `places`; the rows and their order must be those of joining first.
TEST(FtsSearch, SameRowsAsJoiningFirst) {
  auto db = Gazetteer::open(testing::buildDatabase(testing::generatedRows(4000, 7)));
  ASSERT_TRUE(db.ok());
  auto reference = [&](const std::string& expression, int limit) {
    auto s = db->prepare(
        "SELECT p.id, bm25(places_fts, 10.0, 2.0, 1.0) AS rank FROM places_fts JOIN places p ON p.id = places_fts.rowid "
        "WHERE places_fts MATCH ? ORDER BY rank, p.id LIMIT ?");
    s->bindText(1, expression);
    s->bindInt(2, limit);
    std::vector<std::pair<int64_t, double>> out;
    while (s->step()) out.emplace_back(s->integer(0), s->real(1));
    return out;
  };
  // The ranking remembers each phrase's row count between queries: the same
  // word in another column, a word that is no token at all ("-") and a word of
  // two tokens ("ha.noi") must each still count as bm25 counts them.
  for (std::string text : {"h", "ho", "ng", "ngo 1", "pho hang", "phuong", "1", "xa", "gia lam", "ngach 1/1",
                           "ho - h", "ha.noi ng"}) {
    for (std::string ward : {"", "phuong", "h", "- ph"}) {
      for (int limit : {20, 80}) {
        auto rows = ftsSearch(*db, text, ward, limit);
        ASSERT_TRUE(rows.ok()) << rows.error();
        std::string expression = buildMatchExpression(text, "name_norm");
        if (!ward.empty()) expression += " AND " + buildMatchExpression(ward, "ward_norm");
        auto expected = reference(expression, limit);
        ASSERT_EQ(rows->size(), expected.size()) << text << " / " << ward;
        for (size_t i = 0; i < expected.size(); ++i) {
          EXPECT_EQ((*rows)[i].id, expected[i].first) << text << " / " << ward << " #" << i;
          EXPECT_EQ((*rows)[i].rank, expected[i].second);
        }
      }
    }
  }
}

// A short list is the head of the panel's list. The full-text steps pick their
// rows by bm25, which ties an exact name with every name its prefixes also match
// ("Hồng Văn" for "ho van"); reading only a few rows per result once lost the
// exact lake behind thirty such ties when one result was asked for.
TEST(SearchLimit, ShortListIsTheHeadOfTheLongOne) {
  std::vector<FixtureRow> rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back({"place", "Hồng Văn", {}, {}, "Xã Hồng Vân", "Thôn, làng", 105.5 + i * 0.001, 20.9});
  rows.push_back({"place", "Hồ Văn", {}, {}, "Phường Văn Miếu - Quốc Tử Giám", "Hồ, ao", 105.835, 21.03});
  auto db = Gazetteer::open(testing::buildDatabase(rows));
  ASSERT_TRUE(db.ok()) << db.error();
  for (const char* typed : {"Hồ Văn", "ho van", "Hồng Văn"}) {
    auto full = searchGazetteer(*db, parseAddress(typed), 20);
    ASSERT_TRUE(full.ok()) << full.error();
    for (int limit : {1, 3, 5}) {
      auto head = searchGazetteer(*db, parseAddress(typed), limit);
      ASSERT_TRUE(head.ok()) << head.error();
      ASSERT_EQ(head->size(), static_cast<size_t>(limit)) << typed;
      for (int i = 0; i < limit; ++i) EXPECT_EQ((*head)[i].id, (*full)[i].id) << typed << " limit " << limit << " row " << i;
    }
  }
  auto one = searchGazetteer(*db, parseAddress("Hồ Văn"), 1);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->front().title, "Hồ Văn");
}

TEST(BuildMatchExpression, Table) {
  EXPECT_EQ(buildMatchExpression("ngo 165 cau giay", "name_norm"),
            R"(name_norm : ("ngo"* AND "165"* AND "cau"* AND "giay"*))");
  EXPECT_EQ(buildMatchExpression("ho"), R"("ho"*)");
  EXPECT_EQ(buildMatchExpression(""), "");
  EXPECT_EQ(buildMatchExpression("  ", "ward_norm"), "");
  EXPECT_EQ(buildMatchExpression("a\"b \"\" c"), R"("ab"* AND ""* AND "c"*)");
  EXPECT_EQ(buildMatchExpression("1 2 3 4 5 6 7 8 9 10"), R"("1"* AND "2"* AND "3"* AND "4"* AND "5"* AND "6"* AND "7"* AND "8"*)");
}

TEST_F(EngineTest, HostileTextCannotBreakTheMatchExpression) {
  ParsedAddress q;
  q.text = "x";
  for (std::string street : {"a\"b", "\"", "OR NEAR(a b) *", "name_norm : x", "a:b (c", "\" OR \"", "52/11 ^x"}) {
    q.street = street;
    auto r = searchGazetteer(*db_, q, 20);
    EXPECT_TRUE(r.ok()) << street << ": " << r.error();
    q.ward = street;
    r = searchGazetteer(*db_, q, 20);
    EXPECT_TRUE(r.ok()) << street << ": " << r.error();
    q.ward.reset();
  }
  // "52" matches the single token 52/11 by prefix.
  auto alley = ftsSearch(*db_, "52", "", 10);
  ASSERT_TRUE(alley.ok());
  ASSERT_EQ(alley->size(), 1u);
  EXPECT_EQ((*alley)[0].id, 16);
}

TEST(EngineFailures, MalformedBBoxFailsTheWholeSearch) {
  auto rows = cityRows();
  rows[8].bbox = "[105.85,21.02,105.86";  // the street Phố Hồ Hoàn Kiếm
  auto db = Gazetteer::open(testing::buildDatabase(rows));
  ASSERT_TRUE(db.ok());
  auto r = searchGazetteer(*db, parseAddress("Hồ Hoàn Kiếm"), 20);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("gz:9"), std::string::npos) << r.error();
  rows[8].bbox = "[1,2,3]";
  db = Gazetteer::open(testing::buildDatabase(rows));
  EXPECT_FALSE(searchGazetteer(*db, parseAddress("Hồ Hoàn Kiếm"), 20).ok());
  // A query that does not reach the row is unaffected.
  EXPECT_TRUE(searchGazetteer(*db, parseAddress("Kim Mã"), 20).ok());
}

TEST(EngineFailures, EmptyTokensRunNoQueryAndDatabaseErrorsFail) {
  // Without the full-text table any query fails: an empty text must not query at all.
  auto bytes = testing::modifyDatabase(testing::buildDatabase(cityRows()), "DROP TABLE places_fts");
  auto db = Gazetteer::open(bytes);
  ASSERT_TRUE(db.ok());
  auto empty = ftsSearch(*db, "", "ba dinh", 20);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  ParsedAddress blank;
  auto none = searchGazetteer(*db, blank, 20);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto failed = searchGazetteer(*db, parseAddress("Kim Mã"), 20);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("places_fts"), std::string::npos) << failed.error();
}

TEST_F(EngineTest, AnswerQueryParsesOnceForEveryKindOfText) {
  auto address = answerQuery(db_, "Số 5 ngõ 165 Cầu Giấy", 20);
  ASSERT_TRUE(address.ok()) << address.error();
  EXPECT_TRUE(std::holds_alternative<ParsedAddress>(address->parsed));
  EXPECT_EQ(address->description, "số 5 · ngõ 165 · đường/địa danh “cau giay”");
  EXPECT_EQ(address->results.size(), search("Số 5 ngõ 165 Cầu Giấy").size());

  auto coordinate = answerQuery(db_, "21.0287, 105.8525", 20);
  ASSERT_TRUE(coordinate.ok());
  EXPECT_EQ(coordinate->description, "");
  ASSERT_EQ(coordinate->results.size(), 1u);
  EXPECT_EQ(coordinate->results[0].kind, "coordinate");

  // Without a database the parse and a coordinate's result are still answered.
  auto offline = answerQuery(nullptr, "ngõ 165 Cầu Giấy", 20);
  ASSERT_TRUE(offline.ok());
  EXPECT_EQ(offline->description, "ngõ 165 · đường/địa danh “cau giay”");
  EXPECT_TRUE(offline->results.empty());
  EXPECT_EQ(answerQuery(nullptr, "21.0287, 105.8525", 20)->results.size(), 1u);

  auto blank = answerQuery(db_, "  ", 20);
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(toJson(*blank), R"({"parsed":null,"description":"","results":[]})");
}

TEST(ScorePlace, KindsLabelsAndBonuses) {
  PlaceRow row;
  row.id = 5;
  row.kind = "mystery";
  row.name = "Chợ Đồng Xuân";
  row.nameNorm = "cho dong xuan";
  auto r = scorePlace(row, "cho dong", 10);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->subtitle, "mystery");
  EXPECT_NEAR(r->score, 10 + 1 + 4, 1e-9);
  EXPECT_EQ(r->confidence, "approx");
  row.kind = "poi";
  row.category = "Chợ";
  row.ward = "Phường Hoàn Kiếm";
  r = scorePlace(row, "cho dong", 10);
  EXPECT_NEAR(r->score, 10 + 4 + 4 + 6, 1e-9);
  EXPECT_EQ(r->subtitle, "Chợ · Phường Hoàn Kiếm");
  EXPECT_EQ(r->confidence, "exact");
  r = scorePlace(row, "cho dong xuan", 10);
  EXPECT_NEAR(r->score, 10 + 4 + 8 + 6, 1e-9);
  row.category = std::string();
  row.ward = std::string();
  EXPECT_EQ(scorePlace(row, "x", 0)->subtitle, "Địa điểm");
}

}  // namespace
}  // namespace ordavia

namespace ordavia {
namespace {

// Wards and communes as they were before 1 July 2025: a query naming one lists the new
// wards that took it; an address naming one is restricted to them.
// Names that begin with a street type word, and landmarks beside the shops named after them.
TEST(SearchRanking, WholeNamesAndLandmarksComeFirst) {
  std::vector<FixtureRow> rows = cityRows();
  const std::vector<FixtureRow> more = {
      {"ward", "Phường Sơn Tây", {}, {}, "Phường Sơn Tây", "Đơn vị hành chính"},
      {"ward", "Phường Hai Bà Trưng", {}, {}, "Phường Hai Bà Trưng", "Đơn vị hành chính"},
      {"poi", "Phở Lâm", {}, {}, "Phường Hoàn Kiếm", "Nhà hàng"},
      {"poi", "Trường Tiểu học Đường Lâm", {}, {}, "Phường Sơn Tây", "Trường học"},
      {"place", "Đường Yên", {}, {}, "Phường Sơn Tây", "Thôn, làng"},
      {"poi", "Phở Yên", {}, {}, "Phường Hoàn Kiếm", "Nhà hàng"},
      {"poi", "K-Food Vincom Bà Triệu", {}, {}, "Phường Hai Bà Trưng", "Nhà hàng"},
      {"poi", "Vincom Center Bà Triệu", {}, {}, "Phường Hai Bà Trưng", "Trung tâm thương mại"},
      {"poi", "Bà Triệu Spa", {}, {}, "Phường Hai Bà Trưng", "Làm đẹp"},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  std::map<std::string, std::string> meta = testing::defaultMeta();
  meta["schema"] = "2";
  auto db = Gazetteer::open(testing::modifyDatabase(
      testing::buildDatabase(rows, meta),
      std::string(schema::kCreateOldUnits) + ";" + std::string(schema::kCreateOldUnitsIndex) +
          ";INSERT INTO old_units VALUES"
          "('Xã Đường Lâm','xa duong lam','duong lam','09592','Phường Sơn Tây',1),"
          "('Phường Phố Huế','phuong pho hue','pho hue','00001','Phường Hai Bà Trưng',1)"));
  ASSERT_TRUE(db.ok()) << db.error();

  struct Case {
    const char* typed;
    std::vector<std::string> titles;  // the first results, in order
    const char* note;                 // the note of the first result
  };
  const char* kExact = "Vị trí của chính đối tượng trong gói dữ liệu.";
  const char* kApprox = "Vị trí ước lượng tại điểm đại diện của tuyến/vùng.";
  const Case cases[] = {
      // The whole text is an old commune's name: its new ward before "Phở Lâm" (lam once "đường" is dropped).
      {"Đường Lâm", {"Phường Sơn Tây", "Phở Lâm"}, "Xã Đường Lâm (cũ) nay thuộc Phường Sơn Tây"},
      {"xã Đường Lâm", {"Phường Sơn Tây"}, "Xã Đường Lâm (cũ) nay thuộc Phường Sơn Tây"},
      // A village and a shop by their whole names.
      {"Đường Yên", {"Đường Yên", "Phở Yên"}, kExact},
      {"Phở Lâm", {"Phở Lâm"}, kExact},
      // Streets typed with their type word stay first, before an old ward of the same name.
      {"phố Huế", {"Phố Huế", "Phường Hai Bà Trưng"}, kApprox},
      {"đường Láng", {"Đường Láng"}, kApprox},
      {"Hồ Hoàn Kiếm", {"Hồ Hoàn Kiếm", "Phố Hồ Hoàn Kiếm"}, kExact},
      // The mall before the shop named after it; the shop by its own name.
      {"Vincom Bà Triệu", {"Vincom Center Bà Triệu", "K-Food Vincom Bà Triệu"}, kExact},
      {"K-Food Vincom", {"K-Food Vincom Bà Triệu"}, kExact},
      // Every word of the query, in order, after the landmark's first word.
      {"Vincom Triệu Bà", {"K-Food Vincom Bà Triệu", "Vincom Center Bà Triệu"}, kExact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = searchGazetteer(*db, parseAddress(c.typed), 20);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_GE(r->size(), c.titles.size());
    if (r->size() < c.titles.size()) continue;
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ((*r)[i].title, c.titles[i]) << i;
    EXPECT_EQ((*r)[0].note, c.note);
  }
}

TEST(OldUnits, SearchByOldNames) {
  auto ward = [](const char* name) { return FixtureRow{"ward", name, {}, {}, name, "Đơn vị hành chính"}; };
  std::vector<FixtureRow> rows = {
      ward("Phường Ba Đình"), ward("Phường Ngọc Hà"), ward("Phường Giảng Võ"), ward("Phường Hoàn Kiếm"),
      ward("Xã Thanh Trì"),
      {"street", "Phố Hàng Bạc", "Phố Hàng Bạc", {}, "Phường Hoàn Kiếm", "Đường phố"},
      {"street", "Phố Kim Mã", "Phố Kim Mã", {}, "Phường Giảng Võ", "Đường phố"},
      {"address", "5 Phố Hàng Gà", "Phố Hàng Gà", "5", "Phường Hoàn Kiếm", "Số nhà"},
      {"address", "5 Phố Hàng Gà", "Phố Hàng Gà", "5", "Phường Giảng Võ", "Số nhà"},
      {"street", "Phố Hàng Gà", "Phố Hàng Gà", {}, "Phường Giảng Võ", "Đường phố"},
  };
  for (auto& r : rows) r.ref = r.kind == "street" ? std::nullopt : std::optional<std::string>("node/1");
  std::map<std::string, std::string> meta = testing::defaultMeta();
  meta["schema"] = "2";
  std::string bytes = testing::modifyDatabase(
      testing::buildDatabase(rows, meta),
      std::string(schema::kCreateOldUnits) + ";" + std::string(schema::kCreateOldUnitsIndex) +
          ";INSERT INTO old_units VALUES"
          "('Phường Kim Mã','phuong kim ma','kim ma','00028','Phường Ba Đình',0),"
          "('Phường Kim Mã','phuong kim ma','kim ma','00028','Phường Ngọc Hà',0),"
          "('Phường Kim Mã','phuong kim ma','kim ma','00028','Phường Giảng Võ',0),"
          "('Phường Hàng Bạc','phuong hang bac','hang bac','00061','Phường Hoàn Kiếm',1),"
          "('Phường Cửa Đông','phuong cua dong','cua dong','00055','Phường Hoàn Kiếm',0),"
          "('Phường Cửa Đông','phuong cua dong','cua dong','00055','Phường Ba Đình',0),"
          "('Xã Tân Triều','xa tan trieu','tan trieu','09787','Xã Thanh Trì',1)");
  auto db = Gazetteer::open(bytes);
  ASSERT_TRUE(db.ok()) << db.error();
  auto verified = verifyGazetteer(bytes);
  EXPECT_TRUE(verified.ok()) << verified.toJson();

  struct Case {
    const char* typed;
    std::vector<std::string> titles;  // the first results, in order
    const char* note;                 // the note of the first result
  };
  const std::string kimMa = "Phường Kim Mã (cũ) nay thuộc Phường Ba Đình, Phường Ngọc Hà, Phường Giảng Võ";
  const Case cases[] = {
      // A partial merge: every new ward that took part of it.
      {"phường Kim Mã", {"Phường Ba Đình", "Phường Ngọc Hà", "Phường Giảng Võ"}, kimMa.c_str()},
      // A whole merge, typed with and without diacritics.
      {"phường Hàng Bạc", {"Phường Hoàn Kiếm"}, "Phường Hàng Bạc (cũ) nay thuộc Phường Hoàn Kiếm"},
      {"xa tan trieu", {"Xã Thanh Trì"}, "Xã Tân Triều (cũ) nay thuộc Xã Thanh Trì"},
      // A plain name: the street first, then the new ward of the old ward of that name.
      {"Hàng Bạc", {"Phố Hàng Bạc", "Phường Hoàn Kiếm"}, "Vị trí ước lượng tại điểm đại diện của tuyến/vùng."},
      // An address with an old ward keeps only the new wards that took it.
      {"5 Hàng Gà, phường Cửa Đông", {"5 Phố Hàng Gà"}, "Vị trí của chính đối tượng trong gói dữ liệu."},
      // A current ward name is not an old one.
      {"phường Ba Đình", {"Phường Ba Đình"}, "Vị trí ước lượng tại điểm đại diện của tuyến/vùng."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = searchGazetteer(*db, parseAddress(c.typed), 20);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_GE(r->size(), c.titles.size());
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ((*r)[i].title, c.titles[i]) << i;
    EXPECT_EQ((*r)[0].note, c.note);
    EXPECT_EQ((*r)[0].confidence, (*r)[0].kind == "address" ? "exact" : "approx");
  }
  // The parse line names the old unit and, for an address, the new wards searched.
  const std::pair<const char*, const char*> described[] = {
      {"phường Kim Mã", "Phường Kim Mã (cũ) → nay thuộc Phường Ba Đình, Phường Ngọc Hà, Phường Giảng Võ"},
      {"xa tan trieu", "Xã Tân Triều (cũ) → nay thuộc Xã Thanh Trì"},
      {"5 Hàng Gà, phường Cửa Đông",
       "số 5 · đường/địa danh “hang ga” · Phường Cửa Đông (cũ) → nay thuộc Phường Hoàn Kiếm, Phường Ba Đình"
       " · chỉ tìm trong Phường Hoàn Kiếm, Phường Ba Đình"},
      // Current wards and names no unit had keep the plain wording.
      {"phường Ba Đình", "phường/xã “ba dinh”"},
      {"phường Không Có", "phường/xã “khong co”"},
  };
  for (const auto& [typed, description] : described) {
    SCOPED_TRACE(typed);
    auto answer = answerQuery(&*db, typed, 20);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->description, description);
  }
  // The ward that took the old ward, with the note, after the street.
  auto plain = searchGazetteer(*db, parseAddress("Hàng Bạc"), 20);
  ASSERT_TRUE(plain.ok() && plain->size() >= 2);
  EXPECT_EQ((*plain)[1].note, "Phường Hàng Bạc (cũ) nay thuộc Phường Hoàn Kiếm");
  // The address of the same number and street in a ward that did not take Cửa Đông is left out.
  auto address = searchGazetteer(*db, parseAddress("5 Hàng Gà, phường Cửa Đông"), 20);
  ASSERT_TRUE(address.ok());
  for (const auto& res : *address) EXPECT_NE(res.subtitle, "Số nhà · Phường Giảng Võ") << res.title;
  EXPECT_EQ((*address)[0].subtitle, "Số nhà · Phường Hoàn Kiếm");
  // A file without old units (schema 1) searches as before.
  auto old = Gazetteer::open(testing::buildDatabase(rows));
  ASSERT_TRUE(old.ok());
  auto none = searchGazetteer(*old, parseAddress("phường Kim Mã"), 20);
  ASSERT_TRUE(none.ok());
  for (const auto& res : *none) EXPECT_EQ(res.note.find("(cũ)"), std::string::npos);
}

}  // namespace
}  // namespace ordavia
