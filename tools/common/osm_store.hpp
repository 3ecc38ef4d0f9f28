// All OpenStreetMap objects of the data inputs in one store, deduplicated by type and
// id: .osm.pbf and .osm (XML) files read with libosmium, Overpass API answers (JSON,
// ways may carry only a centre), and GeoJSON point exports whose features name their
// element (feature "id", "element" + "id", or "@id"/"osm_id" as "way/123"; lines and
// polygons become ways that carry their own vertices).
//
// Where two inputs hold the same element, the newer copy wins: the higher version
// when both copies carry one, otherwise the later data date (the element's own
// timestamp, the answer's Overpass base time or the date the input is declared
// with, whichever is latest); on a tie the input loaded later wins.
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

// How new one copy of an element is: its version (0 when unknown) and its data
// date as the number YYYYMMDDhhmmss (0 when unknown).
struct Age {
  int64_t version = 0;
  int64_t when = 0;
  int input = -1;  // which load() call supplied this copy (0 for the first)
};
// True when `candidate` should replace `held` (see the file comment).
bool newer_or_same(const Age& candidate, const Age& held);
// "2024-05-16T08:30:00Z" or "2024-05-16" as YYYYMMDDhhmmss; 0 when not such a text.
int64_t date_number(std::string_view iso);

struct Node {
  int64_t id = 0;
  geo::Point at;
  Tags tags;
  Age age;
};
struct Way {
  int64_t id = 0;
  std::vector<int64_t> refs;
  Tags tags;
  std::optional<geo::Point> center;  // given by the source when node positions are not
  Age age;
  geo::Line geometry;  // the vertices, for a way given without node ids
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
  Age age;
  geo::MultiPolygon area;  // the polygons, for a relation given without its members
};

// One declared input: a file and the date of its data ("" when the file carries
// dates of its own or none is known).
struct Input {
  std::string path;
  std::string date;
};
// "PATH" or "PATH@YYYY-MM-DD" (the form the command lines take) as an input.
Input parse_input(const std::string& arg);

class Store {
 public:
  // Loads one input file, chosen by its name (.pbf, .osm, .osm.bz2, .json, .geojson);
  // `date` is the data date of elements that carry none. Returns an error message, or
  // an empty text on success.
  std::string load(const std::string& path, const std::string& date = "");
  std::string load(const Input& input) { return load(input.path, input.date); }
  // The paths loaded so far, in order (Age::input indexes them).
  const std::vector<std::string>& inputs() const { return inputs_; }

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
  std::string load_osmium(const std::string& path, int64_t as_of);
  std::string load_overpass(const std::string& path, int64_t as_of);
  std::string load_geojson(const std::string& path, int64_t as_of);
  void saw_timestamp(const std::string& ts);

 public:
  // Keeps `n` (or `w`, `r`) unless the store holds a newer copy of the element.
  void offer(Node n);
  void offer(Way w);
  void offer(Relation r);

 private:
  std::map<int64_t, Node> nodes_;
  std::map<int64_t, Way> ways_;
  std::map<int64_t, Relation> relations_;
  std::string newest_;
  std::vector<std::string> inputs_;
};

}  // namespace ordavia::osm
