/*
 * Feeds join_roads small hand-made networks and checks which ways are left, by id and by exact
 * node order. The table-driven test builds the way, node and relation maps afresh for each case,
 * so no case sees another's joins. A second test looks at what the table does not compare: the
 * tags of a joined way and the returned counts.
 */
#include "basemap/road_join.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ordavia::basemap {
namespace {

// Short form of a way for the table; the loop below expands it into an osm::Way with the remaining
// fields left empty.
struct Piece {
  int64_t id;
  std::vector<int64_t> refs;
  osm::Tags tags;
};

// Sorted so that two tag lists compare equal whatever order their pairs were written in; the tag
// comparison in the last test relies on this.
osm::Tags tags(std::initializer_list<std::pair<std::string, std::string>> kv) {
  osm::Tags t(kv.begin(), kv.end());
  std::sort(t.begin(), t.end());
  return t;
}

const osm::Tags kStreet = tags({{"highway", "residential"}, {"name", "Phố Huế"}});
// Differs from kStreet in maxspeed alone, so the two must count as the same road, and a join of
// them must come out equal to kStreet.
const osm::Tags kStreetFast = tags({{"highway", "residential"}, {"name", "Phố Huế"}, {"maxspeed", "40"}});
const osm::Tags kOther = tags({{"highway", "residential"}, {"name", "Hàng Bài"}});
const osm::Tags kOneWay = tags({{"highway", "primary"}, {"oneway", "yes"}});

// One network and its outcome. In the ring case pieces 1-2, 2-3 and 3-1 leave {1, 2, 3} under id
// 10, while 12 stays apart because adding it would bring the line back to node 1.
struct Case {
  const char* what;
  std::vector<Piece> pieces;
  // Nodes the pieces refer to but that are kept out of the node map, as at the edge of an extract.
  std::vector<int64_t> nodes_missing;
  // Way ids that a relation names as members.
  std::vector<int64_t> relation_members;
  // The ways afterwards: id → refs.
  std::map<int64_t, std::vector<int64_t>> expected;
};

TEST(JoinRoads, JoinsPiecesOfOneRoadAndNothingElse) {
  const std::vector<Case> cases = {
      {"three pieces in a row, tags beyond the road's own ignored",
       {{10, {1, 2}, kStreet}, {11, {2, 3}, kStreetFast}, {12, {3, 4, 5}, kStreet}},
       {}, {}, {{10, {1, 2, 3, 4, 5}}}},
      {"pieces given in any order and direction",
       {{12, {5, 4, 3}, kStreet}, {10, {1, 2}, kStreet}, {11, {3, 2}, kStreet}},
       {}, {}, {{10, {1, 2, 3, 4, 5}}}},
      {"different names stay apart",
       {{10, {1, 2}, kStreet}, {11, {2, 3}, kOther}},
       {}, {}, {{10, {1, 2}}, {11, {2, 3}}}},
      {"three pieces of one road meeting at a node stay apart there",
       {{10, {1, 2}, kStreet}, {11, {2, 3}, kStreet}, {12, {2, 4}, kStreet}},
       {}, {}, {{10, {1, 2}}, {11, {2, 3}}, {12, {2, 4}}}},
      {"one-way pieces join head to tail only",
       {{10, {1, 2}, kOneWay}, {11, {2, 3}, kOneWay}, {12, {4, 3}, kOneWay}},
       {}, {}, {{10, {1, 2, 3}}, {12, {4, 3}}}},
      {"a ring is never closed",
       {{10, {1, 2}, kStreet}, {11, {2, 3}, kStreet}, {12, {3, 1}, kStreet}},
       {}, {}, {{10, {1, 2, 3}}, {12, {3, 1}}}},
      {"a piece a relation names is left alone",
       {{10, {1, 2}, kStreet}, {11, {2, 3}, kStreet}},
       {}, {11}, {{10, {1, 2}}, {11, {2, 3}}}},
      {"a piece with a missing node is left alone",
       {{10, {1, 2}, kStreet}, {11, {2, 3}, kStreet}},
       {3}, {}, {{10, {1, 2}}, {11, {2, 3}}}},
      {"ways that are not roads are left alone",
       {{10, {1, 2}, tags({{"waterway", "canal"}, {"highway", "path"}})},
        {11, {2, 3}, tags({{"waterway", "canal"}, {"highway", "path"}})},
        {12, {5, 6}, tags({{"building", "yes"}})},
        {13, {6, 7}, tags({{"building", "yes"}})}},
       {}, {}, {{10, {1, 2}}, {11, {2, 3}}, {12, {5, 6}}, {13, {6, 7}}}},
  };
  for (const auto& c : cases) {
    std::map<int64_t, osm::Way> ways;
    std::map<int64_t, osm::Node> nodes;
    for (const auto& p : c.pieces) {
      ways[p.id] = osm::Way{p.id, p.refs, p.tags, std::nullopt, {}, {}};
      // Pieces share end nodes, so a node may be assigned more than once; its position depends on
      // its id alone, which makes the repeat harmless.
      for (int64_t r : p.refs)
        if (std::find(c.nodes_missing.begin(), c.nodes_missing.end(), r) == c.nodes_missing.end())
          nodes[r] = osm::Node{r, geo::Point{105.8 + r * 0.001, 21.0}, {}, {}};
    }
    std::map<int64_t, osm::Relation> relations;
    // The members of a case all go into one relation with id 1; with no members the relation map
    // stays empty.
    for (int64_t m : c.relation_members) relations[1].members.push_back({'w', m, ""});
    join_roads(ways, nodes, relations);
    std::map<int64_t, std::vector<int64_t>> got;
    for (const auto& [id, w] : ways) got[id] = w.refs;
    // Comparing whole maps also catches a way that should have vanished, a wrong surviving id and
    // a reversed node order.
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The piece with the extra maxspeed tag has the smaller id, 7, so its id must survive while its
// maxspeed must not.
TEST(JoinRoads, JoinedWayCarriesTheRoadTagsOnly) {
  std::map<int64_t, osm::Way> ways;
  std::map<int64_t, osm::Node> nodes;
  ways[7] = osm::Way{7, {1, 2}, kStreetFast, std::nullopt, {}, {}};
  ways[8] = osm::Way{8, {2, 3}, kStreet, std::nullopt, {}, {}};
  for (int64_t r : {1, 2, 3}) nodes[r] = osm::Node{r, geo::Point{105.8, 21.0 + r * 0.001}, {}, {}};
  RoadJoinStats stats = join_roads(ways, nodes, {});
  ASSERT_EQ(ways.size(), 1u);
  EXPECT_EQ(ways.at(7).tags, kStreet);
  EXPECT_EQ(stats.before, 2u);
  EXPECT_EQ(stats.after, 1u);
}

}  // namespace
}  // namespace ordavia::basemap
