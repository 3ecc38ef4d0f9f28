/*
 * Reads and writes Mapbox Vector Tiles at two levels. decode gives a light summary of each layer,
 * while decode_tile builds a full Tile in which every tag holds its own key and value.
 * canonicalize then puts that Tile into a fixed order and encode_tile builds new key and value
 * tables from it; canonical_tile runs the three in turn. The decoding helpers report bad input by
 * throwing, and decode_tile turns this into a failure result, so they must be called inside its
 * try block.
 */
#include "pmtiles/mvt.hpp"

#include <algorithm>
#include <cmath>

#include <protozero/pbf_reader.hpp>
#include <protozero/pbf_writer.hpp>

namespace ordavia::mvt {

// Any protozero error discards the layers read so far and gives nullopt. Empty input is no error
// and gives an empty list.
std::optional<std::vector<Layer>> decode(std::string_view tile) {
  std::vector<Layer> layers;
  try {
    protozero::pbf_reader t(tile.data(), tile.size());
    while (t.next()) {
      if (t.tag() != 3) {
        t.skip();
        continue;
      }
      Layer layer;
      protozero::pbf_reader l = t.get_message();
      while (l.next()) {
        switch (l.tag()) {
          case 1: layer.name = l.get_string(); break;
          // Features are counted without being parsed, so faults inside them go unnoticed here.
          case 2: l.skip(); ++layer.features; break;
          case 3: layer.keys.push_back(l.get_string()); break;
          case 4: {
            protozero::pbf_reader v = l.get_message();
            while (v.next()) {
              // Only string values are kept, so positions in string_values do not match the value
              // indices used by feature tags.
              if (v.tag() == 1) layer.string_values.push_back(v.get_string());
              else v.skip();
            }
            break;
          }
          case 5: layer.extent = l.get_uint32(); break;
          default: l.skip();
        }
      }
      layers.push_back(std::move(layer));
    }
  } catch (const protozero::exception&) {
    return std::nullopt;
  }
  return layers;
}

// --- Full tiles -------------------------------------------------------------------------

namespace {

using protozero::pbf_wire_type;

// Thrown for input that protozero can read but that breaks the tile's rules.
struct Malformed {
  std::string what;
};

// Must run before the matching getter: protozero checks the wire type there only by assertion, and
// this turns a mismatch into an ordinary decoding error.
void expect_wire(const protozero::pbf_reader& r, pbf_wire_type t, const char* what) {
  if (r.wire_type() != t) throw Malformed{std::string("wrong field type for ") + what};
}

// Accepts exactly one known field. An empty message, or one with both a string and an int, is
// refused, because a Value has a single type.
Value decode_value(protozero::pbf_reader v) {
  Value out;
  int fields = 0;
  while (v.next()) {
    switch (v.tag()) {
      case 1: expect_wire(v, pbf_wire_type::length_delimited, "a string value"); out.type = Value::Type::String; out.s = v.get_string(); break;
      case 2: expect_wire(v, pbf_wire_type::fixed32, "a float value"); out.type = Value::Type::Float; out.f = v.get_float(); break;
      case 3: expect_wire(v, pbf_wire_type::fixed64, "a double value"); out.type = Value::Type::Double; out.d = v.get_double(); break;
      case 4: expect_wire(v, pbf_wire_type::varint, "an int value"); out.type = Value::Type::Int; out.i = v.get_int64(); break;
      case 5: expect_wire(v, pbf_wire_type::varint, "a uint value"); out.type = Value::Type::Uint; out.u = v.get_uint64(); break;
      case 6: expect_wire(v, pbf_wire_type::varint, "a sint value"); out.type = Value::Type::Sint; out.i = v.get_sint64(); break;
      case 7: expect_wire(v, pbf_wire_type::varint, "a bool value"); out.type = Value::Type::Bool; out.b = v.get_bool(); break;
      // Goes straight to the next field, past the counter below, so unknown fields are not
      // counted.
      default: v.skip(); continue;
    }
    ++fields;
  }
  if (fields != 1) throw Malformed{"a value with " + std::to_string(fields) + " fields"};
  return out;
}

// Appends and does not replace, so a list split over several fields is joined in order.
void append_packed(protozero::pbf_reader& r, std::vector<uint32_t>& out, const char* what) {
  if (r.wire_type() == pbf_wire_type::varint) {  // an unpacked repeated field is allowed too
    out.push_back(r.get_uint32());
    return;
  }
  expect_wire(r, pbf_wire_type::length_delimited, what);
  auto range = r.get_packed_uint32();
  out.insert(out.end(), range.begin(), range.end());
}

// The command stream of a geometry: MoveTo (1) and LineTo (2) carry two parameters per
// repetition, ClosePath (7) none.
void check_geometry(const std::vector<uint32_t>& g) {
  size_t i = 0;
  while (i < g.size()) {
    // The low three bits are the command and the rest is the repeat count. For example 9 is MoveTo
    // once (1 * 8 + 1), 18 is LineTo twice (2 * 8 + 2) and 15 is ClosePath once (1 * 8 + 7).
    uint32_t id = g[i] & 7u, count = g[i] >> 3;
    ++i;
    if (id == 1 || id == 2) {
      // The division rounds down, so half a pair counts as none: MoveTo once with one word left
      // gives 0 < 1 and throws.
      if (count == 0 || (g.size() - i) / 2 < count) throw Malformed{"a geometry command runs past the end"};
      i += 2 * static_cast<size_t>(count);
    } else if (id != 7) {
      throw Malformed{"an unknown geometry command " + std::to_string(id)};
    }
  }
}

// Works in two passes, because features may stand before the keys and values they refer to. The
// first pass fills the tables and keeps only views of the features; the second resolves them. The
// views point into the input bytes, which must outlive this call.
TileLayer decode_layer(protozero::pbf_reader l) {
  TileLayer layer;
  std::vector<std::string> keys;
  std::vector<Value> values;
  std::vector<protozero::data_view> features;
  bool named = false;
  while (l.next()) {
    switch (l.tag()) {
      case 1: expect_wire(l, pbf_wire_type::length_delimited, "the layer name"); layer.name = l.get_string(); named = true; break;
      case 2: expect_wire(l, pbf_wire_type::length_delimited, "a feature"); features.push_back(l.get_view()); break;
      case 3: expect_wire(l, pbf_wire_type::length_delimited, "a key"); keys.push_back(l.get_string()); break;
      case 4: expect_wire(l, pbf_wire_type::length_delimited, "a value"); values.push_back(decode_value(l.get_message())); break;
      case 5: expect_wire(l, pbf_wire_type::varint, "the extent"); layer.extent = l.get_uint32(); break;
      case 15: expect_wire(l, pbf_wire_type::varint, "the version"); layer.version = l.get_uint32(); break;
      default: l.skip();
    }
  }
  // Only the presence of the field is required; an empty name passes.
  if (!named) throw Malformed{"a layer without a name"};
  layer.features.reserve(features.size());
  for (const auto& view : features) {
    protozero::pbf_reader f(view);
    Feature feature;
    std::vector<uint32_t> tags;
    while (f.next()) {
      switch (f.tag()) {
        case 1: expect_wire(f, pbf_wire_type::varint, "a feature id"); feature.id = f.get_uint64(); break;
        case 2: append_packed(f, tags, "feature tags"); break;
        case 3: {
          expect_wire(f, pbf_wire_type::varint, "a geometry type");
          auto t = f.get_enum();
          // The range is checked before the cast, so feature.type holds only the values 0 to 3.
          if (t < 0 || t > 3) throw Malformed{"an unknown geometry type " + std::to_string(t)};
          feature.type = static_cast<GeomType>(t);
          break;
        }
        case 4: append_packed(f, feature.geometry, "a geometry"); break;
        default: f.skip();
      }
    }
    // Tags are pairs of a key index and a value index, so an odd count leaves a key without a
    // value.
    if (tags.size() % 2) throw Malformed{"a feature with an odd tag list in layer " + layer.name};
    feature.tags.reserve(tags.size() / 2);
    for (size_t i = 0; i < tags.size(); i += 2) {
      // With one key and two values, the pair 0, 1 is valid, but 0, 2 is refused because 2 is past
      // the last value.
      if (tags[i] >= keys.size() || tags[i + 1] >= values.size())
        throw Malformed{"a tag outside the tables of layer " + layer.name};
      // Copies the strings and values, so the feature no longer depends on the tables, which end
      // with this call.
      feature.tags.emplace_back(keys[tags[i]], values[tags[i + 1]]);
    }
    check_geometry(feature.geometry);
    layer.features.push_back(std::move(feature));
  }
  return layer;
}

// Everything the canonical feature order looks at, worked out once per feature.
struct SortRecord {
  double sort_key = 0, min_zoom = 0;
  uint32_t type = 0;
  bool has_id = false;
  uint64_t id = 0;
  // The key views and the geometry pointer below refer to the feature itself, so a record can be
  // compared only while its feature stays in place.
  std::vector<std::pair<std::string_view, std::string>> tags;  // key, encoded value
  const std::vector<uint32_t>* geometry = nullptr;
  size_t index = 0;
};

// The first tag with this key decides. A missing key, a string or a NaN ranks as 0; a NaN let
// through would break the strict ordering that std::sort requires.
double rank_of(const Feature& f, std::string_view key) {
  for (const auto& [k, v] : f.tags) {
    if (k != key) continue;
    auto n = v.number();
    return n && !std::isnan(*n) ? *n : 0.0;
  }
  return 0.0;
}

// Compares field by field until one differs. Records that tie on everything belong to features
// that encode to the same bytes, so it does not matter that std::sort is unstable.
bool record_less(const SortRecord& a, const SortRecord& b) {
  if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
  if (a.min_zoom != b.min_zoom) return a.min_zoom < b.min_zoom;
  if (a.type != b.type) return a.type < b.type;
  // Features without an id come first. The id is stored as 0 when absent, so this test is what
  // separates them from a real id 0.
  if (a.has_id != b.has_id) return !a.has_id;
  if (a.id != b.id) return a.id < b.id;
  if (a.tags != b.tags) return a.tags < b.tags;
  return *a.geometry < *b.geometry;
}

}  // namespace

// Strings have no number, not even when they hold digits. 64-bit integers beyond 2^53 may be
// rounded, so large neighbours can get the same rank.
std::optional<double> Value::number() const {
  switch (type) {
    case Type::String: return std::nullopt;
    case Type::Float: return f;
    case Type::Double: return d;
    case Type::Int:
    case Type::Sint: return static_cast<double>(i);
    case Type::Uint: return static_cast<double>(u);
    case Type::Bool: return b ? 1.0 : 0.0;
  }
  return std::nullopt;
}

// Compares the encoded bytes, so the type counts: Int 1 and Uint 1 differ. So do 0.0 and -0.0,
// while NaNs with the same bits are equal.
bool Value::operator==(const Value& o) const { return encode_value(*this) == encode_value(o); }

// The field numbers must match those in decode_value. Int and Sint share the member i but not the
// encoding: 5 becomes bytes 20 05 as Int and 30 0A as Sint, in hex.
std::string encode_value(const Value& v) {
  std::string out;
  protozero::pbf_writer w(out);
  switch (v.type) {
    case Value::Type::String: w.add_string(1, v.s); break;
    case Value::Type::Float: w.add_float(2, v.f); break;
    case Value::Type::Double: w.add_double(3, v.d); break;
    case Value::Type::Int: w.add_int64(4, v.i); break;
    case Value::Type::Uint: w.add_uint64(5, v.u); break;
    case Value::Type::Sint: w.add_sint64(6, v.i); break;
    case Value::Type::Bool: w.add_bool(7, v.b); break;
  }
  return out;
}

// Either kind of exception becomes a failure with the same prefix, and no partial tile is
// returned. Empty input gives a tile without layers.
Expected<Tile> decode_tile(std::string_view bytes) {
  Tile tile;
  try {
    protozero::pbf_reader t(bytes.data(), bytes.size());
    while (t.next()) {
      if (t.tag() != 3) {
        t.skip();
        continue;
      }
      expect_wire(t, pbf_wire_type::length_delimited, "a layer");
      tile.layers.push_back(decode_layer(t.get_message()));
    }
  } catch (const protozero::exception& e) {
    return Expected<Tile>::failure(std::string("malformed vector tile: ") + e.what());
  } catch (const Malformed& e) {
    return Expected<Tile>::failure("malformed vector tile: " + e.what);
  }
  return tile;
}

// Numbers keys and values by first use, so duplicate and unused table entries of a decoded tile
// disappear. The bytes therefore depend on the order of features and tags, which canonicalize must
// have fixed beforehand if equal tiles are to give equal output.
std::string encode_tile(const Tile& tile) {
  std::string out;
  protozero::pbf_writer t(out);
  for (const auto& layer : tile.layers) {
    std::vector<std::string_view> keys;
    std::vector<std::string> values;  // encoded Value messages
    std::map<std::string_view, uint32_t> key_index;
    std::map<std::string, uint32_t> value_index;
    std::string features;
    protozero::pbf_writer fw(features);
    std::vector<uint32_t> tags;
    for (const auto& f : layer.features) {
      tags.clear();
      for (const auto& [k, v] : f.tags) {
        // The next free index is offered; if the key is already known, emplace keeps the old
        // index. A first feature with a=1 and b=1 gets the tags 0, 0, 1, 0: two keys sharing one
        // value.
        auto [ki, knew] = key_index.emplace(k, static_cast<uint32_t>(keys.size()));
        if (knew) keys.push_back(k);
        std::string ev = encode_value(v);
        auto [vi, vnew] = value_index.emplace(ev, static_cast<uint32_t>(values.size()));
        if (vnew) values.push_back(std::move(ev));
        tags.push_back(ki->second);
        tags.push_back(vi->second);
      }
      // The nested writer fills in the feature's length when it is destroyed at the end of the
      // loop body; until then fw must not be written to.
      protozero::pbf_writer one(fw, 2);
      if (f.id) one.add_uint64(1, *f.id);
      if (!tags.empty()) one.add_packed_uint32(2, tags.begin(), tags.end());
      one.add_enum(3, static_cast<int32_t>(f.type));
      if (!f.geometry.empty()) one.add_packed_uint32(4, f.geometry.begin(), f.geometry.end());
    }
    // Name, features, keys, values, extent, version: the fields in number order.
    std::string body;
    protozero::pbf_writer b(body);
    b.add_string(1, layer.name);
    // These bytes already carry their own field headers and lengths, so they are appended raw.
    body += features;
    for (auto k : keys) b.add_string(3, k.data(), k.size());
    for (const auto& v : values) b.add_message(4, v);
    b.add_uint32(5, layer.extent);
    b.add_uint32(15, layer.version);
    t.add_message(3, body);
  }
  return out;
}

// Merges layers of the same name, then sorts the tags of each feature and the features of each
// layer. On failure some layers have already been moved out, so the caller must discard the tile.
Expected<Done> canonicalize(Tile& tile) {
  // Sorting puts equal names side by side, so the loop below need only look at the last merged
  // layer.
  std::stable_sort(tile.layers.begin(), tile.layers.end(),
                   [](const TileLayer& a, const TileLayer& b) { return a.name < b.name; });
  std::vector<TileLayer> merged;
  for (auto& layer : tile.layers) {
    if (!merged.empty() && merged.back().name == layer.name) {
      auto& into = merged.back();
      // Coordinates are measured in units of the layer's extent, so features cannot move between
      // layers with different extents unchanged.
      if (into.version != layer.version || into.extent != layer.extent)
        return Expected<Done>::failure("two layers named " + layer.name + " with different version or extent");
      for (auto& f : layer.features) into.features.push_back(std::move(f));
      continue;
    }
    merged.push_back(std::move(layer));
  }
  tile.layers = std::move(merged);

  for (auto& layer : tile.layers) {
    for (auto& f : layer.features) {
      // Sorts indices so that each value is encoded only once. Tags with the same key are ordered
      // by their encoded value.
      std::vector<size_t> order(f.tags.size());
      std::vector<std::string> encoded(f.tags.size());
      for (size_t i = 0; i < f.tags.size(); ++i) {
        order[i] = i;
        encoded[i] = encode_value(f.tags[i].second);
      }
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (f.tags[a].first != f.tags[b].first) return f.tags[a].first < f.tags[b].first;
        return encoded[a] < encoded[b];
      });
      std::vector<std::pair<std::string, Value>> tags;
      tags.reserve(f.tags.size());
      // The tags are moved only now, because the comparison above still reads them.
      for (size_t i : order) tags.push_back(std::move(f.tags[i]));
      f.tags = std::move(tags);
    }
    // Built after the tag sort: rank_of takes the first match and the records compare tags in
    // order, so the input's tag order must no longer show.
    std::vector<SortRecord> records(layer.features.size());
    for (size_t i = 0; i < layer.features.size(); ++i) {
      const Feature& f = layer.features[i];
      SortRecord& r = records[i];
      r.sort_key = rank_of(f, "sort_key");
      r.min_zoom = rank_of(f, "min_zoom");
      r.type = static_cast<uint32_t>(f.type);
      r.has_id = f.id.has_value();
      r.id = f.id.value_or(0);
      r.tags.reserve(f.tags.size());
      for (const auto& [k, v] : f.tags) r.tags.emplace_back(k, encode_value(v));
      r.geometry = &f.geometry;
      r.index = i;
    }
    std::sort(records.begin(), records.end(), record_less);
    std::vector<Feature> sorted;
    sorted.reserve(records.size());
    // Moving is possible only once sorting is done, as the records point into these features. Each
    // index occurs once, so no feature is moved twice.
    for (const auto& r : records) sorted.push_back(std::move(layer.features[r.index]));
    layer.features = std::move(sorted);
  }
  return Done{};
}

// Tiles that differ only in the order of layers, features, tags or table entries come out as the
// same bytes.
Expected<std::string> canonical_tile(std::string_view bytes) {
  auto tile = decode_tile(bytes);
  if (!tile) return Expected<std::string>::failure(tile.error());
  auto done = canonicalize(*tile);
  if (!done) return Expected<std::string>::failure(done.error());
  return encode_tile(*tile);
}

}  // namespace ordavia::mvt
