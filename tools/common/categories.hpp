// The one mapping from OpenStreetMap tags to the gazetteer's kinds and Vietnamese
// category labels (stations, places, points of interest). The reference layers use it
// too, so a landmark has the same label on the map and in search.
#pragma once

#include <optional>
#include <string_view>

#include "common/osm_store.hpp"

namespace ordavia::categories {

struct Category {
  std::string_view kind;   // "station", "place" or "poi"
  std::string_view label;  // Vietnamese label of the vocabulary
};

// The first rule of the table that the tags satisfy, or nullopt (the object is not
// searchable as a station, place or point of interest).
std::optional<Category> classify(const osm::Tags& tags);

// True when `value` is one of `values` ("a|b|c"; "*" for any value but "no").
bool matches(std::string_view value, std::string_view values);

// True when the tags mark a historical or cultural landmark (historic=*, or a museum,
// attraction, gallery or viewpoint).
bool is_landmark(const osm::Tags& tags);

}  // namespace ordavia::categories
