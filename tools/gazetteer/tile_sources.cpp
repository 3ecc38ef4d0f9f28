/*
 * Reads feature files made from map tiles and from GeoNames into loose records for the gazetteer:
 * labelled features, station parts, road lines and house numbers. Each reader appends to the
 * caller's vectors and returns an empty text or the read error; a feature without a usable name,
 * number or geometry is passed over silently. Rules about names work on the folded text, while the
 * record keeps the name with its marks. Stations need an order of calls: read_tile_pois adds them
 * without a category, and read_tile_stations must then run on the same vector to supply it.
 */
#include "gazetteer/tile_sources.hpp"

#include <algorithm>
#include <map>

#include "basics/json.hpp"
#include "common/categories.hpp"
#include "common/feature_file.hpp"
#include "common/text.hpp"
#include "common/tile_merge.hpp"
#include "search/core/fold.hpp"

namespace ordavia::gazetteer {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A word counts only when a space and more text follow: "cho" matches "cho hom" but neither "chon"
// nor "cho" alone.
bool begins_with_word(const std::string& folded, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (folded.size() > w.size() && starts_with(folded, w) && folded[w.size()] == ' ') return true;
  return false;
}

// A station part of an input without ids: it never stands for a station that an
// OpenStreetMap element already gives.
constexpr int kLooseStationRank = 4;

// The subclass values of the tile schema's points of interest and their labels.
struct SubclassLabel {
  std::string_view subclasses;  // separated by "|"
  std::string_view label;
};
// tile_poi compares some of these labels as text ("Trung tâm thương mại", "Bến xe", "Thư viện"),
// so changing one here means changing it there too.
constexpr SubclassLabel kPoiLabels[] = {
    {"university", "Trường đại học"},
    {"college", "Trường cao đẳng"},
    {"school|kindergarten", "Trường học"},
    {"hospital", "Bệnh viện"},
    {"clinic|doctors|dentist", "Phòng khám"},
    {"pharmacy|chemist", "Nhà thuốc"},
    {"marketplace", "Chợ"},
    {"mall", "Trung tâm thương mại"},
    {"supermarket|department_store|wholesale", "Siêu thị"},
    {"bus_station", "Bến xe"},
    {"museum", "Bảo tàng"},
    {"theatre", "Nhà hát"},
    {"stadium|soccer", "Sân vận động"},
    {"sports_centre|swimming_pool", "Trung tâm thể thao"},
    {"library", "Thư viện"},
    {"post_office", "Bưu điện"},
    {"courthouse", "Tòa án"},
    {"police", "Công an"},
    {"townhall", "Trụ sở UBND"},
    {"community_centre", "Nhà văn hóa"},
    {"public_building|embassy", "Cơ quan nhà nước"},
    {"park|garden", "Công viên"},
    {"zoo", "Vườn thú"},
    {"attraction|theme_park", "Điểm tham quan"},
    {"viewpoint", "Điểm ngắm cảnh"},
    {"monument|castle|ruins", "Di tích lịch sử"},
    {"gallery|arts_centre|art", "Phòng tranh"},
    {"hotel|hostel|guest_house|motel", "Khách sạn"},
    {"restaurant|fast_food|food_court", "Nhà hàng"},
    {"cafe|coffee", "Quán cà phê"},
    {"bank", "Ngân hàng"},
};

// Shop classes of the schema (every other class of a shop-like kind): "Cửa hàng".
constexpr std::string_view kShopClasses[] = {
    "shop", "convenience", "grocery", "clothing_store", "furniture", "jewelry", "bakery", "mobile_phone",
    "electronics", "shoes", "beauty", "motorcycle", "alcohol_shop", "computer", "cosmetics", "gift", "sports",
    "bicycle", "florist", "boutique", "optician", "outdoor", "hardware", "toys", "video_games", "watches",
    "butcher", "stationery", "pet", "music", "fabric", "camera", "hifi", "perfumery", "antiques", "bed",
    "doityourself", "interior_decoration", "frozen_food", "ice_cream"};

// Counting a to z is enough because folded text has lost its marks. Digits and spaces do not
// count: "toa nha 12" gives 6.
size_t letters(const std::string& folded) {
  size_t n = 0;
  for (char c : folded) n += (c >= 'a' && c <= 'z') ? 1 : 0;
  return n;
}

const std::string& str(const json::Value& props, std::string_view key) { return props[key].as_string(); }

std::string name_of(const json::Value& props) { return text::squeeze(str(props, "name")); }

// Coordinates are longitude first. Any geometry other than a Point gives nullopt, which the
// callers treat as a reason to skip the feature.
std::optional<geo::Point> point_of(const json::Value& g) {
  if (g["type"].as_string() != "Point") return std::nullopt;
  return geo::Point{g["coordinates"][0].as_number(), g["coordinates"][1].as_number()};
}

}  // namespace

// Expects a folded name and asks for at least two words and five letters, so "ct2" and "a 12"
// fail. The generic names are compared whole: "nha dan" is refused, "nha dan sinh" is kept.
bool building_name(const std::string& folded) {
  if (folded.find(' ') == std::string::npos || letters(folded) < 5) return false;
  for (std::string_view generic : {"nha o", "nha dan", "quan cafe", "van phong pham", "khu nha", "day nha"})
    if (folded == generic) return false;
  return true;
}

std::string_view building_label(const std::string& folded) {
  struct Lead {
    std::initializer_list<std::string_view> words;
    std::string_view label;
  };
  // More specific leads first ("trường đại học" before "trường").
  static const Lead kLeads[] = {
      {{"san bay"}, "Sân bay"},
      {{"chua", "den", "dinh", "mieu"}, "Chùa, đền"},
      {{"benh vien"}, "Bệnh viện"},
      {{"tram y te", "phong kham"}, "Phòng khám"},
      {{"truong dai hoc", "dai hoc", "hoc vien"}, "Trường đại học"},
      {{"truong cao dang", "cao dang"}, "Trường cao đẳng"},
      {{"truong", "mam non"}, "Trường học"},
      {{"ben xe"}, "Bến xe"},
      {{"cho"}, "Chợ"},
      {{"khach san"}, "Khách sạn"},
      {{"ngan hang"}, "Ngân hàng"},
      {{"nha van hoa"}, "Nhà văn hóa"},
      {{"uy ban nhan dan", "ubnd"}, "Trụ sở UBND"},
      {{"cong an"}, "Công an"},
      {{"buu dien"}, "Bưu điện"},
      {{"bao tang"}, "Bảo tàng"},
      {{"thu vien"}, "Thư viện"},
      {{"nha hat"}, "Nhà hát"},
      {{"san van dong"}, "Sân vận động"},
      {{"cong vien"}, "Công viên"},
      {{"chung cu", "khu do thi", "kdt", "ktx", "ky tuc xa", "khu tap the", "tap the"}, "Khu dân cư"},
  };
  // The first lead that matches decides, so "truong dai hoc y" becomes a university before the row
  // for "truong" is reached. A name with no known lead, or one that consists of the lead alone,
  // falls through to the general label.
  for (const auto& l : kLeads)
    if (begins_with_word(folded, l.words)) return l.label;
  return "Tòa nhà";
}

// Tests the cases from the most telling to the least: layer, peak, place of worship, unclassed
// building, subclass table, shop class. The first that applies returns, and nullopt means the
// feature is not wanted. The point is not set here; the caller has to fill in `at`.
std::optional<LooseFeature> tile_poi(const std::string& cls, const std::string& subclass, const std::string& layer,
                                     const std::string& name) {
  std::string folded = fold(name);
  if (folded.empty()) return std::nullopt;
  LooseFeature f;
  f.kind = "poi";
  f.name = name;
  f.source = kTileSource;
  f.merge_metres = tile_merge::kPoiMetres;
  if (layer == "aerodrome_label") {
    f.category = "Sân bay";
    f.merge_metres = tile_merge::kPlaceMetres;
    return f;
  }
  if (layer == "mountain_peak" || cls == "peak") {
    if (folded.find(' ') == std::string::npos) return std::nullopt;  // "Núi" alone
    f.kind = "place";
    f.category = "Núi, đồi";
    f.merge_metres = tile_merge::kPlaceMetres;
    return f;
  }
  if (subclass == "place_of_worship") {
    // Pagodas, temples, communal houses and shrines are looked up as such.
    f.category = begins_with_word(folded, {"chua", "den", "dinh", "mieu", "phu", "am", "nghe"}) ? "Chùa, đền"
                                                                                               : "Cơ sở tôn giáo, tín ngưỡng";
    return f;
  }
  // With neither class nor subclass the name is the only evidence, so it must pass building_name
  // and then supplies the label. An airport recognised this way gets the same merge distance as
  // one from the aerodrome layer.
  if (cls.empty() && subclass.empty()) {
    if (!building_name(folded)) return std::nullopt;
    f.category = std::string(building_label(folded));
    if (f.category == "Sân bay") f.merge_metres = tile_merge::kPlaceMetres;
    return f;
  }
  // The subclass is tried before the shop classes, so a feature with a known subclass gets its own
  // label even when its class is "shop".
  for (const auto& l : kPoiLabels) {
    if (!categories::matches(subclass, l.subclasses)) continue;
    f.category = std::string(l.label);
    // The name overrules the subclass here: a mall called "Chợ Mơ" folds to "cho mo" and is
    // labelled as a market.
    if (f.category == "Trung tâm thương mại" && begins_with_word(folded, {"cho"})) f.category = "Chợ";
    // Bus shelters and stops carry the bus-station class in the schema.
    if (f.category == "Bến xe" && begins_with_word(folded, {"nha cho", "diem do", "diem dung"})) return std::nullopt;
    // The subclass "library" alone is not enough; under any other class the feature is labelled as
    // a shop.
    if (f.category == "Thư viện" && cls != "library") f.category = "Cửa hàng";
    return f;
  }
  // Reached only when no subclass matched. A class that is not in the list either ends in nullopt,
  // so unknown kinds are dropped, not given a general label.
  for (std::string_view shop : kShopClasses)
    if (cls == shop) {
      f.category = "Cửa hàng";
      return f;
    }
  return std::nullopt;
}

std::string read_tile_pois(const std::string& path, std::vector<LooseFeature>& out, std::vector<StationPart>& stations) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  for (const auto& f : (*doc)["features"].items()) {
    const json::Value& p = f["properties"];
    std::string name = name_of(p);
    auto at = point_of(f["geometry"]);
    if (name.empty() || !at) continue;
    // Stations go to their own list because their label depends on railway lines that this input
    // does not hold. The loose rank together with the empty category is what read_tile_stations
    // later recognises them by.
    if (str(p, "subclass") == "station" || str(p, "subclass") == "halt") {
      StationPart part;
      part.name = name;
      part.at = *at;
      part.rank = kLooseStationRank;
      stations.push_back(std::move(part));  // the category comes with the railway layer
      continue;
    }
    if (auto poi = tile_poi(str(p, "class"), str(p, "subclass"), str(p, "omt_layer"), name)) {
      poi->at = *at;
      out.push_back(std::move(*poi));
    }
  }
  return {};
}

std::string read_tile_places(const std::string& path, std::vector<LooseFeature>& out) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  for (const auto& f : (*doc)["features"].items()) {
    const json::Value& p = f["properties"];
    std::string name = name_of(p), cls = str(p, "class"), folded = fold(name);
    auto at = point_of(f["geometry"]);
    if (folded.empty() || !at) continue;
    LooseFeature x;
    x.kind = "place";
    x.name = name;
    x.at = *at;
    x.source = kTileSource;
    x.merge_metres = tile_merge::kPlaceMetres;
    // The class gives a first label and the name may then replace it: a "hamlet" called "Thôn
    // Đoài" ends as "Thôn, làng". A class outside this chain drops the feature before its name is
    // looked at.
    if (cls == "village") x.category = "Thôn, làng";
    else if (cls == "hamlet" || cls == "isolated_dwelling") x.category = "Xóm";
    else if (cls == "quarter" || cls == "neighbourhood" || cls == "suburb") x.category = "Khu phố";
    else if (cls == "town" || cls == "locality" || cls == "plot") x.category = "Khu vực";
    else if (cls == "square") x.category = "Quảng trường";
    else continue;  // the city itself
    // The name says what it is where the class does not.
    if (begins_with_word(folded, {"xom"})) x.category = "Xóm";
    else if (begins_with_word(folded, {"thon", "lang"})) x.category = "Thôn, làng";
    out.push_back(std::move(x));
  }
  return {};
}

// One lake can arrive as several polygons, and several lakes can share a name. Polygons of one
// name are therefore grouped by distance first, and each group then becomes one feature.
std::string read_tile_water(const std::string& path, std::vector<LooseFeature>& out) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  struct Part {
    geo::MultiPolygon area;
    geo::BBox box;
    double area_m2;
  };
  std::map<std::string, std::vector<std::vector<Part>>> by_name;  // name -> groups of nearby parts
  constexpr double kSameLakeMetres = 2000;
  for (const auto& f : (*doc)["features"].items()) {
    const json::Value& p = f["properties"];
    std::string name = name_of(p);
    auto area = geo::read_polygons(f["geometry"]);
    if (fold(name).empty() || !area || area->empty()) continue;
    // Stretches of the river's water area belong to the river, which is a line.
    if (!str(p, "waterway_inside").empty() || str(p, "omt_class") == "river") continue;
    Part part{*area, geo::bounds(*area), p["area_m2"].as_number()};
    auto& groups = by_name[name];
    bool joined = false;
    // Being within 2000 m of any one part is enough, so a group can grow along a chain: centres at
    // 0, 1500 and 3000 m, read in that order, form one group although its ends are 3000 m apart.
    // The part goes to the first group that fits.
    for (auto& g : groups) {
      for (const auto& q : g)
        if (tile_merge::distance_m(q.box.center(), part.box.center()) <= kSameLakeMetres) joined = true;
      if (joined) {
        g.push_back(part);
        break;
      }
    }
    if (!joined) groups.push_back({part});
  }
  for (const auto& [name, groups] : by_name)
    for (const auto& g : groups) {
      LooseFeature x;
      x.kind = "place";
      x.name = name;
      x.category = "Hồ, ao";
      x.source = kTileSource;
      x.merge_metres = kSameLakeMetres;
      geo::BBox box;
      // A group always starts with one part, so front() exists. The largest part supplies the
      // point, and on equal areas the earlier one stays.
      const Part* largest = &g.front();
      for (const auto& q : g) {
        box.add(q.box);
        if (q.area_m2 > largest->area_m2) largest = &q;
      }
      // An interior point lies on the water even where the lake is curved, which the centre of a
      // box would not ensure. The box, by contrast, spans all parts of the group.
      x.at = geo::interior_point(largest->area);
      x.box = box;
      out.push_back(std::move(x));
    }
  return {};
}

// Collects subway lines and station areas in one pass and labels stations only afterwards, since a
// station may come before the line it stands on. Run it after read_tile_pois on the same vector,
// or the stations that reader adds stay without a category.
std::string read_tile_stations(const std::string& path, std::vector<StationPart>& out) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  std::vector<geo::Line> subway;
  std::vector<StationPart> areas;
  for (const auto& f : (*doc)["features"].items()) {
    const json::Value& p = f["properties"];
    auto lines = geo::read_lines(f["geometry"]);
    if (!lines) continue;
    const std::string& cls = str(p, "class");
    if (cls == "subway")
      for (auto& l : *lines) subway.push_back(std::move(l));
    std::string name = name_of(p);
    // Lines moved out above belong to class "subway", which stops here, so the code below never
    // reads a moved-from line.
    if (cls != "station" || name.empty() || lines->empty()) continue;
    // The points are joined only to get one bounding box around all pieces; the joined line has no
    // meaning as a shape.
    geo::Line all;
    for (const auto& l : *lines) all.insert(all.end(), l.begin(), l.end());
    StationPart part;
    part.name = name;
    part.at = geo::bounds(all).center();
    part.rank = kLooseStationRank;
    areas.push_back(std::move(part));
  }
  for (auto& a : areas) out.push_back(std::move(a));
  // Stations of the point layer and the areas: on a subway line (elevated or not), an
  // urban-rail station; otherwise a railway station.
  constexpr double kOnLineMetres = 150;
  for (auto& s : out) {
    // The vector may also hold stations of other ranks or with a category already set; those are
    // left as they are.
    if (s.rank != kLooseStationRank || !s.category.empty()) continue;
    bool urban = false;
    // One subway line within 150 m is enough. Without any subway lines in the file every station
    // handled here becomes an ordinary railway station.
    for (const auto& l : subway) urban = urban || geo::distance_to_line_m(s.at, l) <= kOnLineMetres;
    s.category = urban ? "Nhà ga đường sắt đô thị" : "Nhà ga";
  }
  return {};
}

// Keeps features whose code is in the table and that have a Vietnamese name, either their own or
// one taken from the alternates. The steps depend on each other: alternates are filtered first,
// may then replace the main name, and what remains is stored as other names.
std::string read_geonames(const std::string& path, std::vector<LooseFeature>& out) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  // Feature codes and their kinds and labels.
  struct Code {
    std::string_view codes, kind, label;
    double metres;
  };
  constexpr Code kCodes[] = {
      {"PPL|PPLL", "place", "Thôn, làng", tile_merge::kCoarseMetres},
      {"PPLX", "place", "Khu phố", tile_merge::kCoarseMetres},
      {"PPLA2|PPLA3", "place", "Khu vực", tile_merge::kCoarseMetres},
      {"LK|LKS|RSV|PND", "place", "Hồ, ao", tile_merge::kCoarseMetres},
      {"STM|STMI|STMD|CNL", "place", "Sông", tile_merge::kCoarseMetres},
      {"HLL|HLLS|MT|MTS|PK", "place", "Núi, đồi", tile_merge::kCoarseMetres},
      {"TMPL|PGDA", "poi", "Chùa, đền", tile_merge::kCoarseMetres},
      {"ANS|CSTL|MNMT", "poi", "Di tích lịch sử", tile_merge::kCoarseMetres},
      {"PRK", "poi", "Công viên", tile_merge::kCoarseMetres},
      {"AIRP", "poi", "Sân bay", tile_merge::kCoarseMetres},
  };
  // A Vietnamese name has marks or the letter Đ.
  auto vietnamese = [](const std::string& name) {
    // Removing the marks changes only a name that has some, so "Perfume Pagoda" fails, and so does
    // a Vietnamese name written without marks.
    return text::unaccent(name) != name;
  };
  for (const auto& f : (*doc)["features"].items()) {
    const json::Value& p = f["properties"];
    const std::string& code = str(p, "feature_code");
    const Code* c = nullptr;
    // A code stands in one row only, so going on after a match does no harm. A code found in no
    // row leaves `c` null and the feature is skipped.
    for (const auto& k : kCodes)
      if (categories::matches(code, k.codes)) c = &k;
    auto at = point_of(f["geometry"]);
    if (!c || !at) continue;
    std::string name = name_of(p);
    // The Vietnamese alternate names ("Chùa Hương" of "Perfume Pagoda"); French and
    // English ones carry marks too ("Aéroport international de Nội Bài") but also
    // words of their own.
    std::vector<std::string> alternates;
    for (const auto& piece : text::split(str(p, "alternatenames"), ',')) {
      std::string one = text::squeeze(piece);
      bool foreign = false;
      // Whole folded words are compared, and one hit rejects the alternate: "aeroport
      // international de noi bai" is out at its first word, while "chua huong" has none of them.
      for (const auto& word : text::split(fold(one), ' '))
        for (std::string_view w : {"de", "des", "du", "la", "le", "of", "the", "international", "aeroport", "lac",
                                   "etang", "pagode", "pagoda", "temple", "mausolee", "museum", "lake"})
          foreign = foreign || word == w;
      if (vietnamese(one) && !foreign) alternates.push_back(one);
    }
    if (!vietnamese(name)) {
      // A Vietnamese alternate name of the feature's own type word replaces a name in
      // another language; without one the feature is left out (an English name,
      // coarse, and not what people type).
      std::string type_word = std::string(c->label) == "Chùa, đền" ? "chua|den|dinh" : c->kind == "place" ? "" : "-";
      // The first alternate that passes is taken. An empty type word accepts any, which is the
      // rule for places; a temple needs "chua", "den" or "dinh" as its first word. For other
      // points of interest "-" matches no ordinary word, so they are left out when their main name
      // has no marks.
      std::string alternate;
      for (const auto& one : alternates) {
        std::string folded = fold(one);
        if (alternate.empty() && (type_word.empty() || categories::matches(folded.substr(0, folded.find(' ')), type_word))) alternate = one;
      }
      if (alternate.empty()) continue;
      name = alternate;
    }
    LooseFeature x;
    x.kind = std::string(c->kind);
    x.name = name;
    x.category = std::string(c->label);
    std::string folded = fold(name);
    if (x.category == "Thôn, làng" && begins_with_word(folded, {"xom"})) x.category = "Xóm";
    x.at = *at;
    x.source = kGeoNamesSource;
    x.merge_metres = c->metres;
    // Comparing folded names keeps out the alternate that has just become the main name, and
    // spellings that differ from it only in case or marks.
    for (const auto& one : alternates)
      if (fold(one) != folded) x.other_names.push_back(one);
    out.push_back(std::move(x));
  }
  return {};
}

std::string read_tile_roads(const std::string& path, std::vector<NamedLine>& out) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  for (const auto& f : (*doc)["features"].items()) {
    const json::Value& p = f["properties"];
    std::string name = name_of(p);
    // Piers and roads whose class contains "_construction" are left out, so neither can be given
    // as the street of a house number.
    if (fold(name).empty() || str(p, "class") == "pier" || str(p, "class").find("_construction") != std::string::npos)
      continue;
    auto lines = geo::read_lines(f["geometry"]);
    if (!lines) continue;
    // Each piece of a road becomes a line of its own under the same name. A piece with fewer than
    // two points has no segment to measure a distance to.
    for (auto& l : *lines)
      if (l.size() >= 2) out.push_back({name, std::move(l)});
  }
  return {};
}

std::string read_tile_housenumbers(const std::string& path, std::vector<LooseNumber>& out) {
  auto doc = feature_file::read(path);
  if (!doc.ok()) return doc.error();
  for (const auto& f : (*doc)["features"].items()) {
    // The text is kept as it stands, apart from spacing. Whether it names a door is decided in
    // place_numbers, which leaves out texts such as "Tổ dân phố 7".
    std::string number = text::squeeze(str(f["properties"], "housenumber"));
    auto at = point_of(f["geometry"]);
    if (!number.empty() && at) out.push_back({number, *at});
  }
  return {};
}

}  // namespace ordavia::gazetteer
