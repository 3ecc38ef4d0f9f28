// All OpenStreetMap objects of the data inputs in one store, deduplicated by type and
// id: .osm.pbf and .osm (XML) files read with libosmium, Overpass API answers (JSON,
// ways may carry only a centre), and GeoJSON point exports whose features name their
// element ("element" + "id", or "@id"/"osm_id" as "way/123"). Later inputs replace
// objects of earlier ones with the same id.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geo.hpp"

namespace ordavia::osm {

using Tags = std::vector<std::pair<std::string, std::string>>;  // sorted by key

// Value of `key`, or an empty view when the object has no such tag.
std::string_view tag(const Tags& tags, std::string_view key);

struct Node {
  int64_t id = 0;
  geo::Point at;
  Tags tags;
};
struct Way {
  int64_t id = 0;
  std::vector<int64_t> refs;
  Tags tags;
  std::optional<geo::Point> center;  // given by the source when node positions are not
};
struct Member {
  char type = 'n';  // 'n', 'w', 'r'
  int64_t ref = 0;
  std::string role;
};
struct Relation {
  int64_t id = 0;
  std::vector<Member> members;
  Tags tags;
  std::optional<geo::Point> center;
};

class Store {
 public:
  // Loads one input file, chosen by its name (.pbf, .osm, .osm.bz2, .json, .geojson).
  // Returns an error message, or an empty text on success.
  std::string load(const std::string& path);

  const std::map<int64_t, Node>& nodes() const { return nodes_; }
  const std::map<int64_t, Way>& ways() const { return ways_; }
  const std::map<int64_t, Relation>& relations() const { return relations_; }
  std::map<int64_t, Node>& mutable_nodes() { return nodes_; }
  std::map<int64_t, Way>& mutable_ways() { return ways_; }

  // Positions of a way's nodes; nodes missing from the store are skipped.
  geo::Line way_line(const Way& w) const;
  // A representative point of a way: its centre when given, else the middle vertex
  // of its line (a closed way: the mean of its vertices when inside, else a vertex).
  std::optional<geo::Point> way_point(const Way& w) const;
  // The outer rings of a multipolygon relation assembled from its member ways.
  geo::MultiPolygon relation_area(const Relation& r) const;

  // Newest data timestamp seen in the inputs (element timestamps, file headers,
  // Overpass "timestamp_osm_base"), ISO 8601 "YYYY-MM-DDTHH:MM:SSZ"; empty when none.
  const std::string& newest_timestamp() const { return newest_; }

 private:
  std::string load_osmium(const std::string& path);
  std::string load_overpass(const std::string& path);
  std::string load_geojson(const std::string& path);
  void saw_timestamp(const std::string& ts);

  std::map<int64_t, Node> nodes_;
  std::map<int64_t, Way> ways_;
  std::map<int64_t, Relation> relations_;
  std::string newest_;
};

}  // namespace ordavia::osm
