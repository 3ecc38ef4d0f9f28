/*
 * Builds the searchable address and place database of a city from wards, OpenStreetMap extracts
 * and optional inputs that carry no ids. build() loads the wards and old units first, since both
 * the ward lookup and the address cleaning depend on them, then gathers rows for wards, streets,
 * addresses, stations and other places. Rows from inputs without ids are added after the
 * OpenStreetMap rows they are compared with. The sorted rows go to write_database(), which numbers
 * them by position, and the finished file is read back, verified and only then packed. Errors
 * travel as returned text, where an empty string means success, while counts collect in the
 * BuildReport.
 */
#include "gazetteer/build.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>

#include <sqlite3.h>

#include "common/bytes.hpp"
#include "common/categories.hpp"
#include "common/geo.hpp"
#include "basics/json.hpp"
#include "common/osm_store.hpp"
#include "common/text.hpp"
#include "common/tile_merge.hpp"
#include "gazetteer/address.hpp"
#include "gazetteer/number_streets.hpp"
#include "gazetteer/old_units.hpp"
#include "gazetteer/tile_sources.hpp"
#include "gazetteer/ward_index.hpp"
#include "search/core/fold.hpp"
#include "search/core/old_units.hpp"
#include "search/core/schema.hpp"
#include "search/core/verify.hpp"
#include "basics/gzip.hpp"

namespace ordavia::gazetteer {

namespace {

// The statements run in this order inside the first transaction. The tables for other names are
// not listed here because write_database() creates them only when some row has such names.
constexpr std::string_view kSchema[] = {schema::kCreateMeta, schema::kCreatePlaces, schema::kCreatePlacesHouse,
                                        schema::kCreatePlacesFts, schema::kCreateOldUnits,
                                        schema::kCreateOldUnitsIndex, schema::kCreateOldDistricts,
                                        schema::kCreateOldDistrictsIndex};

constexpr const char* kOsmSource = "OpenStreetMap";
constexpr const char* kWardSource = "Bản đồ sắp xếp ĐVHC 2025";
// Street and alley rows get a bbox when their extent is at least this long (diagonal),
// so that choosing a long street shows all of it.
constexpr double kBBoxMinMetres = 100;
// Rows outside every ward are kept only this close to the city's edge (a road or a
// river along the boundary); objects of neighbouring provinces that inputs carry
// (hospital lists, road extracts) are left out.
constexpr double kEdgeMetres = 1500;

// One future row of the places table. The optional fields become NULL when unset. The last three
// fields are not columns of that table: input and loose feed only the report, and other_names goes
// to a table of its own.
struct Row {
  std::string kind, name, name_norm;
  std::optional<std::string> street, street_norm, housenumber, ward, ward_norm;
  std::string category;
  geo::Point at;
  std::optional<std::string> bbox;
  std::string source = kOsmSource;
  std::optional<std::string> ref;
  int input = -1;  // the input that supplied the element
  std::string loose;  // the role of the input without ids that supplied it
  std::set<std::string> other_names;  // names it is also found by (place_names)
};

// The other names of an element that make its row findable: alternative, old,
// official and short names and the Vietnamese name, each possibly a ";" list.
std::set<std::string> other_names_of(const osm::Tags& tags, const std::string& name) {
  // Names are compared folded but stored as written. For an element named "Hồ Hoàn Kiếm", the
  // value "Hồ Gươm; ho hoan kiem" adds only "Hồ Gươm", because the second piece folds to the
  // element's own name. The set removes exact repeats, so two spellings that fold alike both stay.
  std::set<std::string> out;
  std::string own = fold(name);
  for (std::string_view key : {"alt_name", "old_name", "official_name", "short_name", "name:vi", "alt_name:vi", "old_name:vi"}) {
    std::string_view v = osm::tag(tags, key);
    if (v.empty()) continue;
    for (const auto& piece : text::split(v, ';')) {
      std::string one = text::squeeze(piece);
      std::string f = fold(one);
      if (!f.empty() && f != own) out.insert(one);
    }
  }
  return out;
}

// A ward or commune before 1 July 2025 and one new ward that took all or part of it.
struct OldUnit {
  // An old unit divided among several wards has one entry per receiving ward, each with whole left
  // false.
  std::string name, code, ward;
  bool whole = false;
};

// The order is west, south, east, north, written as a JSON array of fixed-format numbers.
std::string bbox_text(const geo::BBox& b) {
  return "[" + json::formatFixed(geo::round6(b.west)) + "," + json::formatFixed(geo::round6(b.south)) + "," +
         json::formatFixed(geo::round6(b.east)) + "," + json::formatFixed(geo::round6(b.north)) + "]";
}

// A negative index means the point lies in no ward; ward and ward_norm then both stay unset and
// are written as NULL.
void set_ward(Row& r, int w, const std::vector<Ward>& wards) {
  if (w < 0) return;
  r.ward = wards[static_cast<size_t>(w)].name;
  r.ward_norm = fold(*r.ward);
}

geo::Point rounded(geo::Point p) { return {geo::round6(p.lon), geo::round6(p.lat)}; }

// Highway values that are not roads one can be at.
bool road_like(std::string_view highway) {
  // An empty value is rejected too, so an element without a highway tag is not a road.
  return !highway.empty() && highway != "platform" && highway != "bus_stop" && highway != "elevator" &&
         highway != "proposed" && highway != "abandoned" && highway != "razed" && highway != "services" &&
         highway != "rest_area";
}

std::string bind_error(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

// Returns an empty string on success, otherwise the first 60 bytes of the statement with SQLite's
// message. SQLite allocates that message, so it has to be released with sqlite3_free after it has
// been copied into the result.
std::string exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string e = sql.substr(0, 60) + ": " + (msg ? msg : "error");
    sqlite3_free(msg);
    return e;
  }
  return {};
}

// Binding NULL explicitly matters because sqlite3_reset keeps earlier bindings: without it, a row
// with no ward would inherit the ward of the row inserted before it. SQLITE_TRANSIENT makes SQLite
// take its own copy of the text.
void bind_opt(sqlite3_stmt* st, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(st, i, v->c_str(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(st, i);
}

// Writes all tables into a new file at path. The variable err carries the first failure through
// the function: each later SQL step is guarded by err.empty(), so the message returned is that of
// the step that failed first, and COMMIT is not reached after an error.
std::string write_database(const std::string& path, const std::vector<Row>& rows, const std::vector<OldUnit>& old_units,
                           const std::vector<OldDistrictUnit>& old_districts,
                           const std::vector<std::pair<std::string, std::string>>& meta) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // A journal left by an interrupted run has to go as well, or SQLite could take it for the new
  // file's journal and try to roll it back.
  std::filesystem::remove(path + "-journal", ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite normally supplies a handle even when opening fails. The message is read from it
    // before the handle is closed.
    std::string e = bind_error(db, path);
    sqlite3_close(db);
    return e;
  }
  std::string err;
  // These settings must precede BEGIN and the first table: the page size, the encoding and the
  // auto-vacuum mode are fixed once the database has content, and the journal mode cannot be
  // changed inside a transaction.
  for (const char* pragma : {"PRAGMA page_size = 4096", "PRAGMA auto_vacuum = NONE", "PRAGMA encoding = 'UTF-8'",
                             "PRAGMA journal_mode = DELETE", "PRAGMA user_version = 0"})
    if (err.empty()) err = exec(db, pragma);
  if (err.empty()) err = exec(db, "BEGIN");
  for (std::string_view ddl : kSchema)
    if (err.empty()) err = exec(db, std::string(ddl));
  sqlite3_stmt* st = nullptr;
  if (err.empty() &&
      sqlite3_prepare_v2(db,
                         "INSERT INTO places (id, kind, name, name_norm, street, street_norm, housenumber, ward, "
                         "ward_norm, category, lon, lat, bbox, source, ref) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                         -1, &st, nullptr) != SQLITE_OK)
    err = bind_error(db, "prepare insert");
  for (size_t i = 0; err.empty() && i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The id is the position in rows plus one. The loop over other names below computes place_id
    // the same way, so rows must keep its order between the two loops.
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(st, 2, r.kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, r.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.name_norm.c_str(), -1, SQLITE_TRANSIENT);
    bind_opt(st, 5, r.street);
    bind_opt(st, 6, r.street_norm);
    bind_opt(st, 7, r.housenumber);
    bind_opt(st, 8, r.ward);
    bind_opt(st, 9, r.ward_norm);
    sqlite3_bind_text(st, 10, r.category.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 11, r.at.lon);
    sqlite3_bind_double(st, 12, r.at.lat);
    bind_opt(st, 13, r.bbox);
    sqlite3_bind_text(st, 14, r.source.c_str(), -1, SQLITE_TRANSIENT);
    bind_opt(st, 15, r.ref);
    // The error text is fetched before the reset, and the reset is needed before the statement can
    // take the next row's values.
    if (sqlite3_step(st) != SQLITE_DONE) err = bind_error(db, "insert row " + std::to_string(i + 1));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (err.empty() &&
      sqlite3_prepare_v2(db, "INSERT INTO old_units (name, name_norm, bare_norm, code, ward, whole) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         -1, &st, nullptr) != SQLITE_OK)
    err = bind_error(db, "prepare old units");
  for (size_t i = 0; err.empty() && i < old_units.size(); ++i) {
    const OldUnit& u = old_units[i];
    // Two search forms are stored: the folded full name, and that form passed through
    // bareOldUnitName() of the search core.
    std::string norm = fold(u.name), bare = bareOldUnitName(norm);
    sqlite3_bind_text(st, 1, u.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, norm.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, bare.c_str(), -1, SQLITE_TRANSIENT);
    // An old unit without a code is stored with NULL rather than with an empty text.
    bind_opt(st, 4, u.code.empty() ? std::nullopt : std::optional<std::string>(u.code));
    sqlite3_bind_text(st, 5, u.ward.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 6, u.whole ? 1 : 0);
    if (sqlite3_step(st) != SQLITE_DONE) err = bind_error(db, "insert old unit");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (err.empty()) err = write_old_districts(db, old_districts);
  if (err.empty() &&
      sqlite3_prepare_v2(db, "INSERT INTO meta (key, value) VALUES (?1, ?2)", -1, &st, nullptr) != SQLITE_OK)
    err = bind_error(db, "prepare meta");
  for (size_t i = 0; err.empty() && i < meta.size(); ++i) {
    sqlite3_bind_text(st, 1, meta[i].first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, meta[i].second.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) err = bind_error(db, "insert meta");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // One row with another name is enough to create the additional table and its full-text index.
  // Without any, neither table exists in the file, so a reader has to cope with their absence.
  bool other_names = false;
  for (const auto& r : rows) other_names = other_names || !r.other_names.empty();
  if (err.empty() && other_names) {
    err = exec(db, std::string(schema::kCreatePlaceNames));
    if (err.empty()) err = exec(db, std::string(schema::kCreatePlaceNamesFts));
    if (err.empty() &&
        sqlite3_prepare_v2(db, "INSERT INTO place_names (place_id, name, name_norm, ward_norm) VALUES (?1, ?2, ?3, ?4)", -1,
                           &st, nullptr) != SQLITE_OK)
      err = bind_error(db, "prepare other names");
    for (size_t i = 0; err.empty() && i < rows.size(); ++i)
      for (const auto& other : rows[i].other_names) {
        std::string norm = fold(other);
        sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i + 1));
        sqlite3_bind_text(st, 2, other.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, norm.c_str(), -1, SQLITE_TRANSIENT);
        bind_opt(st, 4, rows[i].ward_norm);
        if (sqlite3_step(st) != SQLITE_DONE) err = bind_error(db, "insert other name");
        sqlite3_reset(st);
        // This leaves only the inner loop; the outer one stops by its own test of err.
        if (!err.empty()) break;
      }
    sqlite3_finalize(st);
    if (err.empty()) err = exec(db, std::string(schema::kRebuildPlaceNamesFts));
  }
  if (err.empty()) err = exec(db, std::string(schema::kRebuildFts));
  if (err.empty()) err = exec(db, "COMMIT");
  // With rank 1 the FTS5 integrity check also compares the index with the table it takes its
  // content from. A difference comes back as an SQL error and so ends up in err like any other
  // failure.
  if (err.empty()) err = exec(db, "INSERT INTO places_fts(places_fts, rank) VALUES('integrity-check', 1)");
  if (err.empty() && other_names)
    err = exec(db, "INSERT INTO place_names_fts(place_names_fts, rank) VALUES('integrity-check', 1)");
  // VACUUM cannot run inside a transaction, so it has to follow COMMIT.
  if (err.empty()) err = exec(db, "VACUUM");
  sqlite3_close(db);
  return err;
}

// The pre-2025 units merged into each ward ({"level2s":[{"name", "merges":[{"old_id",
// "name", "type"}]}]}), checked against the wards so that a mismatched file is noticed.
// Returns an error message or an empty text.
std::string load_ward_merges(const std::string& path, const std::vector<Ward>& wards, std::vector<OldUnit>& out,
                             AdminNames& admin) {
  auto doc = json::parse_file(path);
  if (!doc.ok()) return doc.error();
  // Collects the ward names that have an entry, including those whose list of old units is empty,
  // for the completeness check below.
  std::set<std::string> merged;
  for (const auto& unit : (*doc)["level2s"].items()) {
    std::string ward = text::squeeze(unit["name"].as_string());
    merged.insert(ward);
    for (const auto& m : unit["merges"].items()) {
      std::string name = text::squeeze(m["name"].as_string());
      const std::string& type = m["type"].as_string();
      // Only "full" and "partial" are accepted, so an unexpected type stops the build instead of
      // being stored as a partial merge.
      if (name.empty() || (type != "full" && type != "partial")) return path + ": an old unit of " + ward + " without a name or type";
      // Old names are registered as administrative too, because addresses still carry them: the
      // tail of "Tựu Liệt, Tam Hiệp" is recognised as a unit only if that name was added here.
      admin.add(name);
      out.push_back({name, m["old_id"].as_string(), ward, type == "full"});
    }
  }
  // The check runs both ways: each loaded ward needs an entry in the file, and below, each old
  // unit read must belong to a loaded ward. Names have to match exactly after squeezing, with no
  // folding.
  for (const auto& w : wards)
    if (!merged.count(w.name)) return path + ": no entry for " + w.name;
  std::set<std::string> known;
  for (const auto& w : wards) known.insert(w.name);
  for (const auto& u : out)
    if (!known.count(u.ward)) return path + ": " + u.ward + " is not one of the wards";
  return {};  // in the file's order: new wards by code, each one's old units as listed
}

// The CSV list of the wards ("ma_xa,ten,loai,so_don_vi_cu,don_vi_cu", the old units as
// "Name (code,full); …") must name the same old units as the merges file.
std::string check_ward_list(const std::string& path, const std::vector<OldUnit>& units) {
  auto content = bytes::read_file(path);
  if (!content) return path + ": cannot read";
  // Both sides become sets of ward, name, code and whole flag, so the order of lines and repeated
  // entries make no difference, while a change in any of the four values does.
  std::set<std::tuple<std::string, std::string, std::string, bool>> listed, merged;
  for (const auto& u : units) merged.insert({u.ward, u.name, u.code, u.whole});
  size_t pos = content->find('\n');  // after the header
  // pos stands on the line break before the line to be read. At the last line without a break, end
  // is npos, which becomes pos and ends the loop.
  while (pos != std::string::npos && pos + 1 < content->size()) {
    size_t end = content->find('\n', pos + 1);
    std::string line = content->substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    pos = end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Fields: code, name, kind, count, then the quoted list.
    std::vector<std::string> f;
    size_t i = 0;
    // Letting i equal the line length yields a last empty field after a trailing comma. For
    // 7,X,ward,2,"A (1,full); B (2,partial)" the loop finds four plain fields, then takes the text
    // between the quotes as the fifth, so its commas do not split it. After a closing quote, i
    // moves by two to pass the quote and the comma.
    while (i <= line.size() && f.size() < 5) {
      if (i < line.size() && line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string::npos) return path + ": unterminated quote in " + line;
        f.push_back(line.substr(i + 1, close - i - 1));
        i = close + 2;
      } else {
        size_t comma = line.find(',', i);
        f.push_back(line.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
        i = comma == std::string::npos ? line.size() + 1 : comma + 1;
      }
    }
    if (f.size() < 5) return path + ": short line " + line;
    std::string ward = text::squeeze(f[1]);
    size_t start = 0;
    while (start < f[4].size()) {
      size_t semi = f[4].find("; ", start);
      std::string item = f[4].substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      start = semi == std::string::npos ? f[4].size() : semi + 2;
      // Searching from the end lets a name contain brackets of its own. In "A (1,full)" the
      // bracket is found at 1 and the comma at 4, giving the name "A", the code "1" of length 4 -
      // 1 - 2, and "full" of length 10 - 4 - 2. An empty item fails on the first test, before
      // back() is called.
      size_t open = item.rfind(" (");
      size_t comma = item.rfind(',');
      if (open == std::string::npos || comma == std::string::npos || comma < open || item.back() != ')')
        return path + ": cannot read the old unit \"" + item + "\"";
      listed.insert({ward, text::squeeze(item.substr(0, open)), item.substr(open + 2, comma - open - 2),
                     item.substr(comma + 1, item.size() - comma - 2) == "full"});
    }
  }
  if (listed != merged) return path + ": the old units differ from the merges file";
  return {};
}

// The house numbers of the tile decode carry no street: they enter only when the street
// rule of number_streets.hpp is trusted, each where no address with a street stands.
std::string tile_numbers(const std::string& path, const std::vector<NamedLine>& roads, const WardIndex& index,
                         const std::vector<Ward>& wards, std::vector<Row>& addresses, BuildReport& report) {
  std::vector<LooseNumber> numbers;
  if (std::string e = read_tile_housenumbers(path, numbers); !e.empty()) return e;
  // The addresses collected so far act as known doors, so this has to run after all elements were
  // considered. Both optionals are dereferenced unchecked: whatever adds an address row must set
  // its street and house number.
  std::vector<KnownDoor> doors;
  for (const auto& r : addresses) doors.push_back({*r.housenumber, *r.street, r.at});
  std::vector<LooseNumber> rounded_numbers;
  for (const auto& n : numbers) rounded_numbers.push_back({n.number, rounded(n.at)});
  NumberStreets placed = place_numbers(rounded_numbers, roads, doors);
  // The counts are reported even when the rule is not trusted. In that case the function returns
  // without adding rows, which is no error.
  report.tile_numbers = numbers.size();
  report.tile_numbers_checked = placed.checked;
  report.tile_numbers_agreed = placed.agreed;
  report.tile_numbers_unplaced = placed.unplaced;
  if (!placed.trusted()) return {};
  for (const auto& c : placed.fresh) {
    // Unlike OpenStreetMap elements, a tile number just outside the wards is not kept, however
    // near the edge it lies.
    int w = index.find(c.at);
    if (w < 0) continue;
    Row r;
    r.kind = "address";
    r.name = c.number + " " + c.street;
    r.name_norm = fold(r.name);
    r.street = c.street;
    r.street_norm = fold(c.street);
    r.housenumber = house_key(c.number);
    r.category = "Số nhà";
    r.at = c.at;
    r.source = kTileSource;
    r.loose = "tiles-housenumbers";
    set_ward(r, w, wards);
    addresses.push_back(std::move(r));
    ++report.tile_numbers_added;
  }
  return {};
}

}  // namespace

// Tells whether an element is part of a railway station and how well it represents it. A lower
// rank is better: 0 for a station labelled "Nhà ga", 1 for other station kinds, 2 for a stop
// position, 3 for a platform. merge_stations() keeps the part with the lowest rank. Name, position
// and ward are left for the caller to fill in.
std::optional<StationPart> station_part(const osm::Tags& tags) {
  auto yes = [&](std::string_view key) { return osm::tag(tags, key) == "yes"; };
  std::string_view railway = osm::tag(tags, "railway"), pt = osm::tag(tags, "public_transport");
  // Bus stops go first, since they share the public_transport tags with rail platforms. A stop
  // tagged both bus=yes and subway=yes passes on.
  if (osm::tag(tags, "highway") == "bus_stop" || (yes("bus") && !yes("train") && !yes("subway") && !yes("light_rail")))
    return std::nullopt;
  bool urban = yes("subway") || yes("light_rail") || yes("monorail") || osm::tag(tags, "station") == "subway" ||
               osm::tag(tags, "station") == "light_rail";
  StationPart part;
  part.category = urban ? "Nhà ga đường sắt đô thị" : "Nhà ga";
  if (auto c = categories::classify(tags); c && c->kind == "station") {
    part.category = std::string(c->label);
    part.rank = part.category == "Nhà ga" ? 0 : 1;
    return part;
  }
  // From here on the element is no station by classification, so it needs a sign of rail traffic
  // and must also be a stop or a platform.
  bool rail = urban || yes("train") || railway == "stop" || railway == "platform";
  if (!rail) return std::nullopt;
  if (railway == "stop" || pt == "stop_position") part.rank = 2;
  else if (railway == "platform" || pt == "platform") part.rank = 3;
  else return std::nullopt;
  return part;
}

// Reduces the parts to one per station. Parts with the same folded name, ignoring a leading "ga ",
// become neighbours by sorting, best rank first; each is dropped if a kept one of that name stands
// within 800 m. "Hà Nội" (a metro stop, rank 2) thus disappears into "Ga Hà Nội" (rank 0), while a
// same-named station kilometres away remains.
std::vector<StationPart> merge_stations(std::vector<StationPart> parts) {
  auto base = [](const std::string& name) {
    std::string f = fold(name);
    return f.rfind("ga ", 0) == 0 ? f.substr(3) : f;
  };
  std::sort(parts.begin(), parts.end(), [&](const StationPart& a, const StationPart& b) {
    return std::make_tuple(base(a.name), a.rank, a.ref) < std::make_tuple(base(b.name), b.rank, b.ref);
  });
  std::vector<StationPart> stations;
  std::vector<std::string> keys;
  for (auto& p : parts) {
    std::string key = base(p.name);
    // A part whose name folds to nothing cannot be matched with others and is left out.
    if (key.empty()) continue;
    bool merged = false;
    // keys runs parallel to stations. Because the parts are sorted by key, kept stations of this
    // name are all at the end, so the backward walk may stop at the first different key.
    for (size_t i = stations.size(); i-- > 0 && keys[i] == key;)
      if (geo::length_m({stations[i].at, p.at}) <= 800) merged = true;
    if (merged) continue;
    if (fold(p.name).rfind("ga ", 0) != 0) p.name = "Ga " + p.name;
    keys.push_back(key);
    stations.push_back(std::move(p));
  }
  return stations;
}

// Expects a folded name. The space closing each word keeps streets such as "ngoc ha" from counting
// as an alley of type "ngo".
bool is_alley(const std::string& folded) {
  for (const char* word : {"ngo ", "ngach ", "hem ", "kiet "})
    if (folded.rfind(word, 0) == 0) return true;
  return false;
}

// Runs the whole build and returns an error text, or an empty one on success. The steps depend on
// each other: wards and old names before addresses, streets before the addresses that borrow their
// type words, and rows with ids before the inputs without them. The totals at the end of the
// report are filled only after a successful build.
std::string build(const BuildOptions& o, BuildReport& report) {
  std::vector<Ward> wards;
  if (std::string e = load_wards(o.wards, wards); !e.empty()) return e;
  WardIndex index(wards);
  if (!o.wards_layer.empty()) {
    std::vector<Ward> layer;
    if (std::string e = load_wards(o.wards_layer, layer); !e.empty()) return e;
    if (std::string e = index.use_layer(std::move(layer)); !e.empty()) return o.wards_layer + ": " + e;
  }
  // These names let clean_address() tell the administrative tail of a whole address from a street,
  // so they must be complete before the first element is considered.
  AdminNames admin;
  for (const auto& w : wards) admin.add(w.name);
  std::vector<OldUnit> old_units;
  if (!o.ward_merges.empty())
    if (std::string e = load_ward_merges(o.ward_merges, wards, old_units, admin); !e.empty()) return e;
  if (!o.ward_list.empty())
    if (std::string e = check_ward_list(o.ward_list, old_units); !e.empty()) return e;
  report.old_ward_names = old_units.size();
  std::vector<OldDistrictUnit> old_districts;
  if (!o.old_tree.empty()) {
    // The tree is matched against the codes and names of the merged units, which come only from
    // the merges file.
    if (o.ward_merges.empty()) return "the tree of old districts needs the merges file (--ward-merges)";
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& u : old_units) merged.emplace_back(u.code, u.name);
    if (std::string e = load_old_tree(o.old_tree, merged, old_districts); !e.empty()) return e;
  }
  report.old_district_rows = old_districts.size();
  osm::Store store;
  for (const auto& p : o.osm)
    if (std::string e = store.load(osm::parse_input(p)); !e.empty()) return e;

  // 1. Wards.
  std::vector<Row> ward_rows;
  for (size_t i = 0; i < wards.size(); ++i) {
    const Ward& w = wards[i];
    Row r;
    r.kind = "ward";
    r.name = w.name;
    r.name_norm = fold(w.name);
    r.category = "Đơn vị hành chính";
    r.at = index.inner_point(i);
    r.ward = w.name;
    r.ward_norm = r.name_norm;
    // The row's own point is added to the box, so the stored box contains the stored position even
    // after rounding.
    geo::BBox b = w.box;
    b.add(r.at);
    r.bbox = bbox_text(b);
    if (!w.ref.empty()) r.ref = w.ref;
    else r.source = kWardSource;
    ward_rows.push_back(std::move(r));
  }

  // 2. Streets and alleys: named road ways, merged per name and ward.
  std::map<int64_t, int> node_ward;
  // Ways share nodes at junctions, so the ward of each node is looked up once and remembered,
  // including the answer -1 for a node outside all wards.
  auto ward_of_node = [&](int64_t id, geo::Point p) {
    auto it = node_ward.find(id);
    if (it != node_ward.end()) return it->second;
    int w = index.find(p);
    node_ward.emplace(id, w);
    return w;
  };
  // The key is the name as written plus the ward index, with -1 for points in no ward. A street
  // crossing two wards therefore gives two groups and two rows, each built only from the vertices
  // inside its ward.
  std::map<std::pair<std::string, int>, std::vector<geo::Point>> groups;
  std::map<std::pair<std::string, int>, std::set<std::string>> group_names;  // other names per group
  for (const auto& [id, way] : store.ways()) {
    if (!road_like(osm::tag(way.tags, "highway"))) continue;
    std::string name = text::squeeze(osm::tag(way.tags, "name"));
    if (name.empty()) continue;
    std::set<int> in_wards;
    if (way.refs.empty())  // a way given by its vertices only
      for (geo::Point p : way.geometry) {
        int w = index.find(p);
        groups[{name, w}].push_back(p);
        in_wards.insert(w);
      }
    for (int64_t ref : way.refs) {
      auto n = store.nodes().find(ref);
      // An extract may refer to nodes it does not contain; those vertices are passed over.
      if (n == store.nodes().end()) continue;
      int w = ward_of_node(ref, n->second.at);
      groups[{name, w}].push_back(n->second.at);
      in_wards.insert(w);
    }
    auto others = other_names_of(way.tags, name);
    // The other names go to each ward the way touches, so every row of the street can be found by
    // them.
    if (!others.empty())
      for (int w : in_wards) group_names[{name, w}].insert(others.begin(), others.end());
  }
  std::vector<Row> street_rows;
  // Adds one street or alley row, or returns null when the group is outside the wards and none of
  // its points is near the city's edge. pts must not be empty. The returned pointer leads into
  // street_rows and is valid only until the next row is added, so callers must finish with it at
  // once.
  auto add_street = [&](const std::string& name, int w, const std::vector<geo::Point>& pts) -> Row* {
    if (w < 0 && !index.near(pts.front(), kEdgeMetres)) {
      bool close = false;
      for (auto p : pts) close = close || index.near(p, kEdgeMetres);
      if (!close) return nullptr;
    }
    Row r;
    r.name = name;
    r.name_norm = fold(name);
    r.kind = is_alley(r.name_norm) ? "alley" : "street";
    r.category = r.kind == "alley" ? "Ngõ, ngách" : "Đường phố";
    r.street = name;
    r.street_norm = r.name_norm;
    set_ward(r, w, wards);
    // The vertex nearest the mean of the group: on the street, in the ward.
    geo::Point mean{0, 0};
    // The mean itself may lie off a bent street, so the nearest vertex is taken instead:
    // longitudes 0, 1 and 5 on one latitude have their mean at 2, and the vertex at 1 is chosen.
    for (auto p : pts) mean.lon += p.lon, mean.lat += p.lat;
    mean.lon /= static_cast<double>(pts.size());
    mean.lat /= static_cast<double>(pts.size());
    geo::Point best = pts.front();
    double best_d = 1e18;
    for (auto p : pts) {
      double d = (p.lon - mean.lon) * (p.lon - mean.lon) + (p.lat - mean.lat) * (p.lat - mean.lat);
      if (d < best_d) best_d = d, best = p;
    }
    r.at = rounded(best);
    geo::BBox b;
    for (auto p : pts) b.add(rounded(p));
    // A group 90 m wide and 50 m high has a diagonal of about 103 m and gets a box; a single point
    // never does.
    if (geo::length_m({{b.west, b.south}, {b.east, b.north}}) >= kBBoxMinMetres) r.bbox = bbox_text(b);
    street_rows.push_back(std::move(r));
    return &street_rows.back();
  };
  // Named lines of every road input: the streets the tile house numbers are measured against.
  std::vector<NamedLine> named_roads;
  for (const auto& [key, pts] : groups)
    if (Row* r = add_street(key.first, key.second, pts)) {
      auto it = group_names.find(key);
      if (it != group_names.end()) r->other_names = it->second;
    }
  for (const auto& [id, way] : store.ways())
    if (road_like(osm::tag(way.tags, "highway")) && !osm::tag(way.tags, "name").empty())
      named_roads.push_back({text::squeeze(osm::tag(way.tags, "name")), store.way_line(way)});
  // Streets of the tile roads: a name enters a ward only where no OpenStreetMap road of
  // that name (with or without its type word: Phố Láng, Đường Láng) lies in the ward.
  if (!o.tiles_roads.empty()) {
    std::vector<NamedLine> tile_roads;
    if (std::string e = read_tile_roads(o.tiles_roads, tile_roads); !e.empty()) return e;
    std::set<std::pair<std::string, int>> osm_names;
    // Each name is entered in full and without its type word. "Phố Láng" gives "pho lang" and
    // "lang"; a tile road "Đường Láng" does not match in full, but its bare form "lang" does, so
    // it counts as covered in that ward.
    for (const auto& [key, pts] : groups) {
      std::string f = fold(key.first);
      osm_names.insert({f, key.second});
      osm_names.insert({stripStreetPrefix(f), key.second});
    }
    std::map<std::pair<std::string, int>, std::vector<geo::Point>> tile_groups;
    std::map<std::pair<std::string, int>, size_t> covered;
    for (const auto& l : tile_roads)
      for (geo::Point p : l.line) tile_groups[{l.name, index.find(p)}].push_back(p);
    for (const auto& [key, pts] : tile_groups) {
      // The decode reaches 500 m beyond the city: what lies in no ward is another province's.
      if (key.second < 0) continue;
      std::string f = fold(key.first);
      if (osm_names.count({f, key.second}) || osm_names.count({stripStreetPrefix(f), key.second})) {
        ++report.covered_per_loose_input["tiles-roads"];
        continue;
      }
      if (Row* r = add_street(key.first, key.second, pts)) {
        r->source = kTileSource;
        r->loose = "tiles-roads";
      }
    }
    // The lines may be moved away only now that the groups are built from them. Roads whose names
    // were covered are included as well, because house numbers are measured against lines, not
    // against street rows.
    for (auto& l : tile_roads) named_roads.push_back(std::move(l));
  }

  // Street rows by ward and name without its type word, for addresses whose source
  // writes the street without one ("Hàng Điếu" -> "Phố Hàng Điếu").
  std::map<std::pair<std::string, std::string>, std::set<std::string>> typed_streets;
  for (const auto& r : street_rows) {
    if (r.kind != "street") continue;
    std::string bare = stripStreetPrefix(r.name_norm);
    if (bare != r.name_norm) typed_streets[{r.ward_norm.value_or(""), bare}].insert(r.name);
  }
  // Completes a street only if exactly one typed name in the same ward fits. Where both "Phố Láng"
  // and "Đường Láng" exist, "Láng" stays as written, and so does a name that already has a type
  // word or is an alley.
  auto with_type_word = [&](const std::string& street, const std::optional<std::string>& ward_norm) {
    std::string f = fold(street);
    if (stripStreetPrefix(f) != f || is_alley(f)) return street;
    auto it = typed_streets.find({ward_norm.value_or(""), f});
    return it != typed_streets.end() && it->second.size() == 1 ? *it->second.begin() : street;
  };

  // 3. Addresses and 4. points of interest and places, from every element; railway
  // stations, stops and platforms are gathered and merged per station below.
  std::vector<Row> address_rows, other_rows;
  std::vector<StationPart> station_parts;
  int input = -1;  // of the element being considered
  // Turns one element into rows. It may yield an address and also a place or a station part, as
  // the two are decided separately. The variable input is captured by reference and must be set
  // before each call. An element without a position is ignored.
  auto consider = [&](const std::string& ref, const osm::Tags& tags, std::optional<geo::Point> at) {
    if (!at) return;
    // The ward is looked up for the rounded point, the same one that is stored, so the two cannot
    // disagree at a boundary.
    geo::Point p = rounded(*at);
    int w = index.find(p);
    if (w < 0 && !index.near(p, kEdgeMetres)) return;
    std::string name = text::squeeze(osm::tag(tags, "name"));
    std::string number = text::squeeze(osm::tag(tags, "addr:housenumber"));
    std::string street = text::squeeze(osm::tag(tags, "addr:street"));
    if (!number.empty() && !street.empty()) {
      if (auto clean = clean_address(number, street, admin)) {
        Row r;
        set_ward(r, w, wards);
        std::string st = with_type_word(clean->street, r.ward_norm);
        r.kind = "address";
        // The element's name is shown in brackets but kept out of name_norm, so the normalised
        // form holds only number and street.
        r.name = clean->number + " " + st + (name.empty() ? "" : " (" + name + ")");
        r.name_norm = fold(clean->number + " " + st);
        r.street = st;
        r.street_norm = fold(st);
        r.housenumber = house_key(clean->number);
        r.category = "Số nhà";
        r.at = p;
        r.ref = ref;
        r.input = input;
        address_rows.push_back(std::move(r));
      } else {
        ++report.dropped_addresses;
      }
    }
    if (name.empty()) return;
    // Station parts leave here before the general classification; otherwise each stop and platform
    // of a station could become a row of its own.
    if (auto part = station_part(tags)) {
      part->name = name;
      part->ref = ref;
      part->at = p;
      part->ward = w;
      part->input = input;
      station_parts.push_back(std::move(*part));
      return;
    }
    auto c = categories::classify(tags);
    if (!c) return;
    if (c->label == "Tòa nhà" && !building_name(fold(name))) return;  // "K1", "Nhà A"
    Row r;
    r.kind = std::string(c->kind);
    r.name = name;
    r.name_norm = fold(name);
    r.category = std::string(c->label == "Tòa nhà" ? building_label(r.name_norm) : c->label);
    r.at = p;
    r.ref = ref;
    r.input = input;
    r.other_names = other_names_of(tags, name);
    set_ward(r, w, wards);
    other_rows.push_back(std::move(r));
  };
  for (const auto& [id, n] : store.nodes()) {
    // Nodes without tags only give ways their shape.
    if (n.tags.empty()) continue;
    input = n.age.input;
    consider("node/" + std::to_string(id), n.tags, n.at);
  }
  for (const auto& [id, way] : store.ways()) {
    // Named roads are streets and alleys, not places.
    if (road_like(osm::tag(way.tags, "highway")) && osm::tag(way.tags, "addr:housenumber").empty() &&
        osm::tag(way.tags, "area") != "yes")
      continue;
    input = way.age.input;
    consider("way/" + std::to_string(id), way.tags, store.way_point(way));
  }
  for (const auto& [id, rel] : store.relations()) {
    // The given centre is preferred. Otherwise a point inside the assembled area is used, and if
    // there is no area either, consider() drops the relation.
    std::optional<geo::Point> at = rel.center;
    if (!at) {
      auto area = store.relation_area(rel);
      if (!area.empty()) at = geo::interior_point(area);
    }
    input = rel.age.input;
    consider("relation/" + std::to_string(id), rel.tags, at);
  }
  // Inputs without ids. Stations first: their parts merge with the OpenStreetMap ones.
  std::vector<LooseFeature> tile_pois, tile_places, tile_water, geonames;
  // Marks where the parts with ids end. Those were rounded and given a ward in consider(); only
  // the parts added after this index still need it.
  size_t id_parts = station_parts.size();
  if (!o.tiles_pois.empty())
    if (std::string e = read_tile_pois(o.tiles_pois, tile_pois, station_parts); !e.empty()) return e;
  if (!o.tiles_rail.empty())
    if (std::string e = read_tile_stations(o.tiles_rail, station_parts); !e.empty()) return e;
  for (size_t i = id_parts; i < station_parts.size(); ++i) {
    auto& part = station_parts[i];
    part.at = rounded(part.at);
    part.ward = index.find(part.at);
    if (part.category.empty()) part.category = "Nhà ga";
  }
  for (auto& st : merge_stations(station_parts)) {
    // Parts with ids have passed this test already, so here it removes tile stations far outside
    // the city.
    if (st.ward < 0 && !index.near(st.at, kEdgeMetres)) continue;
    Row r;
    r.kind = "station";
    r.name = st.name;
    r.name_norm = fold(st.name);
    r.category = st.category;
    r.at = st.at;
    if (!st.ref.empty()) r.ref = st.ref;
    else r.source = kTileSource, r.loose = "tiles-rail";
    r.input = st.input;
    set_ward(r, st.ward, wards);
    other_rows.push_back(std::move(r));
  }

  // Lakes, points of interest, place labels and GeoNames, in this order of trust: each
  // named feature enters only where no row of the same folded name stands near it.
  tile_merge::NamedPoints standing;
  // Seeded with the places and stations found so far. admit() also remembers what it lets in, so
  // an accepted lake or point of interest blocks later features of the same name close by.
  for (const auto& r : other_rows) standing.add(r.name_norm, r.at);
  if (!o.tiles_water.empty())
    if (std::string e = read_tile_water(o.tiles_water, tile_water); !e.empty()) return e;
  if (!o.tiles_places.empty())
    if (std::string e = read_tile_places(o.tiles_places, tile_places); !e.empty()) return e;
  if (!o.geonames.empty())
    if (std::string e = read_geonames(o.geonames, geonames); !e.empty()) return e;
  // Adds the features of one input that are not yet present, counting the others under the input's
  // role. It modifies other_rows and standing, so the order of the calls below decides which of
  // two equal features is kept.
  auto admit = [&](std::vector<LooseFeature>& features, const std::string& role) {
    for (auto& f : features) {
      geo::Point p = rounded(f.at);
      int w = index.find(p);
      if (w < 0) continue;  // these inputs reach beyond the city's edge
      std::string norm = fold(f.name);
      // A lake the OpenStreetMap inputs name already takes the extent of its water.
      if (f.box) {
        bool merged = false;
        // Only rows without a box qualify, so an extent once given is not overwritten. The box is
        // widened to include the row's own point, which may lie outside the water as the tiles
        // draw it.
        for (auto& r : other_rows)
          if (r.category == "Hồ, ao" && r.name_norm == norm && !r.bbox && tile_merge::distance_m(r.at, p) <= f.merge_metres) {
            geo::BBox b = *f.box;
            b.add(r.at);
            r.bbox = bbox_text(b);
            merged = true;
          }
        if (merged) {
          ++report.covered_per_loose_input[role];
          continue;
        }
      }
      if (!standing.admit(norm, p, f.merge_metres)) {
        ++report.covered_per_loose_input[role];
        continue;
      }
      Row r;
      r.kind = f.kind;
      r.name = f.name;
      r.name_norm = norm;
      r.category = f.category;
      r.at = p;
      if (f.box) {
        geo::BBox b = *f.box;
        b.add(p);
        r.bbox = bbox_text(b);
      }
      r.source = f.source;
      r.loose = role;
      // A name that folds to the main one would add nothing to the search.
      for (const auto& other : f.other_names)
        if (fold(other) != norm) r.other_names.insert(other);
      set_ward(r, w, wards);
      other_rows.push_back(std::move(r));
    }
  };
  admit(tile_water, "tiles-water");
  admit(tile_pois, "tiles-pois");
  admit(tile_places, "tiles-places");
  admit(geonames, "geonames");

  // The tile house numbers carry no street; see tile_numbers() for when they enter.
  if (!o.tiles_housenumbers.empty())
    if (std::string e = tile_numbers(o.tiles_housenumbers, named_roads, index, wards, address_rows, report); !e.empty())
      return e;

  auto ward_key = [](const Row& r) { return r.ward_norm.value_or(""); };
  // Sorting here and below makes the ids, which follow row order, independent of the order in
  // which rows were gathered. The keys after the first settle ties.
  std::sort(street_rows.begin(), street_rows.end(), [&](const Row& a, const Row& b) {
    return std::make_tuple(a.name_norm, ward_key(a), a.name) < std::make_tuple(b.name_norm, ward_key(b), b.name);
  });
  // House numbers are compared as text, so "10" comes before "2" on the same street.
  std::sort(address_rows.begin(), address_rows.end(), [&](const Row& a, const Row& b) {
    return std::make_tuple(*a.street_norm, *a.housenumber, a.ref.value_or(""), a.at.lon, a.at.lat, a.name) <
           std::make_tuple(*b.street_norm, *b.housenumber, b.ref.value_or(""), b.at.lon, b.at.lat, b.name);
  });
  std::sort(other_rows.begin(), other_rows.end(), [&](const Row& a, const Row& b) {
    return std::make_tuple(a.name_norm, a.kind, a.ref.value_or(""), a.at.lon, a.at.lat, a.name) <
           std::make_tuple(b.name_norm, b.kind, b.ref.value_or(""), b.at.lon, b.at.lat, b.name);
  });

  std::vector<Row> rows;
  rows.reserve(ward_rows.size() + street_rows.size() + address_rows.size() + other_rows.size());
  // Wards take the lowest ids, followed by streets, addresses and the rest. The four source
  // vectors hold only moved-from rows afterwards.
  for (auto* part : {&ward_rows, &street_rows, &address_rows, &other_rows})
    for (auto& r : *part) rows.push_back(std::move(r));

  // The later value is found by comparing text, which matches time order only when both timestamps
  // are written in the same year-first format.
  std::string osm_timestamp = std::max(store.newest_timestamp(), o.osm_timestamp);
  std::vector<std::pair<std::string, std::string>> meta = {
      {"built_at", o.built_at},
      {"source", "OpenStreetMap contributors via Overpass API and OSM API extracts (ward boundaries included); "
                 "OpenStreetMap of 2021 from a vector-tile set of the OpenMapTiles schema (© OpenMapTiles); GeoNames; "
                 "old wards, communes and districts: lists of the 2025 reorganisation (dvhcvn, MIT)"},
      {"license", "ODbL 1.0; GeoNames names: CC BY 4.0"},
      {"osm_timestamp", osm_timestamp},
      {"schema", std::string(schema::kSchemaVersion)},
  };

  std::string work = o.work_dir.empty() ? std::filesystem::path(o.out).parent_path().string() : o.work_dir;
  if (work.empty()) work = ".";
  std::filesystem::create_directories(work);
  // stem() removes only the last extension: "out/places.db.gz" leads to "out/places.db.sqlite"
  // when no work directory is set. This uncompressed file remains after the build.
  std::string plain_path = work + "/" + std::filesystem::path(o.out).stem().string() + ".sqlite";
  if (std::string e = write_database(plain_path, rows, old_units, old_districts, meta); !e.empty()) return e;
  auto plain = bytes::read_file(plain_path);
  if (!plain) return "cannot read back " + plain_path;
  // The verifier of the search core checks every invariant the search relies on.
  VerifyReport verified = verifyGazetteer(*plain);
  // Returning here leaves an existing output file untouched, because the packed database is
  // written only after verification. The message lists at most ten errors.
  if (!verified.ok()) {
    std::string e = "the built database breaks its invariants:";
    for (size_t i = 0; i < verified.errors.size() && i < 10; ++i) e += "\n  " + verified.errors[i];
    return e;
  }
  report.warnings = verified.warnings;
  std::string packed = gzip(*plain).value();
  // Without an output path nothing packed is written, yet the compression still runs because its
  // size is reported.
  if (!o.out.empty()) {
    std::filesystem::path dir = std::filesystem::path(o.out).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir);
    if (!bytes::write_file(o.out, packed)) return "cannot write " + o.out;
  }

  report.rows = rows.size();
  for (const auto& r : rows) {
    ++report.rows_per_kind[r.kind];
    // Ward and street rows and those from inputs without ids keep -1 and are not counted per
    // input. Inputs are grouped by file name alone, so files of the same name in different
    // directories share one count.
    if (r.input >= 0 && static_cast<size_t>(r.input) < store.inputs().size())
      ++report.rows_per_input[std::filesystem::path(store.inputs()[static_cast<size_t>(r.input)]).filename().string()][r.kind];
    if (!r.ward) ++report.null_ward;
    if (!r.loose.empty()) ++report.rows_per_loose_input[r.loose][r.kind];
  }
  report.plain_bytes = plain->size();
  report.gzip_bytes = packed.size();
  return {};
}

}  // namespace ordavia::gazetteer
