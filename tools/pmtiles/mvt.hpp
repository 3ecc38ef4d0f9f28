// Just enough of the Mapbox Vector Tile format to check built tiles: the layers of a
// tile with their feature counts and string attribute values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace ordavia::mvt
