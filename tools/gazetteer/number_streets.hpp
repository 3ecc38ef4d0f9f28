// The street of a house number that carries none (the tile decode's numbers): the
// nearest named road or alley within a few metres, when no road of another name is
// nearly as close; a house at the mouth of an alley takes the street the alley leaves.
// The rule is measured against the doors whose address carries a street.
#pragma once

#include <string>
#include <vector>

#include "common/geo.hpp"
#include "gazetteer/tile_sources.hpp"

namespace ordavia::gazetteer {

// An address that carries its street: its house-number key, street and point.
struct KnownDoor {
  std::string housenumber, street;
  geo::Point at;
};

struct PlacedNumber {
  std::string number, street;  // the door number as written, the street the rule gives
  geo::Point at;
};

struct NumberStreets {
  // Doors both sources hold (the same number within a few metres): the rule gave a
  // street (checked; agreed when it is the address's street) or none (unplaced).
  size_t checked = 0, agreed = 0, unplaced = 0;
  std::vector<PlacedNumber> fresh;  // numbers no known door stands for, with their street
  // True when the rule agrees with the addresses on at least 95 % of the doors it placed.
  bool trusted() const { return checked > 0 && agreed * 100 >= checked * 95; }
};

// Numbers whose text names no door ("Tổ dân phố 7") are left out.
NumberStreets place_numbers(const std::vector<LooseNumber>& numbers, const std::vector<NamedLine>& roads,
                            const std::vector<KnownDoor>& doors);

}  // namespace ordavia::gazetteer
