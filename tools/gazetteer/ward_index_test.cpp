// The ward a row is placed in when the government's ward layer is given, on a small fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gazetteer/build_fixture.hpp"
#include "search/core/verify.hpp"

using namespace ordavia;
using namespace ordavia::gazetteer::testing;

// Two OSM boundaries with a 100 m gap between them; the government's polygons of the same
// wards meet at another line. With the government's layer given, a row takes the ward of
// the layer's polygon holding it, as point information does: in the OSM gap, and also
// where the OSM boundary says otherwise; a ward row's point lies in its own layer polygon.
TEST(GazetteerWardLayer, RowsTakeTheWardOfTheLayer) {
  Fixture f("ordavia-gazetteer-ward-layer");
  auto square = [](double west, double east) {
    auto n = [](double v) { return std::to_string(v); };
    return R"({"type":"Polygon","coordinates":[[[)" + n(west) + ",21.0],[" + n(east) + ",21.0],[" + n(east) + ",21.01],[" +
           n(west) + ",21.01],[" + n(west) + ",21.0]]]}";
  };
  gazetteer::BuildOptions o = f.options();
  o.wards = f.write("osm.geojson",
                    R"({"type":"FeatureCollection","features":[)"
                    R"({"type":"Feature","id":"relation/11","properties":{"name":"Phường Thử Nghiệm","ma_xa":"00001"},"geometry":)" +
                        square(105.0, 105.0095) +
                        R"(},{"type":"Feature","id":"relation/12","properties":{"name":"Xã Bên Cạnh","ma_xa":"00002"},"geometry":)" +
                        square(105.0105, 105.02) + "}]}");
  o.wards_layer = f.write("gov.geojson",
                          R"({"type":"FeatureCollection","features":[)"
                          R"({"type":"Feature","properties":{"ten":"Phường Thử Nghiệm","ma_xa":"00001"},"geometry":)" +
                              square(105.0, 105.004) +
                              R"(},{"type":"Feature","properties":{"ten":"Xã Bên Cạnh","ma_xa":"00002"},"geometry":)" +
                              square(105.004, 105.02) + "}]}");
  auto place = [](int id, double lon, const char* name) {
    return " <node id=\"" + std::to_string(id) + "\" version=\"1\" lat=\"21.005\" lon=\"" + std::to_string(lon) +
           "\">\n  <tag k=\"place\" v=\"village\"/>\n  <tag k=\"name\" v=\"" + name + "\"/>\n </node>\n";
  };
  o.osm = {f.write("places.osm", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n" +
                                     place(1, 105.002, "Thôn Trong") + place(2, 105.0093, "Thôn Ranh") +
                                     place(3, 105.0100, "Thôn Khe") + place(4, 105.0150, "Thôn Xa") +
                                     place(5, 105.0300, "Thôn Ngoài") + "</osm>\n")};
  o.osm_timestamp = "2024-01-01T00:00:00Z";
  gazetteer::BuildReport r;
  ASSERT_EQ(gazetteer::build(o, r), "");
  std::string dbz = bytes::read_file(o.out).value_or("");
  EXPECT_EQ(column(dbz, f.dir, "SELECT name || '|' || ifnull(ward, '-') FROM places WHERE kind = 'place' ORDER BY name"),
            (std::vector<std::string>{"Thôn Khe|Xã Bên Cạnh", "Thôn Ngoài|-", "Thôn Ranh|Xã Bên Cạnh",
                                      "Thôn Trong|Phường Thử Nghiệm", "Thôn Xa|Xã Bên Cạnh"}));
  // The OSM extent's centre of Thử Nghiệm (105.00475) lies in the layer's Bên Cạnh: the
  // ward row's point is moved into its own polygon; the row keeps its OSM relation.
  auto wards = column(dbz, f.dir, "SELECT lon || '|' || ref FROM places WHERE kind = 'ward' ORDER BY id");
  ASSERT_EQ(wards.size(), 2u);
  EXPECT_LT(std::stod(wards[0].substr(0, wards[0].find('|'))), 105.004) << wards[0];
  EXPECT_EQ(wards[0].substr(wards[0].find('|') + 1), "relation/11");

  // Without the layer, the OSM boundaries decide and the gap has no ward.
  o.wards_layer.clear();
  ASSERT_EQ(gazetteer::build(o, r), "");
  dbz = bytes::read_file(o.out).value_or("");
  EXPECT_EQ(column(dbz, f.dir, "SELECT name || '|' || ifnull(ward, '-') FROM places WHERE kind = 'place' ORDER BY name"),
            (std::vector<std::string>{"Thôn Khe|-", "Thôn Ngoài|-", "Thôn Ranh|Phường Thử Nghiệm",
                                      "Thôn Trong|Phường Thử Nghiệm", "Thôn Xa|Xã Bên Cạnh"}));

  // A layer that names other wards is refused.
  o.wards_layer = f.write("other.geojson", R"({"type":"FeatureCollection","features":[)"
                                           R"({"type":"Feature","properties":{"ten":"Phường Khác","ma_xa":"00009"},"geometry":)" +
                                               square(105.0, 105.02) + "}]}");
  EXPECT_NE(gazetteer::build(o, r).find("Phường Khác is not one of the wards"), std::string::npos);
}
