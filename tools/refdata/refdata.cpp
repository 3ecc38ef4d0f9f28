/*
 * Turns GeoJSON inputs and loaded OSM elements into finished GeoJSON texts, one Layer per builder,
 * and leaves writing them to the caller. A builder filters and normalises its input into Feature
 * records whose parts are already JSON text, and finish joins them into a collection with its
 * count. Builders that read files report failure through their error argument, which the caller
 * has to check. Where several sources draw the same track, station or river, the pass that runs
 * first registers its geometry in an index and later sources are held against it, so the order of
 * the passes decides which source wins.
 */
#include "refdata/refdata.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "common/categories.hpp"
#include "common/feature_file.hpp"
#include "basics/json.hpp"
#include "common/text.hpp"
#include "common/tile_merge.hpp"

namespace ordavia::refdata {

namespace {

struct Feature {
  std::string id;          // JSON text of the id (a number or a string)
  std::string properties;  // JSON object text
  std::string geometry;    // JSON object text
};

std::string collection(const std::vector<Feature>& features) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (size_t i = 0; i < features.size(); ++i) {
    if (i) out += ",\n";
    // The three parts go in unescaped, so each must already be valid JSON. A text id such as
    // node/5 has to arrive with its quotes, while a number comes straight from std::to_string.
    out += "{\"type\":\"Feature\",\"id\":" + features[i].id + ",\"properties\":" + features[i].properties +
           ",\"geometry\":" + features[i].geometry + "}";
  }
  out += "]}\n";
  return out;
}

// Properties writer: keeps the given order; null for empty values.
class Props {
 public:
  // The key is written even when the value is empty: text("ref", "") gives "ref":null. Features
  // from a source that lacks a field can therefore carry the same keys as those from a richer one.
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
  // The text built so far doubles as the first-member flag, since each member adds at least its
  // key and a colon.
  void sep() {
    if (!out_.empty()) out_ += ',';
  }
  std::string out_;
};

// Drops a point that rounds onto its predecessor. Only neighbours are compared, so a ring A B C A
// keeps its closing point, but a very short line can shrink to a single point.
geo::Line rounded(const geo::Line& line) {
  geo::Line out;
  for (auto p : line) {
    geo::Point q{geo::round6(p.lon), geo::round6(p.lat)};
    if (!out.empty() && out.back().lon == q.lon && out.back().lat == q.lat) continue;
    out.push_back(q);
  }
  return out;
}

// Rounding happens here, on the way out, so callers pass full-precision lines and give the same
// unrounded geometry to the track and river indexes.
std::string line_geometry(const geo::Line& line) {
  std::string g = "{\"type\":\"LineString\",\"coordinates\":";
  geo::append_line(g, rounded(line));
  return g + "}";
}

// Unlike line_geometry this does not round; callers put the coordinates through round6 first.
std::string point_geometry(geo::Point p) {
  std::string g = "{\"type\":\"Point\",\"coordinates\":";
  geo::append_point(g, p);
  return g + "}";
}

Layer finish(std::string file, const std::vector<Feature>& features) {
  return Layer{std::move(file), collection(features), features.size()};
}

// Calls `f` with every feature of the files in turn; false (with the reading error in
// `error`) when one cannot be read.
template <class F>
bool features_of(const std::vector<std::string>& paths, std::string& error, F&& f) {
  // The assignment replaces whatever error held, and success leaves it empty, so the result of one
  // call must be checked before the next is made.
  error = feature_file::each(paths, std::forward<F>(f));
  return error.empty();
}

// The line a metro track belongs to, for telling lines apart where tracks run side by
// side: its ref ("2A", "T3") or the number in its name ("Tuyến đường sắt đô thị số 3",
// "Tuyến 2A Cát Linh – Hà Đông"), upper case without the leading T; "" when unknown.
std::string metro_line_key(std::string_view name, std::string_view ref) {
  auto upper = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
  };
  auto token_at = [](const std::string& s, size_t at) {
    size_t e = at;
    while (e < s.size() && std::isalnum(static_cast<unsigned char>(s[e]))) ++e;
    return s.substr(at, e - at);
  };
  // A ref takes precedence over the name. "T 2a" becomes "T 2A", then "T2A" without spaces, then
  // "2A". The T goes only when a digit follows it, so a ref that merely begins with that letter
  // stays whole.
  std::string r = upper(text::squeeze(text::unaccent(ref)));
  r.erase(std::remove(r.begin(), r.end(), ' '), r.end());
  if (r.size() > 1 && r[0] == 'T' && std::isdigit(static_cast<unsigned char>(r[1]))) r.erase(0, 1);
  if (!r.empty()) return r;
  std::string n = upper(text::squeeze(text::unaccent(name)));
  // "SO " is tried before "TUYEN " because a long name has both: in "TUYEN DUONG SAT DO THI SO 3"
  // the word after TUYEN is no number, while SO leads to "3". "TUYEN 2A CAT LINH" has no SO and
  // gives "2A". A token that does not start with a digit is passed over.
  for (std::string_view marker : {"SO ", "TUYEN "}) {
    size_t at = n.find(marker);
    if (at == std::string::npos) continue;
    std::string t = token_at(n, at + marker.size());
    if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) return t;
  }
  return "";
}

// Station labels read "Ga …".
std::string station_name(std::string name) { return name.rfind("Ga ", 0) == 0 ? name : "Ga " + name; }

// A station area's point: inside its outline when it is closed, else the middle of its extent.
geo::Point station_point(const std::vector<geo::Line>& lines) {
  const geo::Line& l = lines.front();
  if (l.size() >= 4 && l.front().lon == l.back().lon && l.front().lat == l.back().lat)
    return geo::interior_point({geo::Polygon{l, {}}});
  geo::BBox b;
  for (const auto& x : lines) b.add(geo::bounds(x));
  return b.center();
}

// The coarse centre line of the same named river: where it winds off the mapped line
// (up to ≈1.5 km, across it at the bends) it is still that river, so any direction within
// 2.5 km counts as alongside; what is left is where the mapped line ends.
constexpr tile_merge::LineRule kCoarseSameRiverRule{2500.0, 90.0, 500.0, 500.0};

// A station node and the outline of the same station's area stand this far apart at most.
constexpr double kStationMetres = 500;

}  // namespace

// The name is tried first, without accents and in lower case, so "Vành đai 3" matches on "vanh
// dai"; the ref counts only when the name does not match.
bool is_ring_road(std::string_view name, std::string_view ref) {
  std::string n = text::unaccent(name);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  if (n.find("vanh dai") != std::string::npos) return true;
  std::string r = text::unaccent(ref);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::toupper(c); });
  // Ring-road route numbers: "VĐ3", "VD 2.5" (not the national road network).
  size_t at = r.find("VD");
  // VD must open the ref or follow a separator. "QL5;VĐ3" folds to "QL5;VD3", where VD is found at
  // 4 behind a semicolon, so it matches; letters inside a longer word do not. The test for
  // position 0 must come first, because r[at - 1] needs a character before it.
  return at != std::string::npos && (at == 0 || r[at - 1] == ';' || r[at - 1] == ' ');
}

// All or nothing: a single ward with a missing code, name or polygon, or with an unknown prefix,
// fails the whole layer instead of leaving a gap in it.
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
  // The order of the output follows the ward codes, compared as text, and not the order of the
  // input file.
  std::sort(list.begin(), list.end(), [](const Ward& a, const Ward& b) { return a.code < b.code; });
  std::vector<Feature> features;
  for (const auto& w : list) {
    bool urban = w.name.rfind("Phường ", 0) == 0;
    bool rural = w.name.rfind("Xã ", 0) == 0;
    if (!urban && !rural) {
      error = path + ": ward name \"" + w.name + "\" begins with neither Phường nor Xã";
      return {};
    }
    // Prefix lengths are counted in bytes. "Phường " has seven characters but takes ten bytes in
    // UTF-8, so cutting by characters would split the name in the wrong place.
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
    // The feature id is a JSON number, which may not have leading zeros; strtol turns "00123" into
    // 123. The code as written stays in ma_xa.
    features.push_back({std::to_string(std::strtol(w.code.c_str(), nullptr, 10)), props.done(),
                        geo::polygons_geometry(area)});
  }
  return finish("wards.geojson", features);
}

// More lenient than wards: a unit without a usable id, name or area is skipped, and only a file
// that cannot be parsed fails the layer.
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
    // For "relation/123" the slash is at 8 and the digits after it give 123. A missing slash or
    // text without digits gives 0, which the check below drops.
    int64_t id = slash == std::string::npos ? 0 : std::strtoll(ref.c_str() + slash + 1, nullptr, 10);
    std::string name = text::squeeze(f["properties"]["name"].as_string());
    auto mp = geo::read_polygons(f["geometry"]);
    if (id <= 0 || name.empty() || !mp || mp->empty()) continue;
    geo::MultiPolygon area;
    for (const auto& poly : *mp) {
      geo::Polygon q{rounded(poly.outer), {}};
      for (const auto& h : poly.holes) q.holes.push_back(rounded(h));
      // Rounding can merge neighbouring points, and a closed ring needs at least four, so a tiny
      // polygon may vanish here. A unit that loses all its polygons is left out.
      if (q.outer.size() >= 4) area.push_back(std::move(q));
    }
    if (!area.empty()) list.push_back({id, ref, std::move(name), std::move(area)});
  }
  std::sort(list.begin(), list.end(), [](const Unit& a, const Unit& b) { return a.id < b.id; });
  std::vector<Feature> features;
  for (const auto& u : list) {
    Props props;
    props.text("name", u.name).text("osm_id", u.ref);
    features.push_back({std::to_string(u.id), props.done(), geo::polygons_geometry(u.area)});
  }
  return finish("old-units.geojson", features);
}

// Sources enter in a fixed order: the track files, OSM ways, OSM station nodes, then the
// vector-tile inputs. The first three are written without a check against each other; only the
// tile inputs are compared with what stands. Ids are running numbers over the whole layer, so they
// shift when an input changes.
Layer metro(const osm::Store& store, const std::vector<std::string>& tracks, const std::vector<std::string>& tile_rail,
            std::string& error) {
  std::vector<Feature> features;
  int next = 1;
  // What stands already: tracks by line, stations by folded name.
  tile_merge::LineIndex standing_tracks;
  tile_merge::NamedPoints standing_stations;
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
        // Nine is the length of "relation ". In "route relation 9684066" the word is found at 6,
        // the digits run from 15 to 22, and the id becomes relation/9684066. Without digits osm_id
        // stays empty and is written as null.
        size_t b = rel + 9, e = b;
        while (e < src.size() && std::isdigit(static_cast<unsigned char>(src[e]))) ++e;
        if (e > b) osm_id = "relation/" + src.substr(b, e - b);
      }
      for (const auto& l : *lines) {
        Props props;
        props.text("name", p["name"].as_string())
            .text("railway", "subway")
            .text("ref", p["ref"].as_string())
            .text("operator", p["operator"].as_string())
            .text("status", "")
            .text("osm_id", osm_id);
        features.push_back({std::to_string(next++), props.done(), line_geometry(l)});
        standing_tracks.add(l, "rail", metro_line_key(p["name"].as_string(), p["ref"].as_string()));
      }
    }
  }
  for (const auto& [id, w] : store.ways()) {
    std::string_view rw = osm::tag(w.tags, "railway");
    if (rw != "subway" && rw != "light_rail" && rw != "monorail") continue;
    geo::Line line = store.way_line(w);
    if (line.size() < 2) continue;
    std::string_view service = osm::tag(w.tags, "service");
    Props props;
    props.text("name", osm::tag(w.tags, "name"))
        .text("railway", rw)
        .text("ref", osm::tag(w.tags, "ref"))
        .text("operator", osm::tag(w.tags, "operator"))
        .text("status", service == "yard" || service == "crossover" ? service : "")
        .text("osm_id", "way/" + std::to_string(id));
    features.push_back({std::to_string(next++), props.done(), line_geometry(line)});
    standing_tracks.add(line, "rail", metro_line_key(osm::tag(w.tags, "name"), osm::tag(w.tags, "ref")));
  }
  for (const auto& [id, n] : store.nodes()) {
    auto c = categories::classify(n.tags);
    // Stations are recognised by the label text of their category, so it must match the category
    // table exactly; a label changed only there would drop these stations without an error.
    if (!c || c->label != "Nhà ga đường sắt đô thị") continue;
    std::string name(osm::tag(n.tags, "name"));
    if (name.empty()) continue;
    name = station_name(name);
    standing_stations.add(tile_merge::fold_name(name), n.at);
    Props props;
    props.text("name", name)
        .text("kind", "Nhà ga")
        .text("network", osm::tag(n.tags, "network"))
        .text("operator", osm::tag(n.tags, "operator"))
        .text("osm_id", "node/" + std::to_string(id));
    features.push_back({std::to_string(next++), props.done(),
                        point_geometry({geo::round6(n.at.lon), geo::round6(n.at.lat)})});
  }
  // The vector-tile subway lines and station areas (no ids), input by input; what enters
  // stands for the inputs after it.
  for (const auto& path : tile_rail) {
    // Pieces are held back until the whole input has been read. Added at once, a track could
    // suppress its parallel neighbour or an overlapping piece from the same file.
    std::vector<std::pair<geo::Line, std::string>> entered;
    bool read = features_of({path}, error, [&](const json::Value& f) {
      const auto& p = f["properties"];
      const std::string& cls = p["class"].as_string();
      auto lines = geo::read_lines(f["geometry"]);
      if (!lines || (cls != "subway" && cls != "station")) return;
      const std::string& name = p["name"].as_string();
      if (cls == "station") {
        if (name.empty()) return;
        geo::Point at = station_point(*lines);
        std::string full = station_name(text::squeeze(name));
        // The folded name and the distance decide together: an area close to a station of the same
        // name is that station again, while the same name farther off counts as another one.
        if (!standing_stations.admit(tile_merge::fold_name(full), at, kStationMetres)) return;
        Props props;
        props.text("name", full).text("kind", "Nhà ga").text("network", "").text("operator", "").text("osm_id", "");
        features.push_back({std::to_string(next++), props.done(),
                            point_geometry({geo::round6(at.lon), geo::round6(at.lat)})});
        return;
      }
      const std::string& service = p["service"].as_string();
      // The ref of these features is not read, so the line key can come only from the name and is
      // empty for an unnamed track.
      std::string key = metro_line_key(name, "");
      for (const auto& l : *lines)
        for (auto& piece : standing_tracks.uncovered(l, "rail", key)) {
          Props props;
          props.text("name", name)
              .text("railway", "subway")
              .text("ref", "")
              .text("operator", "")
              .text("status", service == "yard" || service == "crossover" ? service : "")
              .text("osm_id", "");
          features.push_back({std::to_string(next++), props.done(), line_geometry(piece)});
          // The move has to come after line_geometry has read the piece, as it leaves the piece
          // without its points.
          entered.emplace_back(std::move(piece), key);
        }
    });
    if (!read) return {};
    for (const auto& [l, key] : entered) standing_tracks.add(l, "rail", key);
  }
  return finish("metro.geojson", features);
}

// Writes one feature per OSM way, without joining them. The highway tag is required, so other ways
// that merely carry a ring road's name stay out. It reads only the loaded store and therefore has
// no error to report.
Layer ring_roads(const osm::Store& store) {
  std::vector<Feature> features;
  int next = 1;
  for (const auto& [id, w] : store.ways()) {
    std::string_view highway = osm::tag(w.tags, "highway");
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

// Joins lines wherever exactly two ends of different lines meet within the given distance, turning
// them round as needed. From A-B, C-B and C-D, the walk starts at the free end A, takes C-B
// reversed and goes on to D, giving A-B-C-D. Where three or more ends meet, chains stop, since no
// branch is the obvious one to follow. Every pair of ends is compared, so the time grows with the
// square of the number of lines.
std::vector<geo::Line> join_lines(std::vector<geo::Line> lines, double metres) {
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const geo::Line& l) { return l.size() < 2; }),
              lines.end());
  // End e of line e / 2: its start when e is even, its end when odd.
  const size_t ends = lines.size() * 2;
  auto end_point = [&](size_t e) { return e % 2 ? lines[e / 2].back() : lines[e / 2].front(); };
  std::vector<std::vector<size_t>> meeting(ends);
  for (size_t e = 0; e < ends; ++e)
    for (size_t o = e + 1; o < ends; ++o)
      if (tile_merge::distance_m(end_point(e), end_point(o)) <= metres) meeting[e].push_back(o), meeting[o].push_back(e);
  // The end that continues a line at e: the only other end there, of another line.
  auto partner = [&](size_t e) -> std::optional<size_t> {
    // The second test keeps a closed line, whose own two ends meet, from being joined to itself.
    if (meeting[e].size() != 1 || meeting[e][0] / 2 == e / 2) return std::nullopt;
    size_t o = meeting[e][0];
    // Meetings are recorded on both sides, so a single entry at o can only be e. A second entry
    // means that another end lies near o, even if it is too far from e to show up there.
    if (meeting[o].size() != 1) return std::nullopt;
    return o;
  };
  std::vector<bool> used(lines.size(), false);
  std::vector<geo::Line> out;
  auto walk = [&](size_t first_end) {
    geo::Line chain;
    size_t e = first_end;
    while (true) {
      size_t i = e / 2;
      used[i] = true;
      geo::Line piece = lines[i];
      if (e % 2) std::reverse(piece.begin(), piece.end());
      // Each piece after the first drops its first point, which lies within the joining distance
      // of the chain's last one. Pieces of 3 and 4 points make a chain of 6.
      chain.insert(chain.end(), piece.begin() + (chain.empty() ? 0 : 1), piece.end());
      auto next = partner(e ^ 1);
      if (!next || used[*next / 2]) break;
      e = *next;
    }
    out.push_back(std::move(chain));
  };
  // Chains from their free ends first, then what is left (pieces of a ring).
  for (size_t e = 0; e < ends; ++e)
    if (!used[e / 2] && !partner(e)) walk(e);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!used[i]) walk(i * 2);
  return out;
}

// OSM pieces are joined, clipped and written first; the coarse line then fills only the stretches
// they leave open. Coarse pieces are not added to the index, so they are compared with the OSM
// lines alone.
Layer red_river(const std::vector<std::string>& tile_waterways, const std::vector<std::string>& coarse_rivers,
                const geo::BBox& box, std::string& error) {
  // OpenStreetMap's lines of the river (from the tiles: no ids).
  std::vector<geo::Line> osm_pieces;
  bool read = features_of(tile_waterways, error, [&](const json::Value& f) {
    const auto& p = f["properties"];
    if (p["class"].as_string() != "river" || text::squeeze(p["name"].as_string()) != "Sông Hồng") return;
    if (auto lines = geo::read_lines(f["geometry"]))
      for (auto& l : *lines) osm_pieces.push_back(std::move(l));
  });
  if (!read) return {};
  std::vector<Feature> features;
  int next = 1;
  // The index gets its reach from the same rule that the query below passes, so a change to the
  // constant reaches both.
  tile_merge::LineIndex standing(kCoarseSameRiverRule.reach_m);
  // A chain that leaves the box and returns gives one feature for each stretch inside. The coarse
  // line is clipped to the same box before it is compared, so the index need not hold anything
  // beyond the edge.
  for (const auto& l : join_lines(std::move(osm_pieces)))
    for (const auto& piece : geo::clip(l, box)) {
      standing.add(piece, "waterway", "Sông Hồng");
      Props props;
      props.text("name", "Sông Hồng").text("waterway", "river");
      features.push_back({std::to_string(next++), props.done(), line_geometry(piece)});
    }
  // The coarse centre line where no OSM line runs.
  read = features_of(coarse_rivers, error, [&](const json::Value& f) {
    const auto& p = f["properties"];
    // Either spelling is enough. This source names the river without "Sông", which is why the
    // output uses a fixed name and not the one read.
    if (p["name_vi"].as_string() != "Hồng" && p["name"].as_string() != "Hong") return;
    auto lines = geo::read_lines(f["geometry"]);
    if (!lines) return;
    for (const auto& l : *lines)
      for (const auto& clipped : geo::clip(l, box))
        for (const auto& piece : standing.uncovered(clipped, "waterway", "Sông Hồng", kCoarseSameRiverRule)) {
          Props props;
          props.text("name", "Sông Hồng").text("waterway", "river").text("source", "Natural Earth");
          // Without a numeric ne_id the key is left out entirely, unlike the empty values that
          // text turns into null.
          if (p["ne_id"].is_number()) props.number("ne_id", p["ne_id"].as_number());
          features.push_back({std::to_string(next++), props.done(), line_geometry(piece)});
        }
  });
  if (!read) return {};
  // Finding nothing counts as a failure even though all files were readable. A Layer is still
  // returned in that case, so only error tells the caller.
  if (features.empty()) error = "no line of the Hồng river inside the box";
  return finish("red-river.geojson", features);
}

Layer landmarks(const osm::Store& store, const geo::BBox& box) {
  struct Item {
    std::string osm_id;
    std::string name;
    // This is a view of the category's label, and the classification result is gone once consider
    // returns, so the label must live in storage that outlasts items.
    std::string_view kind;
    geo::Point at;
  };
  std::vector<Item> items;
  auto consider = [&](const std::string& osm_id, const osm::Tags& tags, std::optional<geo::Point> at) {
    // Nodes, ways and relations all pass through here. An element without a position, such as a
    // relation with neither a centre nor an area, is dropped before its tags are looked at.
    if (!at || !box.contains(*at) || !categories::is_landmark(tags)) return;
    std::string name(osm::tag(tags, "name"));
    auto c = categories::classify(tags);
    if (name.empty() || !c) return;
    items.push_back({osm_id, text::squeeze(name), c->label, {geo::round6(at->lon), geo::round6(at->lat)}});
  };
  for (const auto& [id, n] : store.nodes()) consider("node/" + std::to_string(id), n.tags, n.at);
  for (const auto& [id, w] : store.ways()) consider("way/" + std::to_string(id), w.tags, store.way_point(w));
  for (const auto& [id, r] : store.relations()) {
    // A centre stored with the relation is used as it is; the area is put together only when there
    // is none.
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
    // OSM numbers nodes, ways and relations separately, so node/5 and way/5 can both exist and the
    // bare number would not be unique. The prefixed text is quoted here because collection inserts
    // ids unchanged.
    std::string id;
    json::appendString(id, it.osm_id);
    features.push_back({id, props.done(), point_geometry(it.at)});
  }
  return finish("landmarks.geojson", features);
}

}  // namespace ordavia::refdata
