// Parsing of typed search text: coordinates in three forms, and Vietnamese
// addresses split into ward, district, house number, alleys and street.
// `describeAddress` gives the user-facing summary of a parsed address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "basics/expected.hpp"
#include "basics/hanoi.hpp"
#include "search/core/search_result.hpp"

namespace ordavia {

// [minLon, minLat, maxLon, maxLat]; all four edges are inside.
inline constexpr BBox HANOI_BOUNDS = hanoi::kBounds;

struct ParsedCoordinate {
  double lat = 0;
  double lon = 0;
  bool inHanoi = false;
  bool swapped = false;
};

struct Alley {
  std::string type;   // "ngo", "ngach", "hem" or "kiet"
  std::string value;  // as typed after folding, for example "4/12" or "5a"
  bool operator==(const Alley&) const = default;
};

struct ParsedAddress {
  std::string raw;   // the typed text, trimmed
  std::string text;  // fold of the whole typed text
  std::vector<Alley> alleys;
  std::optional<std::string> ward;         // folded, without its prefix word
  std::optional<std::string> district;     // folded, without its prefix word
  std::optional<std::string> houseNumber;  // upper case, for example "12A/3"
  std::optional<std::string> street;       // the folded remainder
};

// None (monostate) for blank text.
using ParsedQuery = std::variant<std::monostate, ParsedCoordinate, ParsedAddress>;

// True when minLon ≤ lon ≤ maxLon and minLat ≤ lat ≤ maxLat.
bool pointInBounds(double lon, double lat, const BBox& bounds);
// None for blank text; a coordinate when the text reads as one; else an address.
ParsedQuery parseQuery(std::string_view text);
// The coordinate the text holds (map link, degrees-minutes-seconds or decimal pair), if any.
std::optional<ParsedCoordinate> parseCoordinate(std::string_view text);
// degrees + minutes/60 + seconds/3600 (comma read as a decimal point), negative for S and W.
double dmsToDegrees(std::string_view degrees, std::string_view minutes = "0", std::string_view seconds = "0",
                    std::string_view hemisphere = "");
// The address parse of any text (never fails).
ParsedAddress parseAddress(std::string_view text);
// The single search result of a typed coordinate.
SearchResult coordinateResult(const ParsedCoordinate& coordinate);
// An alley as people write it: "ngõ 165", "ngách 4/12".
std::string alleyLabel(const Alley& alley);
// "số 5 · ngách 4/12 · … · quận/huyện cũ “…”"; empty when nothing was recognised.
// A non-empty `wardText` or `districtText` stands in place of the ward's or the district's
// part (what the gazetteer knows of it).
std::string describeAddress(const ParsedAddress& parsed, std::string_view wardText = {},
                            std::string_view districtText = {});
// The description of the typed text's address parse; empty for coordinates and blank text.
std::string describeQuery(std::string_view text);

// JSON forms shared with the page and the worker.
std::string toJson(const ParsedAddress& parsed);
std::string toJson(const ParsedCoordinate& coordinate);
// "null", a coordinate or an address.
std::string toJson(const ParsedQuery& query);

}  // namespace ordavia
