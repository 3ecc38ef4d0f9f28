// The Mapbox Vector Tile format (version 2): a summary reader to check built tiles, and a
// full decoder/encoder used to write every tile in one canonical form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"

namespace ordavia::mvt {

struct Layer {
  std::string name;
  size_t features = 0;
  uint32_t extent = 4096;
  std::vector<std::string> keys;
  std::vector<std::string> string_values;  // the string values of the layer's value table
};

// Decodes an uncompressed tile; nullopt when the protobuf is malformed.
std::optional<std::vector<Layer>> decode(std::string_view tile);

// --- Full tiles -------------------------------------------------------------------------

// One attribute value; exactly one of the message's fields is set.
struct Value {
  enum class Type : uint8_t { String = 1, Float = 2, Double = 3, Int = 4, Uint = 5, Sint = 6, Bool = 7 };
  Type type = Type::String;
  std::string s;
  float f = 0;
  double d = 0;
  int64_t i = 0;  // Int and Sint
  uint64_t u = 0;
  bool b = false;

  static Value string(std::string v) { Value x; x.type = Type::String; x.s = std::move(v); return x; }
  static Value uint(uint64_t v) { Value x; x.type = Type::Uint; x.u = v; return x; }
  static Value sint(int64_t v) { Value x; x.type = Type::Sint; x.i = v; return x; }
  static Value boolean(bool v) { Value x; x.type = Type::Bool; x.b = v; return x; }
  static Value real(double v) { Value x; x.type = Type::Double; x.d = v; return x; }
  // The number a numeric value holds (nullopt for strings).
  std::optional<double> number() const;
  bool operator==(const Value& o) const;
};

// The Value message bytes of `v` (what a layer's value table stores).
std::string encode_value(const Value& v);

enum class GeomType : uint32_t { Unknown = 0, Point = 1, LineString = 2, Polygon = 3 };

struct Feature {
  std::optional<uint64_t> id;
  GeomType type = GeomType::Unknown;
  std::vector<std::pair<std::string, Value>> tags;  // resolved through the layer's tables
  std::vector<uint32_t> geometry;                    // command integers as stored
  bool operator==(const Feature& o) const = default;
};

struct TileLayer {
  std::string name;
  uint32_t version = 1;  // the format's default when a layer states none
  uint32_t extent = 4096;
  std::vector<Feature> features;
  bool operator==(const TileLayer& o) const = default;
};

struct Tile {
  std::vector<TileLayer> layers;
  bool operator==(const Tile& o) const = default;
};

// Decodes an uncompressed tile. Broken protobuf, tag indices outside the tables, an odd
// tag list, a value with no or several fields and a geometry whose commands run past its
// end are errors.
Expected<Tile> decode_tile(std::string_view bytes);

// Encodes a tile as given (layer and feature order kept); each layer's key and value
// tables list the keys and values in order of first use by its features.
std::string encode_tile(const Tile& tile);

// Puts a tile in canonical order, so that tiles with the same content compare equal
// whatever order their generator wrote them in:
// - layers by name; layers of one name are merged (their version and extent must agree);
// - the tags of a feature by key, then value;
// - the features of a layer by: the numeric `sort_key` (ascending, as the renderer draws
//   and places them: lower first), then `min_zoom` (ascending: the features shown from
//   lower zooms come first and win label collisions), then geometry type, id, and lastly
//   the tags and geometry themselves, so the order is total.
// A feature with no `sort_key` or `min_zoom` ranks as if it had 0.
// Returns an error for layers of one name that disagree.
Expected<Done> canonicalize(Tile& tile);

// decode_tile + canonicalize + encode_tile.
Expected<std::string> canonical_tile(std::string_view bytes);

}  // namespace ordavia::mvt
