// Joins the pieces of a road into long lines before tiling. OpenStreetMap draws a
// street as many short ways (split wherever a tag such as the speed limit or the
// number of lanes changes), and the tile generator writes each way as a feature of
// its own: a city tile then holds thousands of two-vertex road features that the
// renderer parses, lays out and labels one by one. Ways that meet end to end and
// agree on everything the tile profile reads for a road (class, names, reference,
// one-way, bridge, tunnel) become one way carrying just those tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "common/osm_store.hpp"

namespace ordavia::basemap {

struct RoadJoinStats {
  size_t before = 0;  // road ways that took part
  size_t after = 0;   // road ways left once joined
};

// Joins road ways in `ways` in place. A way takes part when it has a highway tag,
// all its nodes in `nodes`, is not closed, and no relation names it as a member.
// Pieces are joined only where exactly two of them (of the same road) meet, never
// into a closed ring, and a one-way piece never reversed. The joined way keeps the
// smallest id of its pieces and the road tags only.
RoadJoinStats join_roads(std::map<int64_t, osm::Way>& ways, const std::map<int64_t, osm::Node>& nodes,
                         const std::map<int64_t, osm::Relation>& relations);

}  // namespace ordavia::basemap
