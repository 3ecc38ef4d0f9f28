/*
 * Makes place rows and turns them into the bytes of a SQLite database. Small helpers fill a
 * FixtureRow per kind, and cityRows and generatedRows collect these into a fixed or a random list.
 * buildDatabase writes such a list through its own in-memory connection, derives the folded
 * columns, fills the full-text index once all rows are in, and returns a serialized copy.
 * modifyDatabase takes such bytes, runs SQL on a private copy and serializes again. Failing SQL
 * run by exec, a failed place insert and a failed serialization surface as std::runtime_error.
 */
#include "search/core/test_fixture.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "search/core/fold.hpp"
#include "search/core/schema.hpp"

namespace ordavia::testing {
namespace {

// The message belongs to SQLite's allocator, so it is copied and freed before the throw. It can be
// null even on failure, hence the "?".
void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error("fixture SQL failed: " + text + " in " + sql);
  }
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call. Callers pass temporaries such as
// the result of fold, which are gone before the statement is stepped.
void bindOptional(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(s, i, v->c_str(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(s, i);
}

// With flags 0, sqlite3_serialize returns a fresh buffer that the caller must free. The string
// takes a copy that outlives the connection.
std::string serialize(sqlite3* db) {
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
  if (!data) throw std::runtime_error("fixture: serialize failed");
  std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(size));
  sqlite3_free(data);
  return bytes;
}

// Works on bytes: UTF-8 letters outside ASCII consist of bytes from 0x80 up, so they pass
// unchanged.
std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}


// A ward stands in its own ward column too, so its row carries ward_norm like the places inside
// it.
FixtureRow ward(std::string name, std::string bbox = "[105.8,21,105.9,21.1]") {
  return {.kind = "ward", .name = name, .ward = name, .category = "Đơn vị hành chính", .bbox = bbox};
}
FixtureRow street(std::string name, std::optional<std::string> w, std::optional<std::string> bbox = std::nullopt) {
  return {.kind = "street", .name = name, .street = name, .ward = w, .category = "Đường phố", .bbox = bbox};
}
// The street column takes the alley's full name, not that of the street it leaves from.
FixtureRow alley(std::string name, std::optional<std::string> w) {
  return {.kind = "alley", .name = name, .street = name, .ward = w, .category = "Ngõ, ngách"};
}
// The label goes into the display name only: "34", "Hàng Giấy" and a label give "34 Hàng Giấy
// (label)". buildDatabase leaves it out of name_norm.
FixtureRow address(std::string house, std::string streetName, std::optional<std::string> label, std::optional<std::string> w) {
  std::string name = house + " " + streetName + (label ? " (" + *label + ")" : "");
  return {.kind = "address", .name = name, .street = streetName, .housenumber = house, .ward = w, .category = "Số nhà"};
}
FixtureRow named(std::string kind, std::string name, std::string category, std::optional<std::string> w) {
  return {.kind = kind, .name = name, .ward = w, .category = category};
}

}  // namespace

// A small city: the rows of the worked examples among enough others that the
// full-text ranking behaves as on the real file.
std::vector<FixtureRow> cityRows() {
  // No row sets an id, so buildDatabase numbers them by position, as the trailing numbers show. A
  // row inserted among these would shift the ids after it; the fillers below take 23 to 42.
  std::vector<FixtureRow> rows = {
      ward("Phường Hoàn Kiếm"), ward("Phường Ba Đình"), ward("Phường Cầu Giấy"), ward("Phường Dịch Vọng"),
      ward("Phường Đống Đa"), ward("Phường Láng"),
      named("place", "Hoàn Kiếm", "Khu vực", "Phường Hoàn Kiếm"),                    // 7
      named("place", "Hồ Hoàn Kiếm", "Hồ, ao", "Phường Hoàn Kiếm"),                  // 8
      street("Phố Hồ Hoàn Kiếm", "Phường Hoàn Kiếm", "[105.85,21.02,105.86,21.03]"),  // 9
      street("Phố Hàng Giầy", "Phường Hoàn Kiếm"),                                   // 10
      address("34", "Hàng Giấy", "Cửa Hàng Bò Nầm Nướng", "Phường Hoàn Kiếm"),       // 11
      address("35", "Hang Giay", "Nha Nghi Hang Giay", "Phường Hoàn Kiếm"),          // 12
      street("Đường Cầu Giấy", "Phường Cầu Giấy"),                                   // 13
      street("Đường Cầu Giấy", "Phường Dịch Vọng"),                                  // 14
      alley("Ngõ 165 Đường Cầu Giấy", "Phường Dịch Vọng"),                           // 15
      alley("Ngách 52/11 Phố Gia Quất", "Phường Ba Đình"),                           // 16
      address("5", "Phố Giang Văn Minh", std::nullopt, "Phường Ba Đình"),            // 17
      address("5", "Phố Giảng Võ", std::nullopt, std::nullopt),                      // 18
      address("5", "Phố Giảng Võ", std::nullopt, "Phường Láng"),                     // 19
      address("5", "Phố Giảng Võ", std::nullopt, "Phường Đống Đa"),                  // 20
      named("poi", "Somerset Grand Hanoi", "Khách sạn", "Phường Hoàn Kiếm"),         // 21
      named("station", "Ga Hà Nội", "Nhà ga", "Phường Đống Đa"),                     // 22
  };
  // As in the real file, many words begin with "ho" (hoa, hoang, hong…), which
  // makes that prefix a weak term of the ranking.
  for (const char* filler : {"Phố Hoàng Hoa Thám", "Phố Hòa Mã", "Đường Hoàng Quốc Việt", "Phố Hồng Hà", "Phố Hòe Nhai",
                             "Đường Hoàng Sa", "Phố Hồ Tùng Mậu", "Phố Hòa Bình", "Phố Hồng Phúc", "Phố Phương Mai",
                             "Phố Huế", "Phố Bà Triệu", "Đường Láng", "Phố Kim Mã", "Phố Đội Cấn", "Phố Thái Hà",
                             "Phố Chùa Bộc", "Đường Trường Chinh", "Phố Hàng Bài", "Phố Hàng Bông"}) {
    rows.push_back(street(filler, "Phường Đống Đa"));
  }
  return rows;
}


// One generator, seeded by the caller, feeds every random choice below, so an added or removed
// draw changes the rows that follow. Kinds come out in blocks: wards, streets, alleys, addresses,
// pois, places, stations.
std::vector<FixtureRow> generatedRows(size_t total, unsigned seed) {
  static const char* kSyllables[] = {
      "Hoàng", "Hoa", "Thám", "Cầu", "Giấy", "Kim", "Mã", "Đội", "Cấn", "Láng", "Hạ", "Thái", "Hà", "Chùa", "Bộc",
      "Tây", "Sơn", "Nguyễn", "Trãi", "Lê", "Duẩn", "Trần", "Phú", "Hưng", "Đạo", "Lý", "Thường", "Kiệt", "Bà",
      "Triệu", "Hai", "Trưng", "Quang", "Trung", "Hàng", "Bài", "Bông", "Gai", "Đào", "Ngang", "Buồm", "Mây", "Bạc",
      "Giầy", "Chiếu", "Nón", "Phúc", "Lợi", "Thuận", "An", "Long", "Biên", "Đông", "Anh", "Gia", "Lâm", "Thanh",
      "Xuân", "Trì", "Hoàn", "Kiếm", "Đống", "Đa", "Ba", "Đình", "Hồ", "Minh", "Khai", "Vọng", "Dịch", "Mai", "Yên",
      "Phụ", "Ngọc", "Khánh", "Liễu", "Giai", "Văn", "Cao", "Quán", "Thánh", "Phan", "Chu", "Trinh", "Tôn", "Đức",
      "Thắng", "Ô", "Chợ", "Dừa", "Khâm", "Thiên", "Bạch", "Lò", "Đúc", "Huế", "Tràng", "Tiền", "Thi", "Sách", "Vũ",
      "Hữu", "Giải", "Phóng", "Trường", "Chinh", "Tam", "Lĩnh", "Nam", "Mỹ", "Thủy", "Tô", "Hiệu", "Hồng", "Bắc",
      "Phương", "Liệt", "Liên", "Tương", "Quốc", "Việt", "Hòa", "Bình", "Lạc", "Long", "Quân", "Âu", "Cơ", "Nghĩa",
      "Tân", "Mậu", "Hòe", "Nhai", "Sa", "Tùng", "Vĩnh", "Tuy", "Định", "Công", "Cổ", "Nhuế", "Mễ", "Trì", "Tố"};
  static const char* kPoiWords[][2] = {{"Trường Tiểu học", "Trường học"}, {"Trường THCS", "Trường học"},
                                       {"Chùa", "Cơ sở tôn giáo, tín ngưỡng"}, {"Đình", "Cơ sở tôn giáo, tín ngưỡng"},
                                       {"Khách sạn", "Khách sạn"}, {"Công an phường", "Công an"},
                                       {"Nhà văn hóa", "Nhà văn hóa"}, {"Công viên", "Công viên"},
                                       {"Bệnh viện", "Bệnh viện"}, {"Chợ", "Chợ"}, {"Phòng khám", "Phòng khám"},
                                       {"Bưu điện", "Bưu điện"}, {"Thư viện", "Thư viện"}, {"Bảo tàng", "Bảo tàng"}};
  static const char* kPlaceWords[][2] = {{"Thôn", "Thôn, làng"}, {"Xóm", "Xóm"}, {"Hồ", "Hồ, ao"},
                                         {"Khu phố", "Khu phố"}, {"Khu", "Khu vực"}};
  std::mt19937 rng(seed);
  // Gives an index from 0 to n - 1. The list must not be empty, as n = 0 would divide by zero.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const size_t nSyl = sizeof kSyllables / sizeof *kSyllables;
  auto words = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + kSyllables[pick(nSyl)];
    return out;
  };
  // The draw of 0 to 20000 becomes a factor from -1 to 1 in steps of 0.0001, so base 105.83 with
  // spread 0.15 gives 105.68 to 105.98, rounded to six decimals.
  auto jitter = [&](double base, double spread) { return std::round((base + spread * ((rng() % 20001) / 10000.0 - 1)) * 1e6) / 1e6; };

  std::vector<FixtureRow> rows;
  std::vector<std::string> wards;
  // The counts per kind, wards included, are shares of 51706 and add up to it. Division rounds
  // down: a total of 1000 gives 2 wards. At least one is kept because later rows pick from this
  // list.
  const size_t nWards = std::max<size_t>(1, total * 126 / 51706);
  for (size_t i = 0; i < nWards; ++i) {
    // The index at the end keeps ward names distinct even when the same syllables are drawn twice;
    // the first ward goes without.
    std::string name = (i % 5 < 2 ? "Phường " : "Xã ") + words(2) + (i ? " " + std::to_string(i) : "");
    wards.push_back(name);
    rows.push_back(ward(name, "[105.5,20.8,106,21.3]"));
    rows.back().lon = 105.8;
    rows.back().lat = 21.0;
  }
  std::vector<std::string> streets;
  const size_t nStreetNames = std::max<size_t>(1, total * 1500 / 51706);
  // These are names, not rows: streets, alleys and addresses below share them. Every fourth name
  // has three syllables instead of two.
  for (size_t i = 0; i < nStreetNames; ++i) streets.push_back((i % 3 ? "Phố " : "Đường ") + words(2 + static_cast<int>(i % 4 == 0)));
  // In the order of the loops below: street, alley, address, poi, place, station. A total of 1000
  // gives 89, 321, 441, 113, 29 and 1, which with the 2 wards makes 996 rows.
  const size_t target[] = {total * 4643 / 51706, total * 16623 / 51706, total * 22854 / 51706, total * 5850 / 51706,
                           total * 1512 / 51706, total * 98 / 51706};
  for (size_t i = 0; i < target[0]; ++i) {
    // Cycles through the names instead of drawing them, so a name comes back about three times,
    // each time with a newly drawn ward: the same street split over wards.
    const std::string& s = streets[i % streets.size()];
    rows.push_back(street(s, wards[pick(wards.size())], i % 2 ? std::optional<std::string>("[105.8,21,105.81,21.01]") : std::nullopt));
  }
  for (size_t i = 0; i < target[1]; ++i) {
    const std::string& s = streets[pick(streets.size())];
    std::string name = i % 3 ? "Ngõ " + std::to_string(1 + pick(400)) + " " + s
                             : "Ngách " + std::to_string(1 + pick(300)) + "/" + std::to_string(1 + pick(60)) + " " + s;
    rows.push_back(alley(name, wards[pick(wards.size())]));
  }
  for (size_t i = 0; i < target[2]; ++i) {
    // Three of four numbers stay within 120 and the rest reach 600. The suffixes can combine: i =
    // 0 gets both, such as 57a/12.
    std::string house = std::to_string(1 + pick(i % 4 ? 120 : 600));
    if (i % 17 == 0) house += "a";
    if (i % 23 == 0) house += "/" + std::to_string(1 + pick(30));
    std::optional<std::string> label;
    // 14 is the length of kPoiWords, here and in the poi loop, and 5 below that of kPlaceWords;
    // they must change along with the tables.
    if (i % 5 == 0) label = std::string(kPoiWords[pick(14)][0]) + " " + words(2);
    rows.push_back(address(house, streets[pick(streets.size())], label, i % 50 ? std::optional(wards[pick(wards.size())]) : std::nullopt));
  }
  for (size_t i = 0; i < target[3]; ++i) {
    const auto& w = kPoiWords[pick(14)];
    rows.push_back(named("poi", std::string(w[0]) + " " + words(2 + static_cast<int>(i % 3 == 0)), w[1], wards[pick(wards.size())]));
  }
  for (size_t i = 0; i < target[4]; ++i) {
    const auto& w = kPlaceWords[pick(5)];
    rows.push_back(named("place", std::string(w[0]) + " " + words(2), w[1], wards[pick(wards.size())]));
  }
  for (size_t i = 0; i < target[5]; ++i) {
    rows.push_back(named("station", "Ga " + words(2), i % 2 ? "Nhà ga" : "Nhà ga đường sắt đô thị", wards[pick(wards.size())]));
  }
  // Wards keep the centre set above. For the others, a bbox given earlier only marks that the row
  // has one: it is replaced by a box reaching 0.001 degrees around the new point. to_string writes
  // six decimals, so 10 characters hold a whole longitude (105.829000) and 9 a whole latitude
  // (21.019000).
  for (auto& r : rows) {
    if (r.kind != "ward") {
      r.lon = jitter(105.83, 0.15);
      r.lat = jitter(21.02, 0.12);
      if (r.bbox) r.bbox = "[" + std::to_string(r.lon - 0.001).substr(0, 10) + "," + std::to_string(r.lat - 0.001).substr(0, 9) + "," +
                           std::to_string(r.lon + 0.001).substr(0, 10) + "," + std::to_string(r.lat + 0.001).substr(0, 9) + "]";
    }
  }
  return rows;
}

std::map<std::string, std::string> defaultMeta() {
  // Schema "1" fits what buildDatabase creates, which has no old_units table.
  return {{"built_at", "2026-10-28T14:21:31.893Z"},
          {"source", "OpenStreetMap contributors via Overpass API"},
          {"license", "ODbL 1.0"},
          {"osm_timestamp", "2026-10-28T13:53:35Z"},
          {"schema", "1"}};
}

std::string buildDatabase(const std::vector<FixtureRow>& rows, const std::map<std::string, std::string>& meta) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  try {
    // The page size has to be set before the first table is created, while the database is still
    // empty.
    exec(db, "PRAGMA page_size = 4096");
    exec(db, std::string(schema::kCreateMeta));
    exec(db, std::string(schema::kCreatePlaces));
    exec(db, std::string(schema::kCreatePlacesHouse));
    exec(db, std::string(schema::kCreatePlacesFts));
    exec(db, "BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO places (id, kind, name, name_norm, street, street_norm, housenumber, ward, ward_norm, "
                       "category, lon, lat, bbox, source, ref) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &s, nullptr);
    long long next = 1;
    for (const FixtureRow& r : rows) {
      // Rows without an id continue from the row before: none, 10, none gives 1, 10, 11. An id
      // used twice breaks the primary key, and the insert throws.
      long long id = r.id.value_or(next);
      next = id + 1;
      std::optional<std::string> house = r.housenumber ? std::optional(upperAscii(*r.housenumber)) : std::nullopt;
      // An address is indexed by house number and street alone, so words of its label do not match
      // in name_norm. Other kinds are indexed by their full name.
      std::string nameNorm = r.kind == "address" ? fold(r.housenumber.value_or("") + " " + r.street.value_or("")) : fold(r.name);
      sqlite3_bind_int64(s, 1, id);
      bindOptional(s, 2, r.kind);
      bindOptional(s, 3, r.name);
      bindOptional(s, 4, nameNorm);
      bindOptional(s, 5, r.street);
      bindOptional(s, 6, r.street ? std::optional(fold(*r.street)) : std::nullopt);
      bindOptional(s, 7, house);
      bindOptional(s, 8, r.ward);
      bindOptional(s, 9, r.ward ? std::optional(fold(*r.ward)) : std::nullopt);
      bindOptional(s, 10, r.category);
      sqlite3_bind_double(s, 11, r.lon);
      sqlite3_bind_double(s, 12, r.lat);
      bindOptional(s, 13, r.bbox);
      bindOptional(s, 14, r.source);
      bindOptional(s, 15, r.ref);
      if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(std::string("fixture insert: ") + sqlite3_errmsg(db));
      // A stepped statement must be reset before it can be bound again. Reset keeps the old
      // values, so each row binds all 15 parameters, nulls included.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "INSERT INTO meta (key, value) VALUES (?, ?)", -1, &s, nullptr);
    for (const auto& [k, v] : meta) {
      bindOptional(s, 1, k);
      bindOptional(s, 2, v);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    // places_fts takes its content from places and does not follow inserts by itself, so it is
    // filled here, after the last row.
    exec(db, std::string(schema::kRebuildFts));
    exec(db, "COMMIT");
    // VACUUM cannot run inside a transaction, so it comes after the commit, and before the bytes
    // are taken.
    exec(db, "VACUUM");
    std::string bytes = serialize(db);
    sqlite3_close(db);
    return bytes;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

std::string modifyDatabase(const std::string& bytes, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // The buffer must come from SQLite's allocator: the flags below let SQLite grow it when the SQL
  // adds pages and free it on close. The caller's bytes stay untouched.
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  sqlite3_deserialize(db, "main", buffer, static_cast<sqlite3_int64>(bytes.size()), static_cast<sqlite3_int64>(bytes.size()),
                      SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  try {
    exec(db, sql);
    std::string out = serialize(db);
    sqlite3_close(db);
    return out;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

}  // namespace ordavia::testing
