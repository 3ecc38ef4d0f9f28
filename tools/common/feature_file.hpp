// The features of the GeoJSON inputs the tools read (FeatureCollection files).
#pragma once

#include <string>
#include <vector>

#include "basics/expected.hpp"
#include "basics/json.hpp"

namespace ordavia::feature_file {

// The document of a FeatureCollection file, or why it cannot be read or is none.
inline Expected<json::Value> read(const std::string& path) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) return doc;
  if (!(*doc)["features"].is_array()) return Expected<json::Value>::failure(path + ": not a GeoJSON feature collection");
  return doc;
}

// Calls `f` with every feature of each file in turn. Returns the error of the first file
// that cannot be read or is not a feature collection, or "".
template <class F>
std::string each(const std::vector<std::string>& paths, F&& f) {
  for (const auto& path : paths) {
    auto doc = read(path);
    if (!doc.ok()) return doc.error();
    for (const auto& feature : (*doc)["features"].items()) f(feature);
  }
  return {};
}

}  // namespace ordavia::feature_file
