// The reference layers shipped with the application, as GeoJSON text: ward boundaries,
// metro, ring roads, the Red River centre line, landmarks, and the wards before 2025.
#pragma once

#include <string>
#include <vector>

#include "common/geo.hpp"
#include "common/osm_store.hpp"

namespace ordavia::refdata {

struct Layer {
  std::string file;     // e.g. "wards.geojson"
  std::string geojson;  // the FeatureCollection text
  size_t features = 0;
};

// Ward polygons (official reorganisation data, keyed by the official code `ma_xa`).
// Returns an error message in `error` when the input is unusable.
Layer wards(const std::string& wards_geojson, std::string& error);

// Wards and communes as they were before 1 July 2025 (OSM boundary=historic relations,
// partial coverage), for the point information: name and OSM ref only, in relation-id
// order so that where two overlap the first answers. Units without a name or polygon
// are left out.
Layer old_units(const std::string& old_units_geojson, std::string& error);

// Metro tracks: the given OSM-derived track files plus railway=subway|light_rail ways of
// the store, and station nodes (railway=station with subway/light rail) of the store.
// Then the subway lines and named station areas of the vector-tile rail files (no ids)
// where none of those stands for them: tracks by the stretches no track of the same
// line runs alongside, stations by folded name nearby.
Layer metro(const osm::Store& store, const std::vector<std::string>& track_geojson,
            const std::vector<std::string>& tile_rail_geojson, std::string& error);

// Ways whose name or ref marks a ring road ("Vành đai …", refs "VĐ…").
Layer ring_roads(const osm::Store& store);

// The Hồng centre line, clipped to `box`: the river lines named "Sông Hồng" of the
// vector-tile waterway files, pieces joined where they meet; the coarse named lines of
// the outside river files (Natural Earth) only along stretches no such line covers.
Layer red_river(const std::vector<std::string>& tile_waterways_geojson,
                const std::vector<std::string>& coarse_rivers_geojson, const geo::BBox& box, std::string& error);

// Joins lines whose ends meet (within `metres`) where exactly two ends meet there, never
// into a ring; a piece is reversed when needed.
std::vector<geo::Line> join_lines(std::vector<geo::Line> lines, double metres = 1.0);

// Historic and cultural landmarks of the store, labelled by the category table.
Layer landmarks(const osm::Store& store, const geo::BBox& box);

// True when a name or ref marks a ring road.
bool is_ring_road(std::string_view name, std::string_view ref);

}  // namespace ordavia::refdata
