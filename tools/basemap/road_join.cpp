/*
 * Joins road ways that meet end to end and carry the same road tags into longer ways, editing the
 * way map in place. Eligible ways are first grouped by their reduced tag set, and each group is
 * then worked through on its own. From each piece not yet used, a line grows forward and then
 * backward for as long as exactly one other piece of the group continues it. The joined line
 * replaces its pieces under the lowest of their ids, and the returned counts give the pieces
 * before and the lines after.
 */
#include "basemap/road_join.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>

namespace ordavia::basemap {

namespace {

// The tags the tile profile reads for a road, in key order.
constexpr std::array<std::string_view, 8> kRoadKeys = {"bridge", "highway", "name", "name:en",
                                                       "name:vi", "oneway", "ref", "tunnel"};
// Tags that make the profile draw a way as something other than a road.
constexpr std::array<std::string_view, 4> kOtherLayerKeys = {"landuse", "natural", "ordavia:layer", "waterway"};

osm::Tags road_tags(const osm::Tags& tags) {
  osm::Tags out;
  for (const auto& kv : tags)
    if (std::find(kRoadKeys.begin(), kRoadKeys.end(), kv.first) != kRoadKeys.end()) out.push_back(kv);
  return out;
}

// Only an absent, empty or "no" oneway lets a piece be turned round; any other value ties the
// meaning of the tag to the node order.
bool reversible(const osm::Tags& road) {
  std::string_view v = osm::tag(road, "oneway");
  return v.empty() || v == "no";
}

// Closed ways stay out, so the two entries a piece adds to `ends` are at different nodes.
bool takes_part(const osm::Way& w, const std::map<int64_t, osm::Node>& nodes, const std::set<int64_t>& members) {
  if (osm::tag(w.tags, "highway").empty() || w.refs.size() < 2 || w.refs.front() == w.refs.back()) return false;
  if (members.count(w.id)) return false;
  for (auto key : kOtherLayerKeys)
    if (!osm::tag(w.tags, key).empty()) return false;
  return std::all_of(w.refs.begin(), w.refs.end(), [&](int64_t r) { return nodes.count(r) > 0; });
}

}  // namespace

RoadJoinStats join_roads(std::map<int64_t, osm::Way>& ways, const std::map<int64_t, osm::Node>& nodes,
                         const std::map<int64_t, osm::Relation>& relations) {
  // Relations name their ways by id, and joining erases ids and changes geometry, so member ways
  // are left alone.
  std::set<int64_t> members;
  for (const auto& [id, r] : relations)
    for (const auto& m : r.members)
      if (m.type == 'w') members.insert(m.ref);

  // Pieces of the same road (same road tags), in id order.
  std::map<osm::Tags, std::vector<int64_t>> roads;
  for (const auto& [id, w] : ways)
    if (takes_part(w, nodes, members)) roads[road_tags(w.tags)].push_back(id);

  RoadJoinStats stats;
  for (const auto& [tags, ids] : roads) {
    stats.before += ids.size();
    const bool may_reverse = reversible(tags);
    // Node → the pieces that start or end there.
    std::unordered_map<int64_t, std::vector<int64_t>> ends;
    for (int64_t id : ids) {
      const auto& refs = ways.at(id).refs;
      ends[refs.front()].push_back(id);
      ends[refs.back()].push_back(id);
    }
    // The piece that continues the line at `node` from `from`, when exactly two meet there.
    std::set<int64_t> used;
    // Returns 0 for no continuation: a dead end, a fork of three or more pieces, or a neighbour
    // already used. Only ends within this group count, so a side street with other tags does not
    // stop the line. `ends` lists original pieces, so `from` must be the piece at that tip of the
    // line, not the one it started from.
    auto next_at = [&](int64_t node, int64_t from) -> int64_t {
      const auto& at = ends[node];
      if (at.size() != 2) return 0;
      int64_t other = at[0] == from ? at[1] : at[0];
      return used.count(other) ? 0 : other;
    };
    for (int64_t start : ids) {
      if (used.count(start)) continue;
      used.insert(start);
      std::vector<int64_t> line = ways.at(start).refs;
      std::vector<int64_t> pieces{start};
      // Forward from the last vertex.
      for (int64_t last = start;;) {
        int64_t next = next_at(line.back(), last);
        if (!next) break;
        std::vector<int64_t> refs = ways.at(next).refs;
        if (refs.front() != line.back()) {
          if (!may_reverse) break;
          std::reverse(refs.begin(), refs.end());
        }
        // Pieces 1-2-3 and 3-4-1 therefore remain two open lines.
        if (refs.back() == line.front()) break;  // would close a ring
        line.insert(line.end(), refs.begin() + 1, refs.end());
        used.insert(next);
        pieces.push_back(next);
        last = next;
      }
      // Backward from the first vertex.
      for (int64_t first = start;;) {
        // Mirror of the forward pass: the earlier piece must end at the line's first node, and its
        // last node is dropped as the shared one.
        int64_t prev = next_at(line.front(), first);
        if (!prev) break;
        std::vector<int64_t> refs = ways.at(prev).refs;
        if (refs.back() != line.front()) {
          if (!may_reverse) break;
          std::reverse(refs.begin(), refs.end());
        }
        if (refs.front() == line.back()) break;
        line.insert(line.begin(), refs.begin(), refs.end() - 1);
        used.insert(prev);
        pieces.push_back(prev);
        first = prev;
      }
      ++stats.after;
      // A piece that joined nothing keeps all its tags, including those outside the road keys.
      if (pieces.size() == 1) continue;
      int64_t keep = *std::min_element(pieces.begin(), pieces.end());
      osm::Way w = ways.at(keep);
      w.refs = std::move(line);
      // Pieces may differ in tags the grouping ignored, so the joined way carries only the shared
      // road tags.
      w.tags = tags;
      for (int64_t p : pieces) ways.erase(p);
      ways[keep] = std::move(w);
    }
  }
  return stats;
}

}  // namespace ordavia::basemap
