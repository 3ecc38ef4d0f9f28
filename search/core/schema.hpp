// The gazetteer's schema, exactly as a compatible file declares it, and the
// vocabulary its rows use. Shared by the builder, the verifier and the tests.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace ordavia::schema {

inline constexpr std::string_view kCreateMeta = "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)";

inline constexpr std::string_view kCreatePlaces =
    "CREATE TABLE places (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  kind TEXT NOT NULL, -- ward | street | alley | address | poi | place | station\n"
    "  name TEXT NOT NULL,\n"
    "  name_norm TEXT NOT NULL,\n"
    "  street TEXT,\n"
    "  street_norm TEXT,\n"
    "  housenumber TEXT,\n"
    "  ward TEXT,\n"
    "  ward_norm TEXT,\n"
    "  category TEXT,\n"
    "  lon REAL NOT NULL,\n"
    "  lat REAL NOT NULL,\n"
    "  bbox TEXT,\n"
    "  source TEXT NOT NULL,\n"
    "  ref TEXT\n"
    ")";

inline constexpr std::string_view kCreatePlacesHouse = "CREATE INDEX places_house ON places(housenumber)";

inline constexpr std::string_view kCreatePlacesFts =
    "CREATE VIRTUAL TABLE places_fts USING fts5(name_norm, ward_norm, category, content='places', "
    "content_rowid='id', tokenize=\"unicode61 remove_diacritics 2 tokenchars '/'\", prefix='2')";

// Wards and communes before 1 July 2025 (schema 2): one row per old unit and new ward
// that took all (whole = 1) or part (whole = 0) of it. `bare_norm` is the folded name
// without its type word (Phường, Xã, Thị trấn), the key a typed ward name is looked up by.
inline constexpr std::string_view kCreateOldUnits =
    "CREATE TABLE old_units (\n"
    "  name TEXT NOT NULL,\n"
    "  name_norm TEXT NOT NULL,\n"
    "  bare_norm TEXT NOT NULL,\n"
    "  code TEXT,\n"
    "  ward TEXT NOT NULL,\n"
    "  whole INTEGER NOT NULL\n"
    ")";
inline constexpr std::string_view kCreateOldUnitsIndex = "CREATE INDEX old_units_bare ON old_units(bare_norm)";

// Other names of a row: the alternative, old, official and short names and the
// Vietnamese name of an OpenStreetMap element, the Vietnamese alternate names of a
// GeoNames feature. They make the row findable under them; the row keeps its own name.
// Optional in every version: a file without them is searched by the rows' names alone.
inline constexpr std::string_view kCreatePlaceNames =
    "CREATE TABLE place_names (\n"
    "  place_id INTEGER NOT NULL,\n"
    "  name TEXT NOT NULL,\n"
    "  name_norm TEXT NOT NULL,\n"
    "  ward_norm TEXT\n"
    ")";
inline constexpr std::string_view kCreatePlaceNamesFts =
    "CREATE VIRTUAL TABLE place_names_fts USING fts5(name_norm, ward_norm, content='place_names', "
    "tokenize=\"unicode61 remove_diacritics 2 tokenchars '/'\", prefix='2')";
inline constexpr std::string_view kRebuildPlaceNamesFts = "INSERT INTO place_names_fts(place_names_fts) VALUES('rebuild')";

// Districts before 1 July 2025 (schema 3): the tree of the old units, one row per old
// district and old ward or commune of it. `bare_norm` is the folded district name without
// its type word (Quận, Huyện, Thị xã); `unit_code` is the old unit's code in old_units.
inline constexpr std::string_view kCreateOldDistricts =
    "CREATE TABLE old_districts (\n"
    "  code TEXT NOT NULL,\n"
    "  name TEXT NOT NULL,\n"
    "  name_norm TEXT NOT NULL,\n"
    "  bare_norm TEXT NOT NULL,\n"
    "  unit_code TEXT NOT NULL,\n"
    "  unit_name TEXT NOT NULL\n"
    ")";
inline constexpr std::string_view kCreateOldDistrictsIndex = "CREATE INDEX old_districts_bare ON old_districts(bare_norm)";

// The format version this code writes; files of versions 1 (without old units) and 2
// (without old districts) are read too: their readers never look at the tables added later.
inline constexpr std::string_view kSchemaVersion = "3";

// Fills the full-text index from `places` (after every insert).
inline constexpr std::string_view kRebuildFts = "INSERT INTO places_fts(places_fts) VALUES('rebuild')";

// The columns of `places`, in order, with their declared types.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kPlaceColumns = {{
    {"id", "INTEGER"}, {"kind", "TEXT"}, {"name", "TEXT"}, {"name_norm", "TEXT"}, {"street", "TEXT"},
    {"street_norm", "TEXT"}, {"housenumber", "TEXT"}, {"ward", "TEXT"}, {"ward_norm", "TEXT"}, {"category", "TEXT"},
    {"lon", "REAL"}, {"lat", "REAL"}, {"bbox", "TEXT"}, {"source", "TEXT"}, {"ref", "TEXT"},
}};

inline constexpr std::array<std::string_view, 7> kKinds = {"ward", "street", "alley", "address", "poi", "place", "station"};

inline constexpr std::array<std::string_view, 5> kMetaKeys = {"built_at", "source", "license", "osm_timestamp", "schema"};

// The category vocabulary, complete per kind.
struct KindCategories {
  std::string_view kind;
  std::string_view categories[40];
};
inline constexpr KindCategories kCategories[] = {
    {"address", {"Số nhà"}},
    {"street", {"Đường phố"}},
    {"alley", {"Ngõ, ngách"}},
    {"ward", {"Đơn vị hành chính"}},
    {"station", {"Nhà ga", "Nhà ga đường sắt đô thị"}},
    {"place", {"Thôn, làng", "Khu phố", "Hồ, ao", "Xóm", "Khu vực", "Quảng trường", "Sông", "Núi, đồi"}},
    {"poi",
     {"Trường học", "Cơ sở tôn giáo, tín ngưỡng", "Khách sạn", "Công an", "Cơ quan nhà nước", "Nhà văn hóa",
      "Công viên", "Bệnh viện", "Chợ", "Phòng khám", "Di tích lịch sử", "Trụ sở UBND", "Trường đại học",
      "Điểm tham quan", "Khu dân cư", "Bưu điện", "Trường cao đẳng", "Trung tâm thể thao", "Thư viện", "Bảo tàng",
      "Tòa án", "Bến xe", "Nhà hát", "Sân vận động", "Phòng tranh", "Điểm ngắm cảnh", "Vườn thú",
      // Everyday places people search by name (no landmark bonus).
      "Nhà hàng", "Quán cà phê", "Nhà thuốc", "Ngân hàng", "Siêu thị", "Cửa hàng",
      // Kinds people search by that the list above lacks.
      "Sân bay", "Trung tâm thương mại", "Tòa nhà", "Chùa, đền"}},
};

// True when `category` belongs to the vocabulary of `kind`.
constexpr bool isKnownCategory(std::string_view kind, std::string_view category) {
  for (const auto& k : kCategories) {
    if (k.kind != kind) continue;
    for (std::string_view c : k.categories) {
      if (!c.empty() && c == category) return true;
    }
  }
  return false;
}

}  // namespace ordavia::schema
