/*
 * Checks the shared helpers of the data tools against fixed answers: digests, polygon and clipping
 * geometry, and the choice between copies of an element loaded from several inputs. The store test
 * writes small inputs to temporary files, because loading goes by path, and replays them in
 * different orders with a new store each time.
 */
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "common/geo.hpp"
#include "basics/json.hpp"
#include "common/osm_store.hpp"

using namespace ordavia;

TEST(Bytes, Sha256KnownAnswers) {
  EXPECT_EQ(bytes::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(bytes::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A long input runs the hash over many blocks, which the short ones above do not.
  EXPECT_EQ(bytes::sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // 55 and 56 bytes straddle the one/two final block boundary.
  EXPECT_EQ(bytes::sha256_hex(std::string(56, 'a')),
            "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

TEST(Geo, PointInPolygonWithHoleAndInteriorPoint) {
  // A 10 by 10 square with a 2 by 2 hole in its middle. The centre of its bounds, (5, 5), falls in
  // the hole, so the last check of this test also forces the search for another interior point.
  geo::Polygon square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}}};
  EXPECT_TRUE(geo::contains(square, {1, 1}));
  EXPECT_FALSE(geo::contains(square, {5, 5}));   // in the hole
  EXPECT_FALSE(geo::contains(square, {11, 5}));
  // A C shape whose bbox centre is outside: the interior point must be inside.
  geo::MultiPolygon c{{{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {10, 8}, {10, 10}, {0, 10}, {0, 0}}, {}}};
  geo::Point p = geo::interior_point(c);
  EXPECT_TRUE(geo::contains(c, p));
  EXPECT_TRUE(geo::contains(square, geo::interior_point({square})));
}

TEST(Geo, ClipsPolygonsAndLinesToABox) {
  geo::MultiPolygon big{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}}};
  // The box lies wholly inside the square, so the result must be the box itself: west 2, north 5.
  auto clipped = geo::clip(big, geo::BBox{2, 3, 4, 5});
  ASSERT_EQ(clipped.size(), 1u);
  auto b = geo::bounds(clipped);
  EXPECT_DOUBLE_EQ(b.west, 2);
  EXPECT_DOUBLE_EQ(b.north, 5);
  // The line runs east at latitude 1, turns outside the box at longitude 10 and comes back at
  // latitude 3. It crosses the box twice, and the two crossings must not be connected.
  auto pieces = geo::clip(geo::Line{{0, 1}, {10, 1}, {10, 3}, {0, 3}}, geo::BBox{2, 0, 4, 5});
  EXPECT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(geo::clip(geo::Line{{20, 20}, {30, 30}}, geo::BBox{0, 0, 1, 1}).empty());
}

namespace {
// The part after the last "-" later serves as the label in the trace, so a name should hold no "-"
// of its own.
std::string write_temp(const std::string& name, const std::string& content) {
  std::string path = testing::TempDir() + "ordavia-store-" + name;
  EXPECT_TRUE(bytes::write_file(path, content));
  return path;
}
std::string osm_xml(const std::string& body) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n" + body + "</osm>\n";
}
}  // namespace

// Where inputs hold the same element, the newer copy wins whatever the load order.
TEST(OsmStore, NewestCopyWins) {
  // Versions decide when both copies carry one.
  std::string v3 = write_temp("v3.osm", osm_xml(
      "<node id='1' version='3' timestamp='2020-01-01T00:00:00Z' lat='21' lon='105'><tag k='name' v='v3'/></node>\n"));
  // Its timestamp is five years later than that of v3 but its version is lower, so a winning v3
  // shows that versions outrank timestamps.
  std::string v2 = write_temp("v2.osm", osm_xml(
      "<node id='1' version='2' timestamp='2025-01-01T00:00:00Z' lat='21' lon='105'><tag k='name' v='v2'/></node>\n"));
  // No metadata: the declared data date decides.
  std::string plain = write_temp("plain.osm", osm_xml(
      "<node id='1' lat='21' lon='105'><tag k='name' v='plain'/></node>\n"
      "<node id='2' lat='21' lon='105.1'/><node id='3' lat='21.1' lon='105.1'/>\n"
      "<way id='7'><nd ref='2'/><nd ref='3'/><tag k='name' v='old way'/></way>\n"));
  std::string plain2 = write_temp("plain2.osm", osm_xml("<node id='1' lat='21' lon='105'><tag k='name' v='plain2'/></node>\n"));
  // An Overpass answer: its base time dates its elements; a centre-only way.
  std::string overpass = write_temp("answer.json", R"({"osm3s":{"timestamp_osm_base":"2024-09-27T16:31:45Z"},
    "elements":[{"type":"node","id":1,"lat":21,"lon":105,"tags":{"name":"overpass"}},
                {"type":"way","id":7,"center":{"lat":21.05,"lon":105.1},"tags":{"name":"new way"}}]})");
  // Inputs in load order, each with its declared date, and the names expected on node 1 and way 7.
  // An empty way_name skips the way checks, for inputs that contain no way.
  struct Case {
    std::vector<osm::Input> inputs;
    std::string node_name, way_name;
  };
  // The answer's base time falls on 2024-09-27, so it beats the plain file dated 2023-12-02 in
  // either order and loses to the same file dated 2026-04-20.
  const Case cases[] = {
      {{{v3, ""}, {v2, ""}}, "v3", ""},
      {{{v2, ""}, {v3, ""}}, "v3", ""},
      {{{plain, "2023-12-02"}, {overpass, ""}}, "overpass", "new way"},
      {{{overpass, ""}, {plain, "2023-12-02"}}, "overpass", "new way"},
      {{{overpass, ""}, {plain, "2026-04-20"}}, "plain", "old way"},
      {{{plain, "2024-09-27"}, {v2, "2024-09-27"}}, "v2", ""},  // its own timestamp is later
      {{{v2, "2024-09-27"}, {plain, "2024-09-27"}}, "v2", "old way"},
      {{{plain, "2024-09-27"}, {plain2, "2024-09-27"}}, "plain2", "old way"},  // same date: the later input
      {{{plain2, "2024-09-27"}, {plain, "2024-09-27"}}, "plain", "old way"},
      {{{plain, ""}, {v3, ""}}, "v3", "old way"},  // an undated copy loses to a dated one
  };
  for (const auto& c : cases) {
    osm::Store store;
    std::string order;
    for (const auto& in : c.inputs) {
      // load returns an error text, empty on success.
      ASSERT_EQ(store.load(in), "");
      order += in.path.substr(in.path.rfind('-') + 1) + "@" + in.date + " ";
    }
    // Names the files and dates of the current case in a failure message, since the cases have no
    // titles.
    SCOPED_TRACE(order);
    EXPECT_EQ(osm::tag(store.nodes().at(1).tags, "name"), c.node_name);
    if (c.way_name.empty()) continue;
    const osm::Way& w = store.ways().at(7);
    EXPECT_EQ(osm::tag(w.tags, "name"), c.way_name);
    EXPECT_EQ(w.refs, (std::vector<int64_t>{2, 3}));  // a centre-only copy keeps the fuller copy's nodes
  }
  // There is no month 13, so the declared date must be refused with an error.
  EXPECT_NE(osm::Store().load(plain, "2023-13"), "");
  // An "@" followed by a date at the end is split off as the data date; the next check has an "@"
  // inside a directory name, which must stay in the path.
  EXPECT_EQ(osm::parse_input("/d/x.osm.pbf@2025-05-31").date, "2025-05-31");
  EXPECT_EQ(osm::parse_input("/d/a@b/x.osm").path, "/d/a@b/x.osm");
}
