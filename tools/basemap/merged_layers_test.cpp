#include "basemap/merged_layers.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "common/bytes.hpp"

using namespace ordavia;

namespace {

std::string write(const std::string& name, const std::string& body) {
  std::string path = testing::TempDir() + "ordavia-merged-" + name;
  EXPECT_TRUE(bytes::write_file(path, body));
  return path;
}

// GeoJSON text of one feature.
std::string feature(const std::string& props, const std::string& type, const std::string& coords) {
  return "{\"type\":\"Feature\",\"properties\":{" + props + "},\"geometry\":{\"type\":\"" + type +
         "\",\"coordinates\":" + coords + "}}";
}
std::string collection(std::initializer_list<std::string> features) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  bool first = true;
  for (const auto& f : features) out += (first ? "" : ",") + f, first = false;
  return out + "]}";
}
// A square polygon's coordinates, `d` degrees wide, at (lon, lat).
std::string square(double lon, double lat, double d) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "[[[%.6f,%.6f],[%.6f,%.6f],[%.6f,%.6f],[%.6f,%.6f],[%.6f,%.6f]]]", lon, lat, lon + d, lat,
                lon + d, lat + d, lon, lat + d, lon, lat);
  return buf;
}

struct Drawn {
  std::vector<std::pair<geo::Line, osm::Tags>> lines;
  std::vector<std::pair<geo::Polygon, osm::Tags>> areas;
  std::vector<std::pair<geo::Point, osm::Tags>> points;
  size_t count(std::string_view key, std::string_view value, std::string_view name = "") const {
    size_t n = 0;
    auto match = [&](const osm::Tags& t) {
      return osm::tag(t, key) == value && (name.empty() || osm::tag(t, "name") == name);
    };
    for (const auto& [g, t] : lines) n += match(t);
    for (const auto& [g, t] : areas) n += match(t);
    for (const auto& [g, t] : points) n += match(t);
    return n;
  }
};

}  // namespace

// A small city: OSM (with ids) maps Phố Huế and Hồ Tây; the tiles of 2021 hold the
// same street and lake again, a road of an outer commune, a pond, a village; two
// exports without ids hold a lake each (2026 and 2018), and a coarse surface covers
// the OSM lake and a river far away.
TEST(MergedLayers, TilesFillOnlyWhatTheOsmInputsLack) {
  std::string osm = write("city.osm",
                          "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n"
                          "<node id='1' lat='21.0200' lon='105.8500'/><node id='2' lat='21.0200' lon='105.8540'/>"
                          "<way id='10'><nd ref='1'/><nd ref='2'/><tag k='highway' v='tertiary'/>"
                          "<tag k='name' v='Phố Huế'/></way>\n"
                          "<node id='3' lat='21.0500' lon='105.8200'/><node id='4' lat='21.0500' lon='105.8300'/>"
                          "<node id='5' lat='21.0600' lon='105.8300'/><node id='6' lat='21.0600' lon='105.8200'/>"
                          "<way id='11'><nd ref='3'/><nd ref='4'/><nd ref='5'/><nd ref='6'/><nd ref='3'/>"
                          "<tag k='natural' v='water'/><tag k='name' v='Hồ Tây'/></way>\n</osm>\n");
  osm::Store store;
  ASSERT_EQ(store.load(osm), "");

  basemap::MergedInputs in;
  in.clip = geo::BBox{105.2, 20.5, 106.1, 21.5};
  in.tile_roads = {{write("roads.geojson",
                          collection({feature("\"class\":\"tertiary\",\"name\":\"Phố Huế\"", "LineString",
                                              "[[105.8500,21.02003],[105.8540,21.02003]]"),
                                      feature("\"class\":\"minor\",\"oneway\":1", "LineString",
                                              "[[105.4000,21.1000],[105.4050,21.1000]]"),
                                      feature("\"class\":\"pier\"", "LineString", "[[105.41,21.1],[105.42,21.1]]")})),
                    "2021-08-05"}};
  in.tile_water = {{write("water.geojson", collection({feature("\"omt_class\":\"lake\",\"name\":\"Hồ Tây\"", "Polygon",
                                                               square(105.8201, 21.0501, 0.0098)),
                                                       feature("\"omt_class\":\"lake\",\"name\":\"Hồ Mới\"", "Polygon",
                                                               square(105.7000, 21.0000, 0.002)),
                                                       feature("\"omt_class\":\"lake\",\"name\":\"Hồ Cũ\"", "Polygon",
                                                               square(105.6000, 21.0000, 0.002))})),
                    "2021-08-05"}};
  // Given in the wrong order on purpose: precedence follows the dates.
  in.lakes = {{write("lakes-2018.geojson",
                     collection({feature("\"name\":\"Hồ Cũ 2018\"", "Polygon", square(105.6000, 21.0000, 0.002))})),
               "2018-01-01"},
              {write("lakes-2026.geojson",
                     collection({feature("\"name\":\"Hồ Mới 2026\"", "Polygon", square(105.7000, 21.0000, 0.002))})),
               "2026-03-01"}};
  in.tile_places = {{write("places.geojson",
                           collection({feature("\"class\":\"village\",\"name\":\"Thôn Đông\"", "Point", "[105.40,21.10]")})),
                     "2021-08-05"}};
  in.coarse_water = write("coarse.geojson", collection({feature("", "Polygon", square(105.8150, 21.0450, 0.02)),
                                                         feature("", "Polygon", square(105.9500, 20.6000, 0.03))}));

  Drawn drawn;
  basemap::MergeSink sink{[&](const geo::Line& l, osm::Tags t) { drawn.lines.emplace_back(l, std::move(t)); },
                          [&](const geo::Polygon& p, osm::Tags t) { drawn.areas.emplace_back(p, std::move(t)); },
                          [&](geo::Point p, osm::Tags t) { drawn.points.emplace_back(p, std::move(t)); }};
  basemap::MergeStats stats;
  ASSERT_EQ(basemap::merge_layers(in, store, sink, stats), "");

  // Roads: the duplicate of Phố Huế stays out, the commune's road enters with its
  // class and one-way; what the map does not draw (piers) is not offered.
  EXPECT_EQ(drawn.count("highway", "tertiary"), 0u);
  ASSERT_EQ(drawn.count("highway", "residential"), 1u);
  EXPECT_EQ(drawn.count("oneway", "yes"), 1u);
  EXPECT_EQ(stats.layers["roads"].standing, 1u);
  EXPECT_EQ(stats.layers["roads"].offered, 2u);
  // Water: the tiles' Hồ Tây gives way to OSM's; the 2026 export wins over the 2021
  // tiles, the 2021 tiles over the 2018 export.
  EXPECT_EQ(drawn.count("name", "Hồ Tây"), 0u);
  EXPECT_EQ(drawn.count("name", "Hồ Mới 2026"), 1u);
  EXPECT_EQ(drawn.count("name", "Hồ Mới"), 0u);
  EXPECT_EQ(drawn.count("name", "Hồ Cũ"), 1u);
  EXPECT_EQ(drawn.count("name", "Hồ Cũ 2018"), 0u);
  // The village enters as a place label.
  EXPECT_EQ(drawn.count("place", "village", "Thôn Đông"), 1u);
  // The coarse surface: nothing of it near the OSM lake; the far river stays.
  size_t coarse = 0;
  for (const auto& [p, t] : drawn.areas) {
    if (osm::tag(t, "ordavia:layer") != "water") continue;
    ++coarse;
    EXPECT_FALSE(geo::contains(p, {105.835, 21.055})) << "coarse water beside the OSM lake";
    EXPECT_TRUE(geo::contains(p, {105.965, 20.615}));
  }
  EXPECT_EQ(coarse, 1u);
}
