// The gazetteer the data build shipped, searched as the application searches it: the
// places every resident knows come first, whichever input holds them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "search/core/database_file.hpp"
#include "search/core/engine.hpp"
#include "search/core/gazetteer.hpp"
#include "search/core/parse.hpp"

namespace ordavia {
namespace {

class BuiltGazetteer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto bytes = readDatabaseFile(ORDAVIA_BUILT_GAZETTEER);
    if (!bytes) return;
    auto db = Gazetteer::open(*bytes);
    if (db) db_.emplace(std::move(*db));
  }
  void SetUp() override {
    if (!db_) GTEST_SKIP() << "no built gazetteer at " << ORDAVIA_BUILT_GAZETTEER << " (run tools/build-data.sh)";
  }
  static std::vector<SearchResult> search(const std::string& text) {
    auto parsed = parseQuery(text);
    auto* address = std::get_if<ParsedAddress>(&parsed);
    EXPECT_NE(address, nullptr) << text;
    if (!address) return {};
    auto results = searchGazetteer(*db_, *address, 5);
    EXPECT_TRUE(results) << results.error();
    return results ? *results : std::vector<SearchResult>{};
  }
  static inline std::optional<Gazetteer> db_;
};

// The worked example: the lake ranks above the street named after it and above the area
// Hoàn Kiếm, and choosing it shows all its water.
TEST_F(BuiltGazetteer, HoHoanKiemIsTheLake) {
  auto results = search("Hồ Hoàn Kiếm");
  ASSERT_GE(results.size(), 2u);
  const SearchResult& lake = results[0];
  EXPECT_EQ(lake.title, "Hồ Hoàn Kiếm");
  EXPECT_EQ(lake.kind, "place");
  EXPECT_EQ(lake.subtitle.rfind("Hồ, ao", 0), 0u) << lake.subtitle;
  ASSERT_TRUE(lake.bbox.has_value());
  const auto& [west, south, east, north] = *lake.bbox;
  EXPECT_GT(north - south, 0.004);  // the lake is about 600 m long
  EXPECT_TRUE(lake.lon > west && lake.lon < east && lake.lat > south && lake.lat < north);
  EXPECT_EQ(results[1].title, "Phố Hồ Hoàn Kiếm");
}

// Landmarks of every kind come first, with their own label (the kinds added for bus
// stations, airports, malls and pagodas among them).
TEST_F(BuiltGazetteer, LandmarksComeFirst) {
  struct Case {
    const char* query;
    const char* kind;
    const char* category;
  } cases[] = {
      {"Chùa Trấn Quốc", "poi", "Chùa, đền"},
      {"Bến xe Mỹ Đình", "poi", "Bến xe"},
      {"Sân bay Nội Bài", "poi", "Sân bay"},
      {"AEON Mall Long Biên", "poi", "Trung tâm thương mại"},
      {"Bệnh viện Bạch Mai", "poi", "Bệnh viện"},
      {"Ga Nhổn", "station", "Nhà ga đường sắt đô thị"},
      {"Hồ Tây", "place", "Hồ, ao"},
      {"Hồ Đồng Mô", "place", "Hồ, ao"},
      {"Chùa Hương", "poi", "Chùa, đền"},
  };
  for (const auto& c : cases) {
    auto results = search(c.query);
    ASSERT_FALSE(results.empty()) << c.query;
    EXPECT_EQ(results[0].kind, c.kind) << c.query << " -> " << results[0].title;
    EXPECT_EQ(results[0].subtitle.rfind(c.category, 0), 0u) << c.query << " -> " << results[0].title << " · " << results[0].subtitle;
  }
}

// Every house number is what is written on a door: no address, floor or building in it.
TEST_F(BuiltGazetteer, HouseNumbersAreDoorNumbers) {
  auto st = db_->prepare("SELECT housenumber FROM places WHERE kind = 'address'");
  ASSERT_TRUE(st) << st.error();
  size_t rows = 0;
  while (st->step()) {
    std::string n = st->text(0);
    ++rows;
    EXPECT_EQ(n.find_first_of(" ,;"), std::string::npos) << n;
    for (unsigned char ch : n) EXPECT_LT(ch, 0x80) << n;
  }
  EXPECT_GT(rows, 0u);
}

}  // namespace
}  // namespace ordavia
