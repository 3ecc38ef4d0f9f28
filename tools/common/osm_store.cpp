/*
 * Merges OpenStreetMap elements from several input files into one store with one copy per id, and
 * derives points, lines and areas from them. load picks a loader by file suffix; the loader turns
 * its format into records with sorted tags and an age and passes them to offer. There the newer
 * copy wins, and for ways and relations gaps are filled from the other copy. way_line, way_point
 * and relation_area look up ids among the stored elements, so their results depend on what has
 * been loaded before the call.
 */
#include "common/osm_store.hpp"

#include <algorithm>
#include <cmath>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include "basics/json.hpp"

namespace ordavia::osm {

// Binary search, so the tags must have been through sort_tags. The result points into `tags`, and
// a missing key looks the same as an empty value.
std::string_view tag(const Tags& tags, std::string_view key) {
  auto it = std::lower_bound(tags.begin(), tags.end(), key,
                             [](const auto& kv, std::string_view k) { return kv.first < k; });
  if (it != tags.end() && it->first == key) return it->second;
  return {};
}

namespace {
bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void sort_tags(Tags& t) {
  // Pairs sort by key and then by value, so unique keeps the smallest value of a repeated key:
  // name=B and name=A leave name=A.
  std::sort(t.begin(), t.end());
  t.erase(std::unique(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
          t.end());
}

Tags tags_of(const osmium::TagList& list) {
  Tags t;
  for (const auto& tg : list) t.emplace_back(tg.key(), tg.value());
  sort_tags(t);
  return t;
}

Tags tags_of(const json::Value& obj) {
  Tags t;
  for (const auto& [k, v] : obj.members()) {
    if (v.is_string()) t.emplace_back(k, v.as_string());
    else if (v.is_number()) t.emplace_back(k, json::formatFixed(v.as_number(), 7));
  }
  sort_tags(t);
  return t;
}

class Loader : public osmium::handler::Handler {
 public:
  Loader(Store& store, int64_t as_of) : store_(store), as_of_(as_of) {}
  void node(const osmium::Node& n) {
    // Called before the location test so that a node without a location still counts towards
    // newest. lon() and lat() throw on an invalid location, hence the early return.
    Age a = note(n);
    if (!n.location().valid()) return;
    store_.offer(Node{n.id(), {n.location().lon(), n.location().lat()}, tags_of(n.tags()), a});
  }
  void way(const osmium::Way& w) {
    Way out{w.id(), {}, tags_of(w.tags()), std::nullopt, note(w), {}};
    for (const auto& nr : w.nodes()) out.refs.push_back(nr.ref());
    store_.offer(std::move(out));
  }
  void relation(const osmium::Relation& r) {
    Relation out{r.id(), {}, tags_of(r.tags()), std::nullopt, note(r), {}};
    for (const auto& m : r.members()) {
      char t = m.type() == osmium::item_type::node ? 'n' : m.type() == osmium::item_type::way ? 'w' : 'r';
      out.members.push_back({t, m.ref(), m.role()});
    }
    store_.offer(std::move(out));
  }
  std::string newest;

 private:
  Age note(const osmium::OSMObject& o) {
    Age a{static_cast<int64_t>(o.version()), as_of_};
    if (o.timestamp().valid()) {
      // ISO timestamps in one fixed format order by time when compared as text. The file date is a
      // lower bound for the age, because an element edited long ago was still current when the
      // file was made.
      std::string ts = o.timestamp().to_iso();
      if (ts > newest) newest = ts;
      a.when = std::max(a.when, date_number(ts));
    }
    return a;
  }
  Store& store_;
  int64_t as_of_;
};

// "way/123", "w123" and similar forms of an element reference.
bool parse_ref(std::string_view s, char& type, int64_t& id) {
  // With a slash the type is the word before it, otherwise the first character: `way/123` and
  // `w123` both give w and 123, while `way123` fails at the a. On false, type and id may already
  // have been overwritten.
  size_t slash = s.find('/');
  std::string_view t = slash == std::string_view::npos ? s.substr(0, 1) : s.substr(0, slash);
  std::string_view num = slash == std::string_view::npos ? s.substr(1) : s.substr(slash + 1);
  if (t == "node" || t == "n") type = 'n';
  else if (t == "way" || t == "w") type = 'w';
  else if (t == "relation" || t == "r") type = 'r';
  else return false;
  if (num.empty()) return false;
  id = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return true;
}
}  // namespace

// Packs a timestamp into one number, YYYYMMDDhhmmss, so that ages compare as integers; kDigits
// holds the digit positions and steps over the separators. A bare date gets six zeros and counts
// as midnight. 0 means not a date.
int64_t date_number(std::string_view iso) {
  // YYYY-MM-DD, optionally followed by THH:MM:SS.
  static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return 0;
  size_t used = iso.size() >= 19 && iso[10] == 'T' ? 14 : 8;
  int64_t v = 0;
  for (size_t i = 0; i < 14; ++i) {
    int digit = 0;
    if (i < used) {
      char c = iso[static_cast<size_t>(kDigits[i])];
      if (c < '0' || c > '9') return 0;
      digit = c - '0';
    }
    v = v * 10 + digit;
  }
  return v;
}

bool newer_or_same(const Age& candidate, const Age& held) {
  // Versions decide only when both are known and differ: 5 beats 3 whatever the dates, but 5
  // against 0 is settled by the dates. Equal ages return true, so the copy offered last wins.
  if (candidate.version > 0 && held.version > 0 && candidate.version != held.version)
    return candidate.version > held.version;
  return candidate.when >= held.when;
}

Input parse_input(const std::string& arg) {
  // Only a suffix that reads as a date is split off, so a path that merely contains an @ stays
  // whole.
  size_t at = arg.rfind('@');
  if (at != std::string::npos && date_number(std::string_view(arg).substr(at + 1)) != 0)
    return {arg.substr(0, at), arg.substr(at + 1)};
  return {arg, ""};
}

void Store::offer(Node n) {
  // load appends to inputs_ before reading, so the last index is the current file. try_emplace
  // gets a copy, which leaves n intact for the comparison.
  n.age.input = static_cast<int>(inputs_.size()) - 1;
  auto [it, fresh] = nodes_.try_emplace(n.id, n);
  if (!fresh && newer_or_same(n.age, it->second.age)) it->second = std::move(n);
}

void Store::offer(Way w) {
  w.age.input = static_cast<int>(inputs_.size()) - 1;
  auto [it, fresh] = ways_.try_emplace(w.id, w);
  if (fresh) return;
  Way& held = it->second;
  // Tags and age come from the newer copy as a whole and are not mixed; only the node list, centre
  // and geometry are filled in, in either direction.
  if (newer_or_same(w.age, held.age)) {
    // A copy with only a centre point or vertices keeps the node list of a fuller one.
    if (w.refs.empty()) w.refs = std::move(held.refs);
    if (!w.center) w.center = held.center;
    if (w.geometry.empty()) w.geometry = std::move(held.geometry);
    held = std::move(w);
  } else {
    if (held.refs.empty()) held.refs = std::move(w.refs);
    if (!held.center) held.center = w.center;
    if (held.geometry.empty()) held.geometry = std::move(w.geometry);
  }
}

void Store::offer(Relation r) {
  r.age.input = static_cast<int>(inputs_.size()) - 1;
  auto [it, fresh] = relations_.try_emplace(r.id, r);
  if (fresh) return;
  Relation& held = it->second;
  // Same merge as for ways, with members and area in place of node list and geometry.
  if (newer_or_same(r.age, held.age)) {
    if (r.members.empty()) r.members = std::move(held.members);
    if (!r.center) r.center = held.center;
    if (r.area.empty()) r.area = std::move(held.area);
    held = std::move(r);
  } else {
    if (held.members.empty()) held.members = std::move(r.members);
    if (!held.center) held.center = r.center;
    if (held.area.empty()) held.area = std::move(r.area);
  }
}

void Store::saw_timestamp(const std::string& ts) {
  // Accepts only full timestamps, at least as long as YYYY-MM-DDThh:mm:ssZ, and cuts any fraction
  // of a second so that the kept texts have one width and compare by time.
  if (ts.size() >= 20 && ts > newest_) newest_ = ts.substr(0, 19) + "Z";
}

std::string Store::load(const std::string& path, const std::string& date) {
  // Recorded before any check, because offer takes its input index from this list. load returns
  // empty text on success and the error message otherwise.
  inputs_.push_back(path);
  int64_t as_of = date_number(date);
  if (!date.empty() && as_of == 0) return path + ": the data date \"" + date + "\" is not YYYY-MM-DD";
  if (ends_with(path, ".geojson")) return load_geojson(path, as_of);
  if (ends_with(path, ".json")) return load_overpass(path, as_of);
  if (ends_with(path, ".pbf") || ends_with(path, ".osm") || ends_with(path, ".osm.bz2") ||
      ends_with(path, ".osm.gz"))
    return load_osmium(path, as_of);
  return path + ": unknown input type (expected .osm.pbf, .osm, .json or .geojson)";
}

std::string Store::load_osmium(const std::string& path, int64_t as_of) {
  // libosmium reports open and read errors by exception. Elements offered before an error stay in
  // the store.
  try {
    osmium::io::Reader reader{path};
    osmium::io::Header header = reader.header();
    // The later of the two header times raises as_of, which must be settled before Loader copies
    // it.
    for (const char* key : {"osmosis_replication_timestamp", "timestamp"}) {
      std::string v = header.get(key);
      if (!v.empty()) {
        saw_timestamp(v);
        as_of = std::max(as_of, date_number(v));
      }
    }
    Loader loader(*this, as_of);
    osmium::apply(reader, loader);
    reader.close();
    saw_timestamp(loader.newest);
  } catch (const std::exception& e) {
    return path + ": " + e.what();
  }
  return {};
}

std::string Store::load_overpass(const std::string& path, int64_t as_of) {
  auto parsed = json::parse_file(path);
  if (!parsed.ok()) return parsed.error();
  const json::Value& doc = *parsed;
  if (!doc["elements"].is_array()) return path + ": not an Overpass answer (no \"elements\")";
  const std::string& base = doc["osm3s"]["timestamp_osm_base"].as_string();
  saw_timestamp(base);
  as_of = std::max(as_of, date_number(base));
  for (const auto& e : doc["elements"].items()) {
    const std::string& type = e["type"].as_string();
    auto id = static_cast<int64_t>(e["id"].as_number());
    Age age{static_cast<int64_t>(e["version"].as_number()), std::max(as_of, date_number(e["timestamp"].as_string()))};
    std::optional<geo::Point> center;
    if (e["center"].is_object()) center = geo::Point{e["center"]["lon"].as_number(), e["center"]["lat"].as_number()};
    if (type == "node") {
      if (!e["lat"].is_number()) continue;
      offer(Node{id, {e["lon"].as_number(), e["lat"].as_number()}, tags_of(e["tags"]), age});
    } else if (type == "way") {
      Way w{id, {}, tags_of(e["tags"]), center, age, {}};
      // Without a node list refs stays empty, and offer can fill it from another copy of the way.
      for (const auto& r : e["nodes"].items()) w.refs.push_back(static_cast<int64_t>(r.as_number()));
      offer(std::move(w));
    } else if (type == "relation") {
      Relation r{id, {}, tags_of(e["tags"]), center, age, {}};
      for (const auto& m : e["members"].items()) {
        const std::string& mt = m["type"].as_string();
        r.members.push_back({mt == "node" ? 'n' : mt == "way" ? 'w' : 'r',
                             static_cast<int64_t>(m["ref"].as_number()), m["role"].as_string()});
      }
      offer(std::move(r));
    }
  }
  return {};
}

std::string Store::load_geojson(const std::string& path, int64_t as_of) {
  auto parsed = json::parse_file(path);
  if (!parsed.ok()) return parsed.error();
  if (!(*parsed)["features"].is_array()) return path + ": not a GeoJSON feature collection";
  // overpass-turbo exports name their Overpass base time.
  const std::string& base = (*parsed)["timestamp"].as_string();
  saw_timestamp(base);
  as_of = std::max(as_of, date_number(base));
  for (const auto& f : (*parsed)["features"].items()) {
    const json::Value& props = f["properties"];
    const json::Value& g = f["geometry"];
    char type = 0;
    int64_t id = 0;
    // The element reference is tried in several forms: type and number in two properties, `@id`,
    // the feature's own id, then a combined `id`. In the first form `/0` only completes the text
    // for parse_ref, and the real id replaces the 0.
    if (props["element"].is_string() && props["id"].is_number()) {
      if (!parse_ref(props["element"].as_string() + "/0", type, id)) continue;
      id = static_cast<int64_t>(props["id"].as_number());
    } else if (props["@id"].is_string()) {
      if (!parse_ref(props["@id"].as_string(), type, id)) continue;
    } else if (f["id"].is_string() && parse_ref(f["id"].as_string(), type, id)) {
    } else if (props["id"].is_string() && parse_ref(props["id"].as_string(), type, id)) {
    } else {
      continue;  // not an OpenStreetMap element
    }
    Tags tags;
    for (const auto& [k, v] : props.members()) {
      // These members identify or date the element and are not tags.
      if (k == "element" || k == "id" || k == "@id" || k == "osm_id" || k == "@version" || k == "@timestamp") continue;
      if (v.is_string()) tags.emplace_back(k, v.as_string());
      else if (v.is_number()) tags.emplace_back(k, json::formatFixed(v.as_number(), 7));
    }
    sort_tags(tags);
    Age age{static_cast<int64_t>(props["@version"].as_number()),
            std::max(as_of, date_number(props["@timestamp"].as_string()))};
    const std::string& gt = g["type"].as_string();
    // A way or relation given as a point stores it as its centre, without nodes or shape.
    if (gt == "Point") {
      geo::Point at{g["coordinates"][0].as_number(), g["coordinates"][1].as_number()};
      if (type == 'n') offer(Node{id, at, std::move(tags), age});
      else if (type == 'w') offer(Way{id, {}, std::move(tags), at, age, {}});
      else offer(Relation{id, {}, std::move(tags), at, age, {}});
    } else if (auto polys = geo::read_polygons(g)) {
      if (polys->empty()) continue;
      // Must come before the move that hands polys to the relation. A way keeps only the first
      // outer ring, and a node with an area is dropped.
      geo::Point at = geo::interior_point(*polys);
      if (type == 'w') offer(Way{id, {}, std::move(tags), at, age, (*polys)[0].outer});
      else if (type == 'r') offer(Relation{id, {}, std::move(tags), at, age, std::move(*polys)});
    } else if (auto lines = geo::read_lines(g)) {
      if (type != 'w' || lines->size() != 1 || (*lines)[0].size() < 2) continue;
      Way w{id, {}, std::move(tags), std::nullopt, age, std::move((*lines)[0])};
      // w has neither centre nor refs yet, so way_point works from the geometry just moved in.
      w.center = way_point(w);
      offer(std::move(w));
    }
  }
  return {};
}

geo::Line Store::way_line(const Way& w) const {
  // The stored geometry is used only when there is no node list. Nodes that are not in the store
  // are left out, so the line can be shorter than refs.
  if (w.refs.empty()) return w.geometry;
  geo::Line line;
  line.reserve(w.refs.size());
  for (int64_t r : w.refs) {
    auto it = nodes_.find(r);
    if (it != nodes_.end()) line.push_back(it->second.at);
  }
  return line;
}

std::optional<geo::Point> Store::way_point(const Way& w) const {
  if (w.center) return w.center;
  geo::Line line = way_line(w);
  if (line.empty()) return std::nullopt;
  // A closed shape needs four points, a triangle plus the repeated start. With refs the ends are
  // compared by node id, otherwise by exact coordinates.
  bool closed = line.size() >= 4 && (w.refs.empty() ? line.front().lon == line.back().lon && line.front().lat == line.back().lat
                                                    : w.refs.front() == w.refs.back());
  if (closed) {
    geo::MultiPolygon mp{geo::Polygon{line, {}}};
    return geo::interior_point(mp);
  }
  // Middle of the line by length.
  double total = geo::length_m(line), half = total / 2, run = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    // Looks for the segment that holds the half-way length. With segments of 30 m and 70 m, half
    // is 50: the first ends at 30, and in the second f = (50 - 30) / 70, about 0.29. The seg > 0
    // test avoids dividing by zero on repeated points.
    double seg = geo::length_m({line[i - 1], line[i]});
    if (run + seg >= half && seg > 0) {
      double f = (half - run) / seg;
      return geo::Point{line[i - 1].lon + f * (line[i].lon - line[i - 1].lon),
                        line[i - 1].lat + f * (line[i].lat - line[i - 1].lat)};
    }
    run += seg;
  }
  // Reached when there is no length to halve, as with a single point or points that all coincide.
  return line[line.size() / 2];
}

geo::MultiPolygon Store::relation_area(const Relation& r) const {
  // An area read from GeoJSON is returned as loaded; once members are known they are used instead.
  if (r.members.empty()) return r.area;
  // Join outer member ways end to end into closed rings.
  std::vector<std::vector<int64_t>> pieces;
  for (const auto& m : r.members) {
    // Every way role except inner counts as outer, an empty one included. Ways with fewer than two
    // nodes are left out below, because joining reads both ends.
    if (m.type != 'w' || m.role == "inner") continue;
    auto it = ways_.find(m.ref);
    if (it == ways_.end() || it->second.refs.size() < 2) continue;
    pieces.push_back(it->second.refs);
  }
  geo::MultiPolygon out;
  while (!pieces.empty()) {
    std::vector<int64_t> ring = pieces.back();
    pieces.pop_back();
    bool grew = true;
    // Extends the ring at its tail until it meets its start or no piece fits; each growing pass
    // uses up a piece, so the loop ends. A piece whose end matches is added backwards: ring 1 2 3
    // and piece 5 4 3 give 1 2 3 4 5, with + 1 skipping the shared node.
    while (ring.front() != ring.back() && grew) {
      grew = false;
      for (size_t i = 0; i < pieces.size(); ++i) {
        auto& p = pieces[i];
        if (p.front() == ring.back()) {
          ring.insert(ring.end(), p.begin() + 1, p.end());
        } else if (p.back() == ring.back()) {
          ring.insert(ring.end(), p.rbegin() + 1, p.rend());
        } else {
          continue;
        }
        // erase invalidates p and shifts the indexes, so the search has to start over afterwards.
        pieces.erase(pieces.begin() + static_cast<long>(i));
        grew = true;
        break;
      }
    }
    // A ring that stays open, for instance because a member way is not in the store, is dropped
    // and not closed by force.
    if (ring.front() != ring.back() || ring.size() < 4) continue;
    geo::Ring pts;
    for (int64_t id : ring) {
      auto it = nodes_.find(id);
      if (it == nodes_.end()) break;
      pts.push_back(it->second.at);
    }
    // One missing node drops the whole ring, since leaving the node out would change the outline.
    // Holes stay empty because inner members were skipped.
    if (pts.size() == ring.size()) out.push_back(geo::Polygon{std::move(pts), {}});
  }
  return out;
}

}  // namespace ordavia::osm
