/*
 * Sorts a set of tags into one category by walking a fixed, ordered table of rules. classify takes
 * the first rule whose conditions hold, so the position of a rule is part of its meaning. It tests
 * each condition through matches, which reads the "|" lists and the "*" wildcard, and is_landmark
 * uses the same reader for its tourism values. The results are views of the table's string
 * literals, so they stay valid for the whole run of the program. Nothing here changes after
 * compile time, and calls may come in any order.
 */
#include "common/categories.hpp"

#include <string>

namespace ordavia::categories {

namespace {

// One row of the table. It holds when the value under key is among values and, if also_key is set,
// the value under also_key is among also_values as well. So amenity=place_of_worship with
// religion=buddhist takes the "Chùa, đền" row, while the same amenity with another religion, or
// none, fails that row's second condition and falls to the general row below it.
struct Rule {
  std::string_view kind;
  std::string_view label;
  std::string_view key;
  // Items are compared whole and byte for byte: case counts, and a space put beside a bar would
  // become part of the item. Slashes and brackets, as in the facility_class rows, have no special
  // meaning.
  std::string_view values;     // values separated by "|", or "*" for any value
  std::string_view also_key;   // optional second condition
  // Read only when also_key is not empty, with the same syntax as values.
  std::string_view also_values;
};

// Checked top to bottom; the first match decides. More specific rules come first
// (a museum in a historic building is a museum; a temple that is a monument is a
// historic site; a station is a station before it is anything else).
constexpr Rule kRules[] = {
    // kind       label                              key            values                       and key     values
    {"station", "Nhà ga đường sắt đô thị",         "railway",     "station|halt",              "station",  "subway|light_rail|monorail"},
    {"station", "Nhà ga đường sắt đô thị",         "railway",     "station|halt",              "subway",   "yes"},
    {"station", "Nhà ga đường sắt đô thị",         "railway",     "station|halt",              "light_rail", "yes"},
    {"station", "Nhà ga",                          "railway",     "station|halt",              "", ""},
    {"station", "Nhà ga đường sắt đô thị",         "public_transport", "station",              "subway",   "yes"},
    {"place",   "Thôn, làng",                      "place",       "village|isolated_dwelling", "", ""},
    {"place",   "Xóm",                             "place",       "hamlet",                    "", ""},
    {"place",   "Khu phố",                         "place",       "neighbourhood|quarter|suburb|city_block", "", ""},
    {"place",   "Khu vực",                         "place",       "locality|area",             "", ""},
    {"place",   "Quảng trường",                    "place",       "square",                    "", ""},
    {"place",   "Sông",                            "waterway",    "river|canal",               "", ""},
    {"place",   "Sông",                            "water",       "river|canal",               "natural",  "water"},
    {"place",   "Hồ, ao",                          "natural",     "water",                     "", ""},
    {"place",   "Hồ, ao",                          "landuse",     "reservoir|basin",           "", ""},
    {"poi",     "Bảo tàng",                        "tourism",     "museum",                    "", ""},
    {"poi",     "Vườn thú",                        "tourism",     "zoo",                       "", ""},
    {"poi",     "Phòng tranh",                     "tourism",     "gallery",                   "", ""},
    {"poi",     "Phòng tranh",                     "amenity",     "arts_centre",               "", ""},
    {"poi",     "Điểm ngắm cảnh",                  "tourism",     "viewpoint",                 "", ""},
    {"poi",     "Di tích lịch sử",                 "historic",    "*",                         "", ""},
    {"poi",     "Sân bay",                         "aeroway",     "aerodrome",                 "", ""},
    {"place",   "Núi, đồi",                        "natural",     "peak|hill",                 "", ""},
    {"poi",     "Điểm tham quan",                  "tourism",     "attraction",                "", ""},
    {"poi",     "Trường đại học",                  "amenity",     "university",                "", ""},
    {"poi",     "Trường cao đẳng",                 "amenity",     "college",                   "", ""},
    {"poi",     "Trường học",                      "amenity",     "school|kindergarten",       "", ""},
    {"poi",     "Bệnh viện",                       "amenity",     "hospital",                  "", ""},
    {"poi",     "Bệnh viện",                       "healthcare",  "hospital",                  "", ""},
    {"poi",     "Phòng khám",                      "amenity",     "clinic|doctors|dentist",    "", ""},
    {"poi",     "Phòng khám",                      "healthcare",  "clinic|doctor|dentist|centre", "", ""},
    // Lists of health facilities that name the kind in their own words ("facility_class")
    // where the element lost its amenity tag.
    {"poi",     "Bệnh viện",                       "facility_class", "bệnh viện",              "", ""},
    {"poi",     "Phòng khám",                      "facility_class", "trạm y tế (xã/phường)|phòng khám", "", ""},
    {"poi",     "Chợ",                             "amenity",     "marketplace",               "", ""},
    {"poi",     "Nhà hát",                         "amenity",     "theatre",                   "", ""},
    {"poi",     "Sân vận động",                    "leisure",     "stadium",                   "", ""},
    {"poi",     "Trung tâm thể thao",              "leisure",     "sports_centre|fitness_centre", "", ""},
    {"poi",     "Thư viện",                        "amenity",     "library",                   "", ""},
    {"poi",     "Bưu điện",                        "amenity",     "post_office",               "", ""},
    {"poi",     "Tòa án",                          "amenity",     "courthouse",                "", ""},
    {"poi",     "Công an",                         "amenity",     "police",                    "", ""},
    {"poi",     "Trụ sở UBND",                     "amenity",     "townhall",                  "", ""},
    {"poi",     "Cơ quan nhà nước",                "office",      "government",                "", ""},
    {"poi",     "Nhà văn hóa",                     "amenity",     "community_centre",          "", ""},
    {"poi",     "Bến xe",                          "amenity",     "bus_station",               "", ""},
    // Pagodas and temples (Buddhist, folk and ancestral worship) apart from churches and mosques.
    {"poi",     "Chùa, đền",                       "amenity",     "place_of_worship",          "religion", "buddhist|vietnamese_folk|folk|taoist|confucian"},
    {"poi",     "Cơ sở tôn giáo, tín ngưỡng",      "amenity",     "place_of_worship",          "", ""},
    {"poi",     "Công viên",                       "leisure",     "park|garden",               "", ""},
    {"poi",     "Khách sạn",                       "tourism",     "hotel|hostel|guest_house|motel|apartment", "", ""},
    {"poi",     "Khu dân cư",                      "landuse",     "residential",               "", ""},
    // Everyday places: a named restaurant, café, pharmacy, bank or shop is searched
    // for by its name as often as a landmark. Last, so that every label above keeps
    // its objects (a historic house that serves coffee stays a historic site).
    {"poi",     "Nhà hàng",                        "amenity",     "restaurant|fast_food|food_court", "", ""},
    {"poi",     "Quán cà phê",                     "amenity",     "cafe",                      "", ""},
    {"poi",     "Nhà thuốc",                       "amenity",     "pharmacy",                  "", ""},
    {"poi",     "Nhà thuốc",                       "healthcare",  "pharmacy",                  "", ""},
    {"poi",     "Nhà thuốc",                       "shop",        "chemist",                   "", ""},
    {"poi",     "Ngân hàng",                       "amenity",     "bank",                      "", ""},
    {"poi",     "Trung tâm thương mại",            "shop",        "mall",                      "", ""},
    {"poi",     "Siêu thị",                        "shop",        "supermarket|department_store|wholesale", "", ""},
    {"poi",     "Cửa hàng",                        "shop",        "*",                         "", ""},
    // A named building that is nothing of the above: an office tower, a campus block.
    {"poi",     "Tòa nhà",                         "building",    "*",                         "", ""},
};

}  // namespace

// Walks the list item by item without copying. For "halt" in "station|halt" the first bar is at 7,
// "station" differs, the next item starts at 8 and has no bar after it, so it runs to the end and
// equals the value. Part of an item is no match: "stat" is not found in that list.
bool matches(std::string_view value, std::string_view values) {
  // This has to come before the wildcard test, or "*" would accept an empty value. It also keeps
  // an empty item, as in "a||b", from matching one.
  if (value.empty()) return false;
  // The star is a wildcard only when it is the entire list; inside a longer list it is compared as
  // a plain character. An explicit "no" denies the feature, so shop=no is not a shop.
  if (values == "*") return value != "no";
  size_t start = 0;
  // start may equal the size, after a trailing bar or with an empty list. substr still accepts
  // that position and gives an empty item, which cannot equal the non-empty value.
  while (start <= values.size()) {
    size_t bar = values.find('|', start);
    std::string_view one = values.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (one == value) return true;
    // No further bar means the last item has just been compared. Without this stop, npos + 1 would
    // wrap to 0 and the walk would start over for ever.
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return false;
}

// Scans from the top and returns at the first hit, so a new row must stand above each broader row
// that would also accept its objects. For example shop=chemist reaches "Nhà thuốc" before the
// shop=* row could call it "Cửa hàng", and a hotel tagged building=yes is settled long before the
// building row at the end.
std::optional<Category> classify(const osm::Tags& tags) {
  for (const auto& r : kRules) {
    if (!matches(osm::tag(tags, r.key), r.values)) continue;
    // A row with an empty also_key must skip the second test. Its also_values is empty too, and
    // matches finds nothing in an empty list, so without the skip each single-condition row would
    // fail. When the second condition does fail, the scan goes on: railway=station with subway=yes
    // misses the first row and is taken by the second.
    if (!r.also_key.empty() && !matches(osm::tag(tags, r.also_key), r.also_values)) continue;
    return Category{r.kind, r.label};
  }
  // Reached also by tags whose only candidate value is "no", such as building=no alone.
  return std::nullopt;
}

// Works on the tags directly and not on the result of classify, since the label may hide the fact:
// a museum in a historic building is labelled as a museum but is a landmark on both counts. A zoo
// has a label of its own, yet tourism=zoo alone does not make a landmark.
bool is_landmark(const osm::Tags& tags) {
  std::string_view historic = osm::tag(tags, "historic");
  // The same condition as the historic=* row of the table; change both together, or an object
  // labelled as a historic site may stop counting as a landmark. historic=no does not settle the
  // answer, it only leaves it to the tourism tag.
  if (!historic.empty() && historic != "no") return true;
  return matches(osm::tag(tags, "tourism"), "museum|attraction|gallery|viewpoint");
}

}  // namespace ordavia::categories
