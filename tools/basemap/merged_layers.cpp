/*
 * Decides which features without ids enter the basemap, by testing them against what already
 * stands. merge_layers first puts the store's ways, relations and named places into indexes by
 * kind, then adds the separate rail lines untested. After that it offers the tile lines, the
 * coarse river lines, the areas, the coarse river surface and the place labels, in that order.
 * Lines enter by their uncovered stretches, areas and labels whole or not at all. Lines and areas
 * that enter join the index for later sources, so the order of the steps is the order of
 * precedence.
 */
#include "basemap/merged_layers.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "basemap/river_surface.hpp"
#include "basics/json.hpp"
#include "common/feature_file.hpp"
#include "common/tile_merge.hpp"

namespace ordavia::basemap {

namespace {

using tile_merge::AreaIndex;
using tile_merge::LineIndex;

// Orders tags by key and then value, so the same set comes out alike however it was put together.
osm::Tags sorted(osm::Tags t) {
  std::sort(t.begin(), t.end());
  return t;
}

// A ring needs three corners and the first one repeated, hence four points. The exact comparison
// of coordinates works because a closed way names the same node at both ends.
bool closed(const geo::Line& l) {
  return l.size() >= 4 && l.front().lon == l.back().lon && l.front().lat == l.back().lat;
}

// The kind a road class belongs to for the merge rule: a footway beside a street is
// not that street.
std::string road_kind(std::string_view highway) {
  // Everything not listed counts as a road, pedestrian streets and tracks included. Both the
  // standing ways and the offered lines take their kind from here, so the two sides stay
  // comparable.
  static const std::vector<std::string_view> paths = {"footway", "path", "cycleway", "steps", "bridleway", "corridor"};
  return std::find(paths.begin(), paths.end(), highway) != paths.end() ? "path" : "road";
}

// OpenMapTiles road classes -> OSM highway values; "" for what the map does not draw.
std::string highway_of(const std::string& cls) {
  // Only "minor" changes its name, to "residential"; the other classes carry over as they are.
  static const std::unordered_map<std::string, std::string> map = {
      {"motorway", "motorway"}, {"trunk", "trunk"},     {"primary", "primary"},     {"secondary", "secondary"},
      {"tertiary", "tertiary"}, {"minor", "residential"}, {"service", "service"},   {"track", "track"},
      {"path", "path"},         {"pedestrian", "pedestrian"}};
  if (auto it = map.find(cls); it != map.end()) return it->second;
  // Covers compound classes too: "primary_construction" becomes "construction".
  if (cls == "construction" || cls.ends_with("_construction")) return "construction";
  return "";
}

// Water is tagged in several ways in OSM; any one of these four is enough. The test decides what
// stands as water and so also what pushes back the coarse surface.
bool is_water_area(const osm::Tags& tags) {
  std::string_view natural = osm::tag(tags, "natural"), waterway = osm::tag(tags, "waterway"),
                   landuse = osm::tag(tags, "landuse");
  return natural == "water" || waterway == "riverbank" || landuse == "reservoir" || landuse == "basin";
}

// Land use kinds as the tile profile draws them (landuse, leisure and amenity values).
std::string landuse_kind(const osm::Tags& tags) {
  // Several values share a kind on purpose of comparison: a pitch, a garden and a recreation
  // ground all count as "park", and a clinic as "hospital", so one can stand for the other in the
  // area index.
  static const std::unordered_map<std::string_view, std::string_view> kinds = {
      {"park", "park"},         {"garden", "park"},           {"playground", "playground"},
      {"pitch", "park"},        {"cemetery", "cemetery"},     {"grass", "grass"},
      {"village_green", "village_green"}, {"recreation_ground", "park"}, {"allotments", "allotments"},
      {"school", "school"},     {"university", "university"}, {"college", "college"},
      {"kindergarten", "school"}, {"hospital", "hospital"},   {"clinic", "hospital"},
      {"industrial", "industrial"}, {"military", "military"}, {"zoo", "zoo"},
      {"forest", "forest"},     {"wood", "wood"},             {"scrub", "scrub"},
      {"farmland", "farmland"}, {"national_park", "national_park"}, {"aerodrome", "aerodrome"},
      {"runway", "runway"}};
  // The first key with a known value decides. An area with landuse=residential and leisure=park is
  // a "park", since "residential" is not in the table and the search goes on.
  for (std::string_view key : {"landuse", "leisure", "amenity", "aeroway"})
    if (auto it = kinds.find(osm::tag(tags, key)); it != kinds.end()) return std::string(it->second);
  return "";
}

// OpenMapTiles land use and land cover -> one OSM tag of the kinds above; empty for
// what the map does not draw (residential, commercial, sand, wetland…).
osm::Tags landuse_tags(const json::Value& props) {
  // Every tag returned from here has an entry in the table of landuse_kind. A new one needs an
  // entry there too, or its areas would be compared under an empty kind.
  const std::string& layer = props["omt_layer"].as_string();
  const std::string& cls = props["class"].as_string();
  const std::string& sub = props["subclass"].as_string();
  if (layer == "aeroway") {
    if (cls == "aerodrome") return {{"aeroway", "aerodrome"}};
    if (cls == "runway" || cls == "taxiway") return {{"aeroway", "runway"}};
    return {};
  }
  if (layer == "park") return {{"landuse", "national_park"}};
  if (layer == "landcover") {
    // The subclass is more exact than the class and is tried first: class "grass" with subclass
    // "park" gives leisure=park, not landuse=grass.
    static const std::unordered_map<std::string, std::pair<std::string, std::string>> by_sub = {
        {"park", {"leisure", "park"}},         {"garden", {"leisure", "garden"}},
        {"recreation_ground", {"landuse", "recreation_ground"}}, {"village_green", {"landuse", "village_green"}},
        {"grass", {"landuse", "grass"}},       {"grassland", {"landuse", "grass"}},
        {"meadow", {"landuse", "grass"}},      {"golf_course", {"landuse", "grass"}},
        {"farmland", {"landuse", "farmland"}}, {"orchard", {"landuse", "farmland"}},
        {"plant_nursery", {"landuse", "farmland"}}, {"forest", {"landuse", "forest"}},
        {"wood", {"landuse", "wood"}}};
    if (auto it = by_sub.find(sub); it != by_sub.end()) return {{it->second.first, it->second.second}};
    // Fallback for subclasses the table lacks. These three classes are land use values that
    // landuse_kind knows as they stand.
    if (cls == "grass" || cls == "farmland" || cls == "wood") return {{"landuse", cls}};
    return {};
  }
  // Reached by every layer other than aeroway, park and landcover; here the class alone decides.
  static const std::unordered_map<std::string, std::pair<std::string, std::string>> by_class = {
      {"school", {"amenity", "school"}},         {"university", {"amenity", "university"}},
      {"college", {"amenity", "college"}},       {"kindergarten", {"amenity", "kindergarten"}},
      {"hospital", {"amenity", "hospital"}},     {"cemetery", {"landuse", "cemetery"}},
      {"military", {"landuse", "military"}},     {"industrial", {"landuse", "industrial"}},
      {"pitch", {"leisure", "pitch"}},           {"playground", {"leisure", "playground"}}};
  if (auto it = by_class.find(cls); it != by_class.end()) return {{it->second.first, it->second.second}};
  return {};
}

// A coarse river line's tags (Natural Earth "name_vi"; river banks are outlines, not lines).
osm::Tags coarse_river_tags(const json::Value& props) {
  // Without tags the line is passed over by offer_lines before it is counted.
  if (props["class"].as_string().find("river bank") != std::string::npos) return {};
  osm::Tags t{{"waterway", "river"}, {"ordavia:layer", "river"}};
  const std::string& name_vi = props["name_vi"].as_string();
  // "Hồng" with the English "Red" becomes "Sông Hồng" and "Red River". The English name is added
  // only beside a Vietnamese one; a line without either still enters, unnamed.
  if (!name_vi.empty()) {
    t.emplace_back("name", "Sông " + name_vi);
    t.emplace_back("name:vi", "Sông " + name_vi);
    if (!props["name_en"].as_string().empty()) t.emplace_back("name:en", props["name_en"].as_string() + " River");
  }
  return sorted(std::move(t));
}

// A way's line: its nodes, or the vertices it was given with.
geo::Line line_of(const osm::Store& store, const osm::Way& w) {
  // Fewer than two points from the store means the nodes do not give a line, and the way's own
  // vertices are returned instead. Those may be too few as well, so the caller checks the size
  // again.
  geo::Line l = store.way_line(w);
  return l.size() >= 2 ? l : w.geometry;
}

// Cuts the last six digits off the date number. Sources that differ only there tie, and the stable
// sort below leaves them in listed order.
int64_t day_of(const osm::Input& in) { return osm::date_number(in.date) / 1000000; }

// Flat approximation: square degrees times the kilometres in a degree of longitude and of
// latitude, with the first vertex's latitude used for the whole polygon. A square of 0.01 degrees
// at latitude 21 gives about 0.0001 * 103.9 * 110.6 = 1.15 km2. The absolute values make the
// winding of the rings irrelevant.
double area_km2(const geo::Polygon& p) {
  if (p.outer.empty()) return 0;
  double lat = p.outer.front().lat * M_PI / 180.0;
  double a = std::abs(geo::ring_area(p.outer));
  for (const auto& h : p.holes) a -= std::abs(geo::ring_area(h));
  return a * 111.32 * std::cos(lat) * 110.574;
}

}  // namespace

geo::MultiPolygon coarse_water_beyond(const geo::MultiPolygon& surface, const geo::MultiPolygon& better,
                                      double margin_m) {
  // The band around each better area's outline, and the area itself, leave the surface.
  std::vector<geo::Line> outlines;
  // Only outer rings serve as outlines; holes reach subtract_mapped through `better` itself.
  for (const auto& p : better) outlines.push_back(p.outer);
  return subtract_mapped(surface, outlines, better, margin_m);
}

// Stops at the first input that fails and returns its message. The sink is fed while files are
// being read, so by then it may already hold part of the output, and the counts in `stats` are
// partial too.
std::string merge_layers(const MergedInputs& in, const osm::Store& store, const MergeSink& sink, MergeStats& stats) {
  std::string err;
  LineIndex roads, rails, waterways;
  AreaIndex areas;  // water, buildings and land use, each by its kind
  tile_merge::NamedPoints places;  // place labels, by folded name
  geo::MultiPolygon water_drawn;  // every water area on the map, for the coarse surface

  // The id-bearing features stand first.
  auto& s_roads = stats.layers["roads"];
  // References into a std::map stay valid when keys are added, so the row for coarse river lines
  // can be created later without harm. Naming the layers here also gives each a row when nothing
  // is found.
  auto& s_rail = stats.layers["rail"];
  auto& s_waterways = stats.layers["waterways"];
  auto& s_water = stats.layers["water"];
  auto& s_buildings = stats.layers["buildings"];
  auto& s_landuse = stats.layers["landuse"];
  auto& s_places = stats.layers["places"];
  // The three tests are independent, so one polygon can stand under several kinds and be counted
  // in each.
  auto stand_area = [&](const geo::Polygon& poly, const osm::Tags& tags) {
    if (is_water_area(tags)) {
      areas.add(poly, "water"), water_drawn.push_back(poly), ++s_water.standing;
    }
    std::string_view building = osm::tag(tags, "building");
    if (!building.empty() && building != "no") areas.add(poly, "building"), ++s_buildings.standing;
    if (std::string kind = landuse_kind(tags); !kind.empty()) areas.add(poly, kind), ++s_landuse.standing;
  };
  for (const auto& [id, w] : store.ways()) {
    std::string_view highway = osm::tag(w.tags, "highway"), railway = osm::tag(w.tags, "railway"),
                     waterway = osm::tag(w.tags, "waterway");
    // Untagged ways, such as the bare outlines of multipolygons, have no kind to stand for; the
    // relations below bring in those areas.
    if (highway.empty() && railway.empty() && waterway.empty() && w.tags.empty()) continue;
    geo::Line l = line_of(store, w);
    if (l.size() < 2) continue;
    std::string_view name = osm::tag(w.tags, "name");
    // A highway with area=yes is a surface, and its outline must not stand as a street.
    if (!highway.empty() && osm::tag(w.tags, "area") != "yes") roads.add(l, road_kind(highway), name), ++s_roads.standing;
    if (railway == "rail" || railway == "subway" || railway == "light_rail" || railway == "narrow_gauge")
      rails.add(l, "rail", name), ++s_rail.standing;
    // These tests are not exclusive: a way tagged as both street and rail stands in both indexes.
    if (waterway == "river" || waterway == "canal" || waterway == "stream" || waterway == "drain" || waterway == "ditch")
      waterways.add(l, "waterway", name), ++s_waterways.standing;
    // Any closed way is tried as an area, but only its tags make it one; a roundabout with nothing
    // but road tags adds nothing here.
    if (closed(l)) stand_area(geo::Polygon{l, {}}, w.tags);
  }
  // A relation may yield several polygons, and each is counted as standing.
  for (const auto& [id, r] : store.relations())
    for (const auto& poly : store.relation_area(r)) stand_area(poly, r.tags);
  for (const auto& [id, n] : store.nodes())
    if (!osm::tag(n.tags, "place").empty() && !osm::tag(n.tags, "name").empty())
      places.add(tile_merge::fold_name(osm::tag(n.tags, "name")), n.at), ++s_places.standing;

  // OSM-derived tracks without ids stand with the OSM rails (they are the same data).
  for (const auto& path : in.rail_lines) {
    err = feature_file::each({path}, [&](const json::Value& f) {
      auto lines = geo::read_lines(f["geometry"]);
      if (!lines) return;
      osm::Tags t{{"railway", "subway"}};
      const std::string& name = f["properties"]["name"].as_string();
      if (!name.empty()) t.emplace_back("name", name);
      if (!f["properties"]["ref"].as_string().empty()) t.emplace_back("ref", f["properties"]["ref"].as_string());
      t = sorted(std::move(t));
      for (const auto& l : *lines)
        for (const auto& piece : geo::clip(l, in.clip)) {
          // Goes to the sink without asking the index, yet is indexed itself, so this loop has to
          // run before the tile rails are offered. Each clipped piece counts once.
          rails.add(piece, "rail", name), ++s_rail.standing;
          sink.line(piece, t);
        }
    });
    if (!err.empty()) return err;
  }

  // Lines without ids: only their stretches no standing line stands for.
  auto offer_lines = [&](LineIndex& index, MergeStats::Layer& st, const std::vector<osm::Input>& inputs,
                         const tile_merge::LineRule& rule,
                         const std::function<std::pair<std::string, osm::Tags>(const json::Value&)>& kind_tags) {
    struct Entered {
      geo::Line line;
      std::string kind, name;
    };
    // Held back until all inputs of this call are read. Lines offered together are therefore not
    // tested against each other, and a line's neighbours in the same source cannot shut it out.
    std::vector<Entered> entered;
    for (const auto& input : inputs) {
      std::string e = feature_file::each({input.path}, [&](const json::Value& f) {
        auto lines = geo::read_lines(f["geometry"]);
        if (!lines) return;
        // Empty tags mean the map does not draw this feature; it is left out before anything is
        // counted.
        auto [kind, tags] = kind_tags(f["properties"]);
        if (tags.empty()) return;
        // A view into `tags`, which ends with this callback; that is why `entered` below stores a
        // copy of the name.
        std::string_view name = osm::tag(tags, "name");
        for (const auto& l : *lines)
          for (const auto& piece : geo::clip(l, in.clip)) {
            ++st.offered, st.offered_km += geo::length_m(piece) / 1000;
            // Returns the stretches left over, possibly several. For a 2 km piece with 0.5 km
            // covered in the middle, offered and entered both rise by one, the kilometres by 2 and
            // 1.5, and the sink gets two lines.
            auto kept = index.uncovered(piece, kind, name, rule);
            if (!kept.empty()) ++st.entered;
            for (auto& k : kept) {
              st.entered_km += geo::length_m(k) / 1000;
              sink.line(k, tags);
              // The move comes last, since the length and the sink still need the line.
              entered.push_back({std::move(k), kind, std::string(name)});
            }
          }
      });
      if (!e.empty()) return e;
    }
    // What entered stands for the sources that come after.
    for (const auto& e : entered) index.add(e.line, e.kind, e.name);
    // Spelled out because all returns of a lambda without a declared type must agree, and the one
    // above is a std::string.
    return std::string{};
  };
  // Other values of the attribute add no tag.
  auto brunnel = [](osm::Tags& t, const json::Value& props) {
    const std::string& b = props["brunnel"].as_string();
    if (b == "bridge" || b == "tunnel") t.emplace_back(b, "yes");
  };
  err = offer_lines(roads, s_roads, in.tile_roads, tile_merge::kRoadRule, [&](const json::Value& p) {
    std::string highway = highway_of(p["class"].as_string());
    if (highway.empty()) return std::pair<std::string, osm::Tags>{};
    osm::Tags t{{"highway", highway}};
    if (!p["name"].as_string().empty()) t.emplace_back("name", p["name"].as_string());
    if (p["oneway"].as_number() == 1) t.emplace_back("oneway", "yes");
    if (!p["service"].as_string().empty() && highway == "service") t.emplace_back("service", p["service"].as_string());
    brunnel(t, p);
    // The kind comes from the translated value, so it matches the one the standing ways were
    // indexed under.
    return std::pair{road_kind(highway), sorted(std::move(t))};
  });
  if (!err.empty()) return err;
  err = offer_lines(rails, s_rail, in.tile_rail, tile_merge::kRoadRule, [&](const json::Value& p) {
    const std::string& cls = p["class"].as_string();
    if (cls != "rail" && cls != "subway") return std::pair<std::string, osm::Tags>{};
    osm::Tags t{{"railway", cls}};
    if (!p["name"].as_string().empty()) t.emplace_back("name", p["name"].as_string());
    brunnel(t, p);
    // Rail and subway share one kind, so a track mapped as one stands for the same track offered
    // as the other.
    return std::pair{std::string("rail"), sorted(std::move(t))};
  });
  if (!err.empty()) return err;
  err = offer_lines(waterways, s_waterways, in.tile_waterways, tile_merge::kRoadRule, [&](const json::Value& p) {
    const std::string& cls = p["class"].as_string();
    if (cls.empty()) return std::pair<std::string, osm::Tags>{};
    osm::Tags t{{"waterway", cls == "ditch" ? "drain" : cls}};
    if (!p["name"].as_string().empty()) t.emplace_back("name", p["name"].as_string());
    brunnel(t, p);
    return std::pair{std::string("waterway"), sorted(std::move(t))};
  });
  if (!err.empty()) return err;
  // Wrapped as inputs with an empty date only to fit offer_lines, which reads nothing but the
  // path.
  std::vector<osm::Input> coarse_lines;
  for (const auto& p : in.river_lines) coarse_lines.push_back({p, ""});
  // Runs after the tile waterways and on the same index, so those stand over the coarse lines too.
  // The lines are counted in a row of their own.
  err = offer_lines(waterways, stats.layers["coarse river lines"], coarse_lines, tile_merge::kCoarseRiverRule,
                    [&](const json::Value& p) { return std::pair{std::string("waterway"), coarse_river_tags(p)}; });
  if (!err.empty()) return err;

  // Areas without ids, source by source in order of precedence; a source's areas stand
  // for the sources after it.
  struct AreaSource {
    osm::Input input;
    std::string layer;  // water, buildings, landuse
  };
  std::vector<AreaSource> sources;
  for (const auto& i : in.river_area) sources.push_back({i, "water"});
  for (const auto& i : in.lakes) sources.push_back({i, "water"});
  for (const auto& i : in.tile_water) sources.push_back({i, "water"});
  for (const auto& i : in.tile_buildings) sources.push_back({i, "buildings"});
  for (const auto& i : in.tile_landuse) sources.push_back({i, "landuse"});
  // Precedence follows the data date: lakes of 2018 and 2026 with tile water of 2021 are read as
  // 2026, 2021, 2018. The order of the list built above settles ties. Mixing layers does no harm,
  // because areas are compared only within their kind.
  std::stable_sort(sources.begin(), sources.end(), [](const AreaSource& a, const AreaSource& b) {
    return tile_merge::stands_over({false, day_of(a.input)}, {false, day_of(b.input)});
  });
  for (const auto& src : sources) {
    // Kept apart until the source is read through, so that areas of one source do not shut each
    // other out.
    std::vector<std::pair<geo::Polygon, std::string>> entered;
    auto& st = stats.layers[src.layer];
    err = feature_file::each({src.input.path}, [&](const json::Value& f) {
      auto mp = geo::read_polygons(f["geometry"]);
      if (!mp) return;
      const json::Value& p = f["properties"];
      osm::Tags t;
      std::string kind;
      if (src.layer == "water") {
        // Anything not marked as a river in either attribute is tagged as a lake.
        t = {{"natural", "water"}, {"water", p["omt_class"].as_string() == "river" || p["kind"].as_string() == "river_area" ? "river" : "lake"}};
        if (!p["name"].as_string().empty()) t.emplace_back("name", p["name"].as_string());
        kind = "water";
      } else if (src.layer == "buildings") {
        t = {{"building", "yes"}};
        kind = "building";
      } else {
        t = landuse_tags(p);
        if (t.empty()) return;
        kind = landuse_kind(t);
        if (!p["name"].as_string().empty()) t.emplace_back("name", p["name"].as_string());
      }
      t = sorted(std::move(t));
      for (const auto& poly : geo::clip(*mp, in.clip)) {
        ++st.offered;
        // A yes or no for the whole clipped polygon: unlike lines, areas are not cut down to their
        // uncovered part.
        if (areas.covered(poly, kind)) continue;
        ++st.entered;
        sink.area(poly, t);
        // Without this the coarse surface would be drawn over water that entered from these
        // sources.
        if (kind == "water") water_drawn.push_back(poly);
        entered.emplace_back(poly, kind);
      }
    });
    if (!err.empty()) return err;
    for (const auto& [poly, kind] : entered) areas.add(poly, kind);
  }

  // The coarse surface only where nothing better draws water.
  if (!in.coarse_water.empty()) {
    // Has to come after the area sources, when water_drawn is complete. The surface is clipped
    // first, so both totals refer to the clip box.
    geo::MultiPolygon surface;
    err = feature_file::each({in.coarse_water}, [&](const json::Value& f) {
      if (auto mp = geo::read_polygons(f["geometry"]))
        for (auto& poly : geo::clip(*mp, in.clip)) surface.push_back(std::move(poly));
    });
    if (!err.empty()) return err;
    for (const auto& p : surface) stats.coarse_water_km2 += area_km2(p);
    geo::MultiPolygon kept;
    // A failure in the geometry work becomes an ordinary error message that names the input, like
    // the other errors of this function.
    try {
      kept = coarse_water_beyond(surface, water_drawn);
    } catch (const std::exception& e) {
      return in.coarse_water + ": cannot take the mapped water out of the river surface: " + e.what();
    }
    const osm::Tags t = sorted({{"natural", "water"}, {"water", "river"}, {"ordavia:layer", "water"}});
    for (const auto& p : kept) {
      stats.coarse_water_kept_km2 += area_km2(p);
      sink.area(p, t);
    }
  }

  // Place labels: a village or quarter the OSM place nodes do not already name nearby.
  for (const auto& input : in.tile_places) {
    err = feature_file::each({input.path}, [&](const json::Value& f) {
      const json::Value& p = f["properties"];
      const std::string& cls = p["class"].as_string();
      const std::string& name = p["name"].as_string();
      const auto& c = f["geometry"]["coordinates"];
      // Cities and plots are not taken from the tiles. The check on the coordinates comes before
      // they are read as a point below.
      if (name.empty() || cls.empty() || cls == "city" || cls == "plot" || !c.is_array() || c.items().size() < 2) return;
      // GeoJSON gives longitude first.
      geo::Point at{c.items()[0].as_number(), c.items()[1].as_number()};
      if (!in.clip.contains(at)) return;
      ++s_places.offered;
      // Both the name and the distance must match: a village of the same name farther off than
      // kPlaceMetres is another place and keeps its label.
      if (places.covers(tile_merge::fold_name(name), at, tile_merge::kPlaceMetres)) return;
      ++s_places.entered;
      sink.point(at, sorted({{"place", cls}, {"name", name}}));
    });
    if (!err.empty()) return err;
  }
  return {};
}

}  // namespace ordavia::basemap
