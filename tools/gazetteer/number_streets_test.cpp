// The street rule for house numbers without a street, and how it is measured.
#include "gazetteer/number_streets.hpp"

#include <gtest/gtest.h>

using namespace ordavia;

TEST(NumberStreets, NearestStreetMeasuredAgainstKnownDoors) {
  // Phố Mai Dịch runs east; Ngõ 187 leaves it northwards at 105.0 E.
  std::vector<gazetteer::NamedLine> roads = {
      {"Phố Mai Dịch", {{104.999, 21.0}, {105.001, 21.0}}},
      {"Ngõ 187 Mai Dịch", {{105.0, 21.0}, {105.0, 21.001}}},
  };
  std::vector<gazetteer::KnownDoor> doors = {
      {"189", "Mai Dịch", {105.00004, 21.00005}},      // at the alley's mouth, numbered on the street
      {"12", "Phố Khác", {105.0006, 21.00003}},        // the rule says Mai Dịch: a disagreement
      {"7", "Phố Mai Dịch", {105.0006, 21.0009}},     // 100 m from any road: no street
      {"3", "Ngõ 187 Mai Dịch", {105.00003, 21.0005}}, // deep in the alley
  };
  std::vector<gazetteer::LooseNumber> numbers = {
      {"189", {105.00004, 21.00005}}, {"12", {105.0006, 21.00003}}, {"7", {105.0006, 21.0009}},
      {"3", {105.00003, 21.0005}},    {"5", {105.0008, 21.00004}},  {"Tổ dân phố 7", {105.0008, 21.00004}},
  };
  auto placed = gazetteer::place_numbers(numbers, roads, doors);
  EXPECT_EQ(placed.checked, 3u);
  EXPECT_EQ(placed.agreed, 2u);
  EXPECT_EQ(placed.unplaced, 1u);
  EXPECT_FALSE(placed.trusted());  // 2 of 3 is far below 95 %
  ASSERT_EQ(placed.fresh.size(), 1u);
  EXPECT_EQ(placed.fresh[0].number, "5");
  EXPECT_EQ(placed.fresh[0].street, "Phố Mai Dịch");
}
