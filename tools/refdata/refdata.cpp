/*
 * Turns ward files, river files, metro tracks and an OSM store into GeoJSON text, one
 * FeatureCollection per layer. Each builder picks its objects, writes their properties through
 * Props and their shapes through the geometry helpers, gathers them as Feature records and hands
 * these to finish, which joins the text and counts the features. Builders that read files report
 * failure through the error string, which the caller has to check before using the returned layer.
 */
#include "refdata/refdata.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/categories.hpp"
#include "basics/json.hpp"
#include "common/text.hpp"

namespace ordavia::refdata {

namespace {

// The three strings are pasted into the output as they are, so each must already be valid, escaped
// JSON.
struct Feature {
  std::string id;          // JSON text of the id (a number or a string)
  std::string properties;  // JSON object text
  std::string geometry;    // JSON object text
};

// Puts one feature on each line. The separator goes before every feature but the first, so an
// empty list still gives a valid collection with an empty array.
std::string collection(const std::vector<Feature>& features) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (size_t i = 0; i < features.size(); ++i) {
    if (i) out += ",\n";
    out += "{\"type\":\"Feature\",\"id\":" + features[i].id + ",\"properties\":" + features[i].properties +
           ",\"geometry\":" + features[i].geometry + "}";
  }
  out += "]}\n";
  return out;
}

// Properties writer: keeps the given order; null for empty values.
class Props {
 public:
  // An empty value still writes its key, as in "status":null, so features of one kind keep the
  // same set of keys. Returning *this lets calls be chained, and the order of the calls is the
  // order in the output.
  Props& text(std::string_view key, std::string_view value, bool null_when_empty = true) {
    sep();
    json::appendString(out_, key);
    out_ += ':';
    if (value.empty() && null_when_empty) out_ += "null";
    else json::appendString(out_, value);
    return *this;
  }
  Props& number(std::string_view key, double v) {
    sep();
    json::appendString(out_, key);
    out_ += ':' + json::formatFixed(v, 6);
    return *this;
  }
  std::string done() const { return "{" + out_ + "}"; }

 private:
  // Every writer calls this before its key; an empty out_ means no property has been written yet,
  // so no comma is due.
  void sep() {
    if (!out_.empty()) out_ += ',';
  }
  std::string out_;
};

// Rounds to six decimals and drops a point that now equals the one before it: longitudes
// 105.8342001 and 105.8342004 both become 105.8342, so with equal latitudes one point remains.
// Only neighbours are compared, so the closing point of a ring survives. The result can have fewer
// points than the input, so size checks made before rounding do not cover it.
geo::Line rounded(const geo::Line& line) {
  geo::Line out;
  for (auto p : line) {
    geo::Point q{geo::round6(p.lon), geo::round6(p.lat)};
    if (!out.empty() && out.back().lon == q.lon && out.back().lat == q.lat) continue;
    out.push_back(q);
  }
  return out;
}

// Rounds the line itself, so callers pass raw coordinates.
std::string line_geometry(const geo::Line& line) {
  std::string g = "{\"type\":\"LineString\",\"coordinates\":";
  geo::append_line(g, rounded(line));
  return g + "}";
}

// Writes the point as given, unlike line_geometry; callers round it first.
std::string point_geometry(geo::Point p) {
  std::string g = "{\"type\":\"Point\",\"coordinates\":";
  geo::append_point(g, p);
  return g + "}";
}

Layer finish(std::string file, const std::vector<Feature>& features) {
  return Layer{std::move(file), collection(features), features.size()};
}

}  // namespace

// Compares without accents or case, so "Đường Vành đai 3" is tested as "duong vanh dai 3". The
// name is tried first, and the ref matters only when the name does not match. The casts to
// unsigned char are needed because tolower and toupper are undefined for negative values, which
// bytes of UTF-8 text can be.
bool is_ring_road(std::string_view name, std::string_view ref) {
  std::string n = text::unaccent(name);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  if (n.find("vanh dai") != std::string::npos) return true;
  std::string r = text::unaccent(ref);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::toupper(c); });
  // Ring-road route numbers: "VĐ3", "VD 2.5" (not the national road network).
  size_t at = r.find("VD");
  // VD must begin a route number: "QL5;VĐ3" becomes "QL5;VD3" and matches at 4, after the
  // semicolon, while in "XVD1" the letter before it rules it out.
  return at != std::string::npos && (at == 0 || r[at - 1] == ';' || r[at - 1] == ' ');
}

// All or nothing: one ward without code, name or polygon, or with an unknown name prefix, sets
// error and returns an empty layer. Wards are collected first and written after sorting, so the
// output order follows the codes, not the input file.
Layer wards(const std::string& path, std::string& error) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) {
    error = doc.error();
    return {};
  }
  struct Ward {
    std::string code, name;
    geo::MultiPolygon area;
  };
  std::vector<Ward> list;
  for (const auto& f : (*doc)["features"].items()) {
    const auto& p = f["properties"];
    auto mp = geo::read_polygons(f["geometry"]);
    std::string code = p["ma_xa"].as_string();
    // "ten" in the government's file, "name" on OSM boundaries.
    std::string name = text::squeeze(p["ten"].is_string() ? p["ten"].as_string() : p["name"].as_string());
    if (!mp || code.empty() || name.empty()) {
      error = path + ": a ward without code, name or polygon";
      return {};
    }
    list.push_back({code, name, std::move(*mp)});
  }
  std::sort(list.begin(), list.end(), [](const Ward& a, const Ward& b) { return a.code < b.code; });
  std::vector<Feature> features;
  for (const auto& w : list) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The trailing space makes the prefix a whole word.
    bool urban = w.name.rfind("Phường ", 0) == 0;
    bool rural = w.name.rfind("Xã ", 0) == 0;
    if (!urban && !rural) {
      error = path + ": ward name \"" + w.name + "\" begins with neither Phường nor Xã";
      return {};
    }
    // size() counts UTF-8 bytes, not letters, so the cut is measured on the same literal that was
    // matched. "Phường Cửa Nam" leaves "Cửa Nam", which becomes "Cua Nam Ward" in name:en.
    std::string bare = w.name.substr(urban ? std::string("Phường ").size() : std::string("Xã ").size());
    geo::MultiPolygon area;
    for (const auto& poly : w.area) {
      geo::Polygon q{rounded(poly.outer), {}};
      for (const auto& h : poly.holes) q.holes.push_back(rounded(h));
      area.push_back(std::move(q));
    }
    Props props;
    props.text("name", w.name)
        .text("name:en", text::unaccent(bare) + (urban ? " Ward" : " Commune"))
        .text("kind", urban ? "Phường" : "Xã")
        .text("ma_xa", w.code);
    // The numeric id loses leading zeros, which JSON numbers may not have: code "00070" gives id
    // 70, while ma_xa keeps the full text. Base 10 is fixed so that a leading zero is not read as
    // octal.
    features.push_back({std::to_string(std::strtol(w.code.c_str(), nullptr, 10)), props.done(),
                        geo::polygons_geometry(area)});
  }
  return finish("wards.geojson", features);
}

// More lenient than wards: a unit that lacks a usable id, name or polygon is skipped, and only a
// file that cannot be parsed sets error.
Layer old_units(const std::string& path, std::string& error) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) {
    error = doc.error();
    return {};
  }
  struct Unit {
    int64_t id;
    std::string ref, name;
    geo::MultiPolygon area;
  };
  std::vector<Unit> list;
  for (const auto& f : (*doc)["features"].items()) {
    // Feature ids read "relation/123".
    const std::string& ref = f["id"].as_string();
    size_t slash = ref.find('/');
    // "relation/123" has its slash at 8, so parsing starts at "123". Without a slash, or with no
    // number behind it, the id is 0 and the unit is dropped below.
    int64_t id = slash == std::string::npos ? 0 : std::strtoll(ref.c_str() + slash + 1, nullptr, 10);
    std::string name = text::squeeze(f["properties"]["name"].as_string());
    auto mp = geo::read_polygons(f["geometry"]);
    if (id <= 0 || name.empty() || !mp || mp->empty()) continue;
    geo::MultiPolygon area;
    for (const auto& poly : *mp) {
      geo::Polygon q{rounded(poly.outer), {}};
      for (const auto& h : poly.holes) q.holes.push_back(rounded(h));
      // A closed ring needs four positions, the last repeating the first. The test comes after
      // rounding because rounding can remove points from a tiny ring.
      if (q.outer.size() >= 4) area.push_back(std::move(q));
    }
    if (!area.empty()) list.push_back({id, ref, std::move(name), std::move(area)});
  }
  // Sorts by number, not by ref text, where "relation/100" would come before "relation/99".
  std::sort(list.begin(), list.end(), [](const Unit& a, const Unit& b) { return a.id < b.id; });
  std::vector<Feature> features;
  for (const auto& u : list) {
    Props props;
    props.text("name", u.name).text("osm_id", u.ref);
    features.push_back({std::to_string(u.id), props.done(), geo::polygons_geometry(u.area)});
  }
  return finish("old-units.geojson", features);
}

// Joins three sources into one layer: track files, then ways of the store, then stations. The
// counter next runs through all of them, so ids are unique within the layer but shift when an
// input changes.
Layer metro(const osm::Store& store, const std::vector<std::string>& tracks, std::string& error) {
  std::vector<Feature> features;
  int next = 1;
  for (const auto& path : tracks) {
    auto doc = json::parse_file(path);
    if (!doc.ok()) {
      error = doc.error();
      return {};
    }
    for (const auto& f : (*doc)["features"].items()) {
      auto lines = geo::read_lines(f["geometry"]);
      if (!lines) continue;
      const auto& p = f["properties"];
      // The source names its OSM element in free text ("… route relation 9684066 …").
      std::string osm_id;
      const std::string& src = p["source"].as_string();
      size_t rel = src.find("relation ");
      if (rel != std::string::npos) {
        // "relation " is 9 characters long. In "route relation 9684066" it is found at 6, the
        // digits run from 15 to 22, and the result is "relation/9684066". With no digits there
        // osm_id stays empty and is written as null.
        size_t b = rel + 9, e = b;
        while (e < src.size() && std::isdigit(static_cast<unsigned char>(src[e]))) ++e;
        if (e > b) osm_id = "relation/" + src.substr(b, e - b);
      }
      // Each line of a geometry becomes a feature of its own, with its own id but the same
      // properties and osm_id.
      for (const auto& l : *lines) {
        Props props;
        props.text("name", p["name"].as_string())
            .text("railway", "subway")
            .text("ref", p["ref"].as_string())
            .text("operator", p["operator"].as_string())
            .text("status", "")
            .text("osm_id", osm_id);
        features.push_back({std::to_string(next++), props.done(), line_geometry(l)});
      }
    }
  }
  for (const auto& [id, w] : store.ways()) {
    std::string_view rw = osm::tag(w.tags, "railway");
    if (rw != "subway" && rw != "light_rail" && rw != "monorail") continue;
    geo::Line line = store.way_line(w);
    // A LineString needs at least two positions.
    if (line.size() < 2) continue;
    // Only yard and crossover tracks get a status; any other service value is written as null, as
    // it is for the track files.
    std::string_view service = osm::tag(w.tags, "service");
    Props props;
    props.text("name", osm::tag(w.tags, "name"))
        .text("railway", rw)
        .text("ref", osm::tag(w.tags, "ref"))
        .text("operator", osm::tag(w.tags, "operator"))
        .text("status", service == "yard" || service == "crossover" ? service : "")
        .text("osm_id", "way/" + std::to_string(id));
    features.push_back({std::to_string(next++), props.done(), line_geometry(line)});
  }
  for (const auto& [id, n] : store.nodes()) {
    auto c = categories::classify(n.tags);
    // Stations are recognised by the category's label text, so this literal must change together
    // with the label in the category table, or the layer loses its stations.
    if (!c || c->label != "Nhà ga đường sắt đô thị") continue;
    std::string name(osm::tag(n.tags, "name"));
    if (name.empty()) continue;
    // "Cát Linh" becomes "Ga Cát Linh", while a name that already starts with "Ga " is kept. The
    // space matters: a name that merely begins with the letters "Ga" still gets the prefix.
    if (name.rfind("Ga ", 0) != 0) name = "Ga " + name;
    Props props;
    props.text("name", name)
        .text("kind", "Nhà ga")
        .text("network", osm::tag(n.tags, "network"))
        .text("operator", osm::tag(n.tags, "operator"))
        .text("osm_id", "node/" + std::to_string(id));
    features.push_back({std::to_string(next++), props.done(),
                        point_geometry({geo::round6(n.at.lon), geo::round6(n.at.lat)})});
  }
  return finish("metro.geojson", features);
}

Layer ring_roads(const osm::Store& store) {
  std::vector<Feature> features;
  int next = 1;
  for (const auto& [id, w] : store.ways()) {
    std::string_view highway = osm::tag(w.tags, "highway");
    // A matching name or ref alone is not enough: ways without a highway tag are left out.
    if (highway.empty()) continue;
    std::string_view name = osm::tag(w.tags, "name");
    std::string_view ref = osm::tag(w.tags, "ref");
    if (!is_ring_road(name, ref)) continue;
    geo::Line line = store.way_line(w);
    if (line.size() < 2) continue;
    Props props;
    props.text("name", name).text("ref", ref).text("highway", highway).text("osm_id", "way/" + std::to_string(id));
    features.push_back({std::to_string(next++), props.done(), line_geometry(line)});
  }
  return finish("ring-roads.geojson", features);
}

Layer red_river(const std::string& path, const geo::BBox& box, std::string& error) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) {
    error = doc.error();
    return {};
  }
  std::vector<Feature> features;
  int next = 1;
  for (const auto& f : (*doc)["features"].items()) {
    const auto& p = f["properties"];
    // Either spelling is enough; a feature is skipped only when both fields differ.
    if (p["name_vi"].as_string() != "Hồng" && p["name"].as_string() != "Hong") continue;
    auto lines = geo::read_lines(f["geometry"]);
    if (!lines) continue;
    // A line that leaves the box and comes back is cut into several pieces, each written as a
    // separate feature.
    for (const auto& l : *lines)
      for (const auto& piece : geo::clip(l, box)) {
        Props props;
        props.text("name", "Sông Hồng").text("waterway", "river").text("source", "Natural Earth");
        if (p["ne_id"].is_number()) props.number("ne_id", p["ne_id"].as_number());
        features.push_back({std::to_string(next++), props.done(), line_geometry(piece)});
      }
  }
  // Finding nothing counts as a failure, so a wrong file or box is reported. The empty collection
  // is still returned, so the caller must look at error.
  if (features.empty()) error = path + ": no Hồng river line inside the box";
  return finish("red-river.geojson", features);
}

// Nodes, ways and relations pass through the same filter, consider, and differ only in how their
// point is found. Items stay in that order: nodes, then ways, then relations.
Layer landmarks(const osm::Store& store, const geo::BBox& box) {
  struct Item {
    std::string osm_id;
    std::string name;
    // Refers to the category's label without copying it, so the label text must outlive the call
    // to consider that stored it.
    std::string_view kind;
    geo::Point at;
  };
  std::vector<Item> items;
  auto consider = [&](const std::string& osm_id, const osm::Tags& tags, std::optional<geo::Point> at) {
    // The missing point is tested first because the box check dereferences it.
    if (!at || !box.contains(*at) || !categories::is_landmark(tags)) return;
    std::string name(osm::tag(tags, "name"));
    auto c = categories::classify(tags);
    if (name.empty() || !c) return;
    items.push_back({osm_id, text::squeeze(name), c->label, {geo::round6(at->lon), geo::round6(at->lat)}});
  };
  for (const auto& [id, n] : store.nodes()) consider("node/" + std::to_string(id), n.tags, n.at);
  for (const auto& [id, w] : store.ways()) consider("way/" + std::to_string(id), w.tags, store.way_point(w));
  for (const auto& [id, r] : store.relations()) {
    // A centre stored with the relation is preferred. Otherwise its area is assembled and a point
    // inside it is taken; if there is no area either, the point stays empty and consider drops the
    // relation.
    std::optional<geo::Point> at = r.center;
    if (!at) {
      auto area = store.relation_area(r);
      if (!area.empty()) at = geo::interior_point(area);
    }
    consider("relation/" + std::to_string(id), r.tags, at);
  }
  std::vector<Feature> features;
  for (const auto& it : items) {
    Props props;
    props.text("name", it.name).text("kind", it.kind).text("osm_id", it.osm_id);
    // Ids here are JSON strings such as "node/123", not running numbers, so an object keeps its id
    // when others are added or removed. appendString supplies the quotes that Feature::id needs.
    std::string id;
    json::appendString(id, it.osm_id);
    features.push_back({id, props.done(), point_geometry(it.at)});
  }
  return finish("landmarks.geojson", features);
}

}  // namespace ordavia::refdata
