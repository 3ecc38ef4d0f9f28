#include "common/osm_store.hpp"

#include <algorithm>
#include <cmath>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include "common/json.hpp"

namespace ordavia::osm {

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
    else if (v.is_number()) t.emplace_back(k, json::format_fixed(v.as_number(), 7));
  }
  sort_tags(t);
  return t;
}

class Loader : public osmium::handler::Handler {
 public:
  Loader(std::map<int64_t, Node>& n, std::map<int64_t, Way>& w, std::map<int64_t, Relation>& r)
      : nodes_(n), ways_(w), relations_(r) {}
  void node(const osmium::Node& n) {
    note(n);
    if (!n.location().valid()) return;
    nodes_[n.id()] = Node{n.id(), {n.location().lon(), n.location().lat()}, tags_of(n.tags())};
  }
  void way(const osmium::Way& w) {
    note(w);
    Way out{w.id(), {}, tags_of(w.tags()), std::nullopt};
    for (const auto& nr : w.nodes()) out.refs.push_back(nr.ref());
    ways_[w.id()] = std::move(out);
  }
  void relation(const osmium::Relation& r) {
    note(r);
    Relation out{r.id(), {}, tags_of(r.tags()), std::nullopt};
    for (const auto& m : r.members()) {
      char t = m.type() == osmium::item_type::node ? 'n' : m.type() == osmium::item_type::way ? 'w' : 'r';
      out.members.push_back({t, m.ref(), m.role()});
    }
    relations_[r.id()] = std::move(out);
  }
  std::string newest;

 private:
  void note(const osmium::OSMObject& o) {
    if (o.timestamp().valid()) {
      std::string ts = o.timestamp().to_iso();
      if (ts > newest) newest = ts;
    }
  }
  std::map<int64_t, Node>& nodes_;
  std::map<int64_t, Way>& ways_;
  std::map<int64_t, Relation>& relations_;
};

// "way/123", "w123" and similar forms of an element reference.
bool parse_ref(std::string_view s, char& type, int64_t& id) {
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

void Store::saw_timestamp(const std::string& ts) {
  if (ts.size() >= 20 && ts > newest_) newest_ = ts.substr(0, 19) + "Z";
}

std::string Store::load(const std::string& path) {
  if (ends_with(path, ".geojson")) return load_geojson(path);
  if (ends_with(path, ".json")) return load_overpass(path);
  if (ends_with(path, ".pbf") || ends_with(path, ".osm") || ends_with(path, ".osm.bz2") ||
      ends_with(path, ".osm.gz"))
    return load_osmium(path);
  return path + ": unknown input type (expected .osm.pbf, .osm, .json or .geojson)";
}

std::string Store::load_osmium(const std::string& path) {
  try {
    osmium::io::Reader reader{path};
    osmium::io::Header header = reader.header();
    for (const char* key : {"osmosis_replication_timestamp", "timestamp"}) {
      std::string v = header.get(key);
      if (!v.empty()) saw_timestamp(v);
    }
    Loader loader(nodes_, ways_, relations_);
    osmium::apply(reader, loader);
    reader.close();
    saw_timestamp(loader.newest);
  } catch (const std::exception& e) {
    return path + ": " + e.what();
  }
  return {};
}

std::string Store::load_overpass(const std::string& path) {
  auto parsed = json::parse_file(path);
  if (!parsed.ok()) return parsed.error;
  const json::Value& doc = parsed.value;
  if (!doc["elements"].is_array()) return path + ": not an Overpass answer (no \"elements\")";
  saw_timestamp(doc["osm3s"]["timestamp_osm_base"].as_string());
  for (const auto& e : doc["elements"].items()) {
    const std::string& type = e["type"].as_string();
    auto id = static_cast<int64_t>(e["id"].as_number());
    std::optional<geo::Point> center;
    if (e["center"].is_object()) center = geo::Point{e["center"]["lon"].as_number(), e["center"]["lat"].as_number()};
    if (type == "node") {
      if (!e["lat"].is_number()) continue;
      nodes_[id] = Node{id, {e["lon"].as_number(), e["lat"].as_number()}, tags_of(e["tags"])};
    } else if (type == "way") {
      Way w{id, {}, tags_of(e["tags"]), center};
      for (const auto& r : e["nodes"].items()) w.refs.push_back(static_cast<int64_t>(r.as_number()));
      // Keep the node list of a fuller copy of the same way.
      auto old = ways_.find(id);
      if (w.refs.empty() && old != ways_.end()) w.refs = old->second.refs;
      ways_[id] = std::move(w);
    } else if (type == "relation") {
      Relation r{id, {}, tags_of(e["tags"]), center};
      for (const auto& m : e["members"].items()) {
        const std::string& mt = m["type"].as_string();
        r.members.push_back({mt == "node" ? 'n' : mt == "way" ? 'w' : 'r',
                             static_cast<int64_t>(m["ref"].as_number()), m["role"].as_string()});
      }
      relations_[id] = std::move(r);
    }
  }
  return {};
}

std::string Store::load_geojson(const std::string& path) {
  auto parsed = json::parse_file(path);
  if (!parsed.ok()) return parsed.error;
  for (const auto& f : parsed.value["features"].items()) {
    const json::Value& props = f["properties"];
    const json::Value& g = f["geometry"];
    if (g["type"].as_string() != "Point") continue;
    geo::Point at{g["coordinates"][0].as_number(), g["coordinates"][1].as_number()};
    char type = 0;
    int64_t id = 0;
    if (props["element"].is_string() && props["id"].is_number()) {
      if (!parse_ref(props["element"].as_string() + "/0", type, id)) continue;
      id = static_cast<int64_t>(props["id"].as_number());
    } else {
      std::string ref = props["@id"].is_string() ? props["@id"].as_string() : props["osm_id"].as_string();
      if (!parse_ref(ref, type, id)) continue;
    }
    Tags tags;
    for (const auto& [k, v] : props.members()) {
      if (k == "element" || k == "id" || k == "@id" || k == "osm_id") continue;
      if (v.is_string()) tags.emplace_back(k, v.as_string());
      else if (v.is_number()) tags.emplace_back(k, json::format_fixed(v.as_number(), 7));
    }
    sort_tags(tags);
    if (type == 'n') {
      nodes_[id] = Node{id, at, std::move(tags)};
    } else if (type == 'w') {
      auto old = ways_.find(id);
      Way w{id, old != ways_.end() ? old->second.refs : std::vector<int64_t>{}, std::move(tags), at};
      ways_[id] = std::move(w);
    } else {
      auto old = relations_.find(id);
      Relation r{id, old != relations_.end() ? old->second.members : std::vector<Member>{}, std::move(tags), at};
      relations_[id] = std::move(r);
    }
  }
  return {};
}

geo::Line Store::way_line(const Way& w) const {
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
  bool closed = line.size() >= 4 && w.refs.front() == w.refs.back();
  if (closed) {
    geo::MultiPolygon mp{geo::Polygon{line, {}}};
    return geo::interior_point(mp);
  }
  // Middle of the line by length.
  double total = geo::length_m(line), half = total / 2, run = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    double seg = geo::length_m({line[i - 1], line[i]});
    if (run + seg >= half && seg > 0) {
      double f = (half - run) / seg;
      return geo::Point{line[i - 1].lon + f * (line[i].lon - line[i - 1].lon),
                        line[i - 1].lat + f * (line[i].lat - line[i - 1].lat)};
    }
    run += seg;
  }
  return line[line.size() / 2];
}

geo::MultiPolygon Store::relation_area(const Relation& r) const {
  // Join outer member ways end to end into closed rings.
  std::vector<std::vector<int64_t>> pieces;
  for (const auto& m : r.members) {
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
        pieces.erase(pieces.begin() + static_cast<long>(i));
        grew = true;
        break;
      }
    }
    if (ring.front() != ring.back() || ring.size() < 4) continue;
    geo::Ring pts;
    for (int64_t id : ring) {
      auto it = nodes_.find(id);
      if (it == nodes_.end()) break;
      pts.push_back(it->second.at);
    }
    if (pts.size() == ring.size()) out.push_back(geo::Polygon{std::move(pts), {}});
  }
  return out;
}

}  // namespace ordavia::osm
