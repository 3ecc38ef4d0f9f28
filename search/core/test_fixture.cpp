#include "search/core/test_fixture.hpp"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

#include "search/core/fold.hpp"
#include "search/core/schema.hpp"

namespace ordavia::testing {
namespace {

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error("fixture SQL failed: " + text + " in " + sql);
  }
}

void bindOptional(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(s, i, v->c_str(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(s, i);
}

std::string serialize(sqlite3* db) {
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
  if (!data) throw std::runtime_error("fixture: serialize failed");
  std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(size));
  sqlite3_free(data);
  return bytes;
}

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

}  // namespace

std::map<std::string, std::string> defaultMeta() {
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
      long long id = r.id.value_or(next);
      next = id + 1;
      std::optional<std::string> house = r.housenumber ? std::optional(upperAscii(*r.housenumber)) : std::nullopt;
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
    exec(db, std::string(schema::kRebuildFts));
    exec(db, "COMMIT");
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
