#include "refdata/refdata.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "basics/json.hpp"
#include "common/bytes.hpp"

namespace ordavia::refdata {
namespace {

namespace fs = std::filesystem;

class RefdataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("refdata_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    bytes::write_file(path, text);
    return path;
  }
  static std::string line_feature(const std::string& props, const std::string& coords) {
    return "{\"type\":\"Feature\",\"properties\":" + props + ",\"geometry\":{\"type\":\"LineString\",\"coordinates\":" +
           coords + "}}";
  }
  static std::string collection(const std::vector<std::string>& features) {
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (size_t i = 0; i < features.size(); ++i) out += (i ? "," : "") + features[i];
    return out + "]}";
  }
  fs::path dir_;
};

json::Value parsed(const Layer& l) {
  auto doc = json::parse(l.geojson);
  EXPECT_TRUE(doc.ok());
  return *doc;
}

TEST(JoinLines, JoinsPiecesWhereExactlyTwoEndsMeet) {
  // a→b and c←b (reversed) join; a third piece at a fork stays apart; a ring stays open.
  geo::Line a{{0, 0}, {0.01, 0}}, b{{0.02, 0}, {0.01, 0}};
  auto joined = join_lines({a, b});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].size(), 3u);
  EXPECT_DOUBLE_EQ(joined[0].front().lon, 0);
  EXPECT_DOUBLE_EQ(joined[0].back().lon, 0.02);

  geo::Line fork{{0.01, 0}, {0.01, 0.01}};
  EXPECT_EQ(join_lines({a, b, fork}).size(), 3u);

  geo::Line r1{{0, 0}, {0.01, 0}, {0.01, 0.01}}, r2{{0.01, 0.01}, {0, 0.01}, {0, 0}};
  auto ring = join_lines({r1, r2});
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].size(), 5u);
}

TEST_F(RefdataTest, RiverFromOsmLinesJoinedAndNaturalEarthOnlyWhereOsmHasNone) {
  // Two OSM pieces meeting at 105.85; a canal and another river stay out. The coarse line
  // runs 300 m beside them, winds 2.2 km off at a bend, and then runs on 10 km further
  // east where OSM has nothing.
  std::string tiles = write(
      "waterways.geojson",
      collection({line_feature(R"({"class":"river","name":"Sông Hồng"})", "[[105.80,21.05],[105.85,21.05]]"),
                  line_feature(R"({"class":"river","name":"Sông Hồng"})", "[[105.90,21.05],[105.85,21.05]]"),
                  line_feature(R"({"class":"canal","name":"Sông Hồng"})", "[[105.80,21.06],[105.90,21.06]]"),
                  line_feature(R"({"class":"river","name":"Sông Đuống"})", "[[105.80,21.07],[105.90,21.07]]")}));
  std::string ne = write("ne.geojson", collection({line_feature(R"({"name":"Hong","name_vi":"Hồng","ne_id":7})",
                                                                "[[105.80,21.0527],[105.85,21.07],[105.90,21.0527],[106.00,21.0527]]"),
                                                   line_feature(R"({"name":"Da","name_vi":"Đà"})",
                                                                "[[105.80,21.10],[106.00,21.10]]")}));
  std::string error;
  Layer l = red_river({tiles}, {ne}, geo::kHanoi, error);
  ASSERT_TRUE(error.empty()) << error;
  auto doc = parsed(l);
  const auto& f = doc["features"].items();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0]["properties"]["name"].as_string(), "Sông Hồng");
  EXPECT_EQ(f[0]["properties"]["waterway"].as_string(), "river");
  EXPECT_TRUE(f[0]["properties"]["osm_id"].is_null());
  EXPECT_TRUE(f[0]["id"].is_number());
  EXPECT_EQ(f[0]["geometry"]["coordinates"].items().size(), 3u);  // the two pieces as one line
  EXPECT_EQ(f[1]["properties"]["source"].as_string(), "Natural Earth");
  // Natural Earth only east of the OSM line (within the city box, which ends at 106.02).
  double west = 1e9;
  for (const auto& c : f[1]["geometry"]["coordinates"].items()) west = std::min(west, c.items()[0].as_number());
  EXPECT_GT(west, 105.90);

  // Without an OSM line the coarse one stands whole; with neither, a clear error.
  l = red_river({}, {ne}, geo::kHanoi, error);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(l.features, 1u);
  red_river({}, {}, geo::kHanoi, error);
  EXPECT_FALSE(error.empty());
}

TEST_F(RefdataTest, MetroTakesLineThreeWhereNoIdBearingTrackStandsAndLeavesTwoADuplicatesOut) {
  std::string track = write("track.geojson", collection({line_feature(
      R"({"name":"Tuyến 2A Cát Linh – Hà Đông","ref":"2A","source":"OpenStreetMap route relation 9684066"})",
      "[[105.82,21.02],[105.82,21.00]]")}));
  std::string tiles = write(
      "rail.geojson",
      collection({
          // 2A again, 3 m beside the id-bearing track: stays out.
          line_feature(R"({"class":"subway","name":"Tuyến đường sắt đô thị số 2A"})", "[[105.82003,21.02],[105.82003,21.00]]"),
          // Line 3 where nothing stands (elevated), and its yard.
          line_feature(R"({"class":"subway","name":"Tuyến đường sắt đô thị số 3","brunnel":"bridge"})",
                       "[[105.75,21.05],[105.78,21.04]]"),
          line_feature(R"({"class":"subway","name":"Tuyến đường sắt đô thị số 3","service":"yard"})",
                       "[[105.74,21.06],[105.745,21.06]]"),
          // A rail line is no metro.
          line_feature(R"({"class":"rail","name":"Đường sắt Thống Nhất"})", "[[105.84,21.02],[105.84,21.00]]"),
          // Station areas: a new one, and one twice (the second copy stays out); an unnamed one.
          line_feature(R"({"class":"station","name":"Cầu Giấy"})",
                       "[[105.79,21.03],[105.791,21.03],[105.791,21.031],[105.79,21.031],[105.79,21.03]]"),
          line_feature(R"({"class":"station","name":"Cầu  giấy"})", "[[105.7901,21.0301],[105.7905,21.0302]]"),
          line_feature(R"({"class":"station"})", "[[105.70,21.03],[105.701,21.03]]"),
      }));
  osm::Store store;
  std::string error;
  Layer l = metro(store, {track}, {tiles}, error);
  ASSERT_TRUE(error.empty()) << error;
  auto doc = parsed(l);
  const auto& f = doc["features"].items();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0]["properties"]["osm_id"].as_string(), "relation/9684066");
  EXPECT_EQ(f[1]["properties"]["name"].as_string(), "Tuyến đường sắt đô thị số 3");
  EXPECT_EQ(f[1]["properties"]["railway"].as_string(), "subway");
  EXPECT_TRUE(f[1]["properties"]["osm_id"].is_null());
  EXPECT_TRUE(f[1]["properties"]["status"].is_null());
  EXPECT_EQ(f[2]["properties"]["status"].as_string(), "yard");
  EXPECT_EQ(f[3]["properties"]["name"].as_string(), "Ga Cầu Giấy");
  EXPECT_EQ(f[3]["properties"]["kind"].as_string(), "Nhà ga");
  EXPECT_EQ(f[3]["geometry"]["type"].as_string(), "Point");
  for (const auto& x : f) EXPECT_TRUE(x["id"].is_number());
}

}  // namespace
}  // namespace ordavia::refdata

namespace ordavia::refdata {
namespace {

// Over the built data: the shipped centre line runs inside OSM's water area of the river
// for most of its length (the coarse line it replaced strayed up to a kilometre).
TEST(RefdataBuilt, RedRiverLiesInsideTheRiverArea) {
  auto river = json::parse_file(ORDAVIA_PUBLIC_DIR "/data/ref/red-river.geojson");
  auto area_doc = json::parse_file(ORDAVIA_SHARED_DATA_DIR "/water/red_river_area_omt_2021-08.geojson");
  if (!river.ok() || !area_doc.ok()) GTEST_SKIP() << "built data or the river area is missing";
  geo::MultiPolygon area;
  for (const auto& f : (*area_doc)["features"].items())
    if (auto mp = geo::read_polygons(f["geometry"])) area.insert(area.end(), mp->begin(), mp->end());
  double total = 0, inside = 0, osm_total = 0, osm_inside = 0;
  for (const auto& f : (*river)["features"].items()) {
    bool coarse = f["properties"]["source"].is_string();
    auto lines = geo::read_lines(f["geometry"]);
    ASSERT_TRUE(lines);
    for (const auto& l : *lines)
      for (size_t i = 1; i < l.size(); ++i) {
        double m = geo::length_m({l[i - 1], l[i]});
        geo::Point mid{(l[i - 1].lon + l[i].lon) / 2, (l[i - 1].lat + l[i].lat) / 2};
        bool in = geo::contains(area, mid);
        total += m, inside += in ? m : 0;
        if (!coarse) osm_total += m, osm_inside += in ? m : 0;
      }
  }
  ASSERT_GT(osm_total, 0);
  std::printf("red river: %.1f of %.1f km inside the river area (%.3f); OSM lines %.1f of %.1f km (%.3f)\n",
              inside / 1000, total / 1000, inside / total, osm_inside / 1000, osm_total / 1000, osm_inside / osm_total);
  EXPECT_GT(inside / total, 0.8);
}

}  // namespace
}  // namespace ordavia::refdata
