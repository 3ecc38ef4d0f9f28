// The extent of Hà Nội that the map, the data and the search cover, in degrees
// (WGS 84); all four edges are inside.
#pragma once

#include <array>

namespace ordavia::hanoi {

inline constexpr double kWest = 105.28;
inline constexpr double kSouth = 20.56;
inline constexpr double kEast = 106.02;
inline constexpr double kNorth = 21.39;

// [west, south, east, north]
inline constexpr std::array<double, 4> kBounds = {kWest, kSouth, kEast, kNorth};

}  // namespace ordavia::hanoi
