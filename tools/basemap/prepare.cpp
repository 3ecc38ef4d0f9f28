/*
 * Loads the OSM inputs into one store, gathers what has to be made up as objects in a Synth, and
 * writes both into a single file. prepare joins the roads first, then turns objects known only by
 * a centre or their own vertices, land, merged layers and ward labels into synthetic ones. Only
 * then does it hand out the output numbers, because the writing step looks up references in the
 * three number maps. Failures it detects come back as text, and an empty text means success.
 */
#include "basemap/prepare.hpp"

#include <unordered_map>

#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/io/header.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/memory/buffer.hpp>

#include "basemap/merged_layers.hpp"
#include "basemap/road_join.hpp"
#include "basics/json.hpp"
#include "common/osm_store.hpp"

namespace ordavia::basemap {

namespace {

// Synthetic objects get ids far above any OpenStreetMap id.
constexpr int64_t kSyntheticBase = 100'000'000'000LL;

// Holds the made-up objects until they are numbered. way and area create the nodes and ways they
// refer to, so a reference inside a Synth object always leads to another object in the same Synth.
struct Synth {
  std::map<int64_t, osm::Node> nodes;
  std::map<int64_t, osm::Way> ways;
  std::map<int64_t, osm::Relation> relations;
  int64_t next_node = kSyntheticBase, next_way = kSyntheticBase, next_rel = kSyntheticBase;

  int64_t node(geo::Point p, osm::Tags tags = {}) {
    int64_t id = next_node++;
    nodes[id] = osm::Node{id, p, std::move(tags)};
    return id;
  }
  int64_t way(const geo::Line& line, osm::Tags tags) {
    int64_t id = next_way++;
    osm::Way w{id, {}, std::move(tags), std::nullopt};
    // A ring repeats its first point at the end, but a closed OSM way repeats the node id. A
    // square of 5 points therefore makes 4 nodes and 5 refs, the last equal to the first; two
    // separate nodes at one place would leave the way open.
    bool closed = line.size() > 2 && line.front().lon == line.back().lon && line.front().lat == line.back().lat;
    size_t n = closed ? line.size() - 1 : line.size();
    for (size_t i = 0; i < n; ++i) w.refs.push_back(node(line[i]));
    if (closed) w.refs.push_back(w.refs.front());
    ways[id] = std::move(w);
    return id;
  }
  // Without holes a closed way is enough. With holes the tags go on a multipolygon relation and
  // the ring ways stay untagged, so the area is described once and not again by each ring.
  void area(const geo::Polygon& poly, osm::Tags tags) {
    if (poly.holes.empty()) {
      way(poly.outer, std::move(tags));
      return;
    }
    int64_t id = next_rel++;
    osm::Relation r{id, {}, std::move(tags), std::nullopt};
    r.tags.emplace_back("type", "multipolygon");
    // The type tag was added at the end, so the list is sorted again to keep the key order that
    // make_tags also gives.
    std::sort(r.tags.begin(), r.tags.end());
    r.members.push_back({'w', way(poly.outer, {}), "outer"});
    for (const auto& h : poly.holes) r.members.push_back({'w', way(h, {}), "inner"});
    relations[id] = std::move(r);
  }
};

osm::Tags make_tags(std::initializer_list<std::pair<std::string, std::string>> kv) {
  osm::Tags t(kv.begin(), kv.end());
  std::sort(t.begin(), t.end());
  return t;
}

// Features without a readable polygon are skipped, while a file that does not parse is an error. A
// polygon cut into several parts by the clip box becomes one object per part, each with the same
// tags.
std::string add_polygons(Synth& s, const std::string& path, const geo::BBox& clip,
                         const osm::Tags& tags) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) return doc.error();
  for (const auto& f : (*doc)["features"].items()) {
    auto mp = geo::read_polygons(f["geometry"]);
    if (!mp) continue;
    for (const auto& poly : geo::clip(*mp, clip)) s.area(poly, tags);
  }
  return {};
}

// The list is finished when tb goes out of scope on return, so the caller can then open another
// list on the same parent. A tag that is too long is dropped alone and its object is still
// written.
void add_tags(osmium::builder::Builder& parent, const osm::Tags& tags) {
  osmium::builder::TagListBuilder tb{parent};
  for (const auto& [k, v] : tags) {
    if (k.size() > 255 || v.size() > 255) continue;  // beyond what OSM allows
    tb.add_tag(k, v);
  }
}

}  // namespace

std::string prepare(const PrepareInputs& in, const std::string& out_path, PrepareStats& stats) {
  osm::Store store;
  for (const auto& p : in.osm) {
    std::string err = store.load(osm::parse_input(p));
    if (!err.empty()) return err;
  }
  // Comes before the ways are read below, so that the merge and the numbering work on the joined
  // roads.
  RoadJoinStats roads = join_roads(store.mutable_ways(), store.nodes(), store.relations());
  stats.road_pieces = roads.before;
  stats.roads_joined = roads.after;

  Synth s;
  // Ways known only by their centre (Overpass "center" answers, point exports)
  // become points so that their names and kinds still reach the map.
  // Ways and multipolygons given by their own vertices (GeoJSON exports: Hồ Tây, the
  // Xuân Thủy block) are drawn from those vertices.
  for (const auto& [id, w] : store.ways()) {
    bool has_nodes = !w.refs.empty() && store.nodes().count(w.refs.front());
    if (has_nodes) continue;
    // Own vertices win over the centre. A geometry of fewer than two points cannot form a line and
    // falls back to the centre, and with neither the way adds nothing here.
    if (w.geometry.size() >= 2) s.way(w.geometry, w.tags);
    else if (w.center) s.node(*w.center, w.tags);
  }
  for (const auto& [id, r] : store.relations()) {
    // Relations without members get no number further down, so their areas reach the output only
    // through these synthetic copies.
    if (r.members.empty() && !r.area.empty()) {
      for (const auto& poly : r.area) s.area(poly, r.tags);
      continue;
    }
    // A relation that also has members is written as a relation too, in addition to this point.
    if (r.center && osm::tag(r.tags, "type") != "multipolygon") s.node(*r.center, r.tags);
  }

  if (!in.land.empty()) {
    std::string err = add_polygons(s, in.land, in.clip, make_tags({{"ordavia:layer", "earth"}}));
    if (!err.empty()) return err;
  }
  // Roads, rails, waterways, water, buildings, land use and place labels of the
  // sources without ids, where the OSM inputs lack them.
  MergeSink sink{[&](const geo::Line& l, osm::Tags t) { s.way(l, std::move(t)); },
                 [&](const geo::Polygon& p, osm::Tags t) { s.area(p, std::move(t)); },
                 [&](geo::Point p, osm::Tags t) { s.node(p, std::move(t)); }};
  // The inputs are const, so a copy takes the common clip box, replacing whatever box the caller
  // had set in merged.
  MergedInputs merged = in.merged;
  merged.clip = in.clip;
  std::string merge_error = merge_layers(merged, store, sink, stats.merge);
  if (!merge_error.empty()) return merge_error;
  if (!in.wards.empty()) {
    auto doc = json::parse_file(in.wards);
    if (!doc.ok()) return doc.error();
    for (const auto& f : (*doc)["features"].items()) {
      auto mp = geo::read_polygons(f["geometry"]);
      // "ten" in the government's file, "name" on OSM boundaries.
      const json::Value& props = f["properties"];
      // A text in "ten" wins even when "name" is present. A ward without a polygon or with an
      // empty name gets no label.
      const std::string& name = props["ten"].is_string() ? props["ten"].as_string() : props["name"].as_string();
      if (!mp || name.empty()) continue;
      // Only the start of the name counts: "Phường Ba Đình" gives "phuong", and a name with any
      // other beginning gives "xa".
      bool urban = name.rfind("Phường", 0) == 0;
      s.node(geo::interior_point(*mp), make_tags({{"ordavia:layer", "ward_label"},
                                                   {"name", name},
                                                   {"name:vi", name},
                                                   {"ordavia:ward_kind", urban ? "phuong" : "xa"}}));
    }
  }

  // Write nodes, then ways, then relations, each in id order, numbered afresh from 1
  // (the OSM elements first, then the synthetic ones): the tile generator's compact
  // store then keeps node positions in one dense array.
  std::unordered_map<int64_t, int64_t> node_no, way_no, rel_no;
  // With 3 stored nodes, the first synthetic node gets number 4. The count restarts for ways and
  // for relations, as ids need to be unique only within a type.
  int64_t count = 0;
  for (const auto& [id, n] : store.nodes()) node_no[id] = ++count;
  for (const auto& [id, n] : s.nodes) node_no[id] = ++count;
  count = 0;
  for (const auto& [id, w] : store.ways()) {
    // A way lacking even one node gets no number. That absence later keeps it from being written
    // and removes it from relation members, and it ensures that node_no.at finds each ref of a
    // stored way that is written.
    bool complete = !w.refs.empty();
    for (int64_t r : w.refs) complete = complete && store.nodes().count(r);
    if (complete) way_no[id] = ++count;
  }
  for (const auto& [id, w] : s.ways) way_no[id] = ++count;
  count = 0;
  for (const auto& [id, r] : store.relations())
    if (!r.members.empty()) rel_no[id] = ++count;
  for (const auto& [id, r] : s.relations) rel_no[id] = ++count;
  // libosmium reports failures by throwing; the catch turns them into the returned text.
  try {
    osmium::io::Header header;
    header.set("generator", "ordavia basemap prepare");
    header.add_box(osmium::Box{in.clip.west, in.clip.south, in.clip.east, in.clip.north});
    osmium::io::Writer writer{out_path, header, osmium::io::overwrite::allow};
    osmium::memory::Buffer buffer{1 << 20, osmium::memory::Buffer::auto_grow::yes};
    // Hands over a batch once more than 8 MiB is committed. The moved-from buffer is replaced at
    // once, because the builders keep a reference to this variable and go on filling it.
    auto flush = [&] {
      if (buffer.committed() > (8 << 20)) {
        writer(std::move(buffer));
        buffer = osmium::memory::Buffer{1 << 20, osmium::memory::Buffer::auto_grow::yes};
      }
    };
    auto write_node = [&](const osm::Node& n) {
      {
        // The inner block ends the builder before the commit, since its destructor completes the
        // item in the buffer. The way and relation writers do the same.
        osmium::builder::NodeBuilder nb{buffer};
        nb.set_id(node_no.at(n.id)).set_version(1).set_visible(true).set_location(osmium::Location{n.at.lon, n.at.lat});
        nb.set_user("");
        add_tags(nb, n.tags);
      }
      buffer.commit();
      flush();
    };
    for (const auto& [id, n] : store.nodes()) write_node(n), ++stats.nodes;
    for (const auto& [id, n] : s.nodes) write_node(n), ++stats.synthetic;
    auto write_way = [&](const osm::Way& w) {
      {
        osmium::builder::WayBuilder wb{buffer};
        wb.set_id(way_no.at(w.id)).set_version(1).set_visible(true);
        wb.set_user("");
        add_tags(wb, w.tags);
        osmium::builder::WayNodeListBuilder wnl{wb};
        for (int64_t r : w.refs) wnl.add_node_ref(osmium::NodeRef{node_no.at(r)});
      }
      buffer.commit();
      flush();
    };
    for (const auto& [id, w] : store.ways())
      if (way_no.count(id)) write_way(w), ++stats.ways;
    for (const auto& [id, w] : s.ways) write_way(w), ++stats.synthetic;
    auto write_rel = [&](const osm::Relation& r) {
      {
        osmium::builder::RelationBuilder rb{buffer};
        rb.set_id(rel_no.at(r.id)).set_version(1).set_visible(true);
        rb.set_user("");
        add_tags(rb, r.tags);
        osmium::builder::RelationMemberListBuilder mb{rb};
        // Members the merged file does not hold are left out.
        for (const auto& m : r.members) {
          // A type other than 'n' or 'w' is looked up as a relation. All relations were numbered
          // beforehand, so a member may be one that is written later.
          const auto& numbers = m.type == 'n' ? node_no : m.type == 'w' ? way_no : rel_no;
          auto it = numbers.find(m.ref);
          if (it == numbers.end()) continue;
          auto type = m.type == 'n' ? osmium::item_type::node
                      : m.type == 'w' ? osmium::item_type::way
                                      : osmium::item_type::relation;
          mb.add_member(type, it->second, m.role);
        }
      }
      buffer.commit();
      flush();
    };
    for (const auto& [id, r] : store.relations()) {
      // The same test as in the numbering; without it rel_no.at would throw for a relation that
      // has no number.
      if (r.members.empty()) continue;
      write_rel(r), ++stats.relations;
    }
    for (const auto& [id, r] : s.relations) write_rel(r), ++stats.synthetic;
    // Sends the last batch, which flush left below its threshold. The explicit close lets a late
    // write error surface inside the try.
    writer(std::move(buffer));
    writer.close();
  } catch (const std::exception& e) {
    return out_path + ": " + e.what();
  }
  return {};
}

}  // namespace ordavia::basemap
