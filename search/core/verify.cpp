/*
 * Runs a fixed series of checks over a database image in memory and collects the findings as text.
 * The raw header is judged first; only an image without header errors is opened, and its meta must
 * be readable before the table checks start. Those checks share one Checker, which files findings
 * as errors or warnings and counts them per rule, so its finish step has to come after the last
 * check. The row checks recompute derived columns from their source columns and compare, rather
 * than trusting what is stored. The full-text check works on a writable copy, because its command
 * is an INSERT.
 */
#include "search/core/verify.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <set>

#include "search/core/fold.hpp"
#include "search/core/gazetteer.hpp"
#include "basics/json.hpp"
#include "search/core/old_units.hpp"
#include "search/core/schema.hpp"

namespace ordavia {
namespace {

// Further findings of a rule are only counted, so a column that is wrong in a whole table gives a
// few examples and a total instead of one message per row.
constexpr int kExamplesPerRule = 5;

// Holds the report by reference, so the report must outlive it. The rule string is the key for
// both the count and the severity: a rule name has to be used for errors or for warnings, not
// both, or the counts merge and the latest call decides which list gets the total.
class Checker {
 public:
  explicit Checker(VerifyReport& report) : report_(report) {}

  void error(const std::string& rule, const std::string& detail) { add(report_.errors, rule, detail); }
  void warning(const std::string& rule, const std::string& detail) { add(report_.warnings, rule, detail); }

  // Twelve findings of a rule leave five examples plus "12 cases in all"; exactly five leave no
  // total. Call it once, after all checks, since a second call would append the totals again.
  void finish() {
    for (const auto& [rule, n] : counts_) {
      if (n > kExamplesPerRule) {
        auto& list = isError_[rule] ? report_.errors : report_.warnings;
        list.push_back(rule + ": " + std::to_string(n) + " cases in all");
      }
    }
  }

 private:
  void add(std::vector<std::string>& list, const std::string& rule, const std::string& detail) {
    // The address of the list tells the severity, so callers must pass one of the report's own two
    // lists.
    isError_[rule] = &list == &report_.errors;
    // The count goes up even when the example is dropped; finish relies on that.
    if (++counts_[rule] <= kExamplesPerRule) list.push_back(rule + ": " + detail);
  }
  VerifyReport& report_;
  std::map<std::string, long> counts_;
  std::map<std::string, bool> isError_;
};

// The most significant byte comes first: 0x10 0x00 gives 4096. The cast keeps bytes from 0x80 up
// from being sign-extended where char is signed. The caller must make sure that the range lies
// within b and that size is at most 4.
uint32_t bigEndian(std::string_view b, size_t offset, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(b[offset + i]);
  return v;
}

void checkHeader(std::string_view bytes, Checker& c) {
  // The length test comes first and also covers the fixed offsets read below. The explicit 16
  // makes the zero byte that ends the signature part of the comparison.
  if (bytes.size() < 100 || bytes.substr(0, 16) != std::string_view("SQLite format 3\0", 16)) {
    c.error("header", "not an SQLite 3 database");
    return;
  }
  uint32_t pageSize = bigEndian(bytes, 16, 2);
  // Two bytes cannot hold 65536, so the file format stores 1 for that size; translating it makes
  // the message name the real page size.
  if (pageSize == 1) pageSize = 65536;
  if (pageSize != 4096) c.error("header", "page size " + std::to_string(pageSize) + ", expected 4096");
  if (bigEndian(bytes, 18, 1) != 1 || bigEndian(bytes, 19, 1) != 1) c.error("header", "journal mode is not rollback (delete)");
  if (bigEndian(bytes, 52, 4) != 0) c.error("header", "auto-vacuum is on");
  if (bigEndian(bytes, 56, 4) != 1) c.error("header", "text encoding is not UTF-8");
  if (bigEndian(bytes, 60, 4) != 0) c.error("header", "user version is not 0");
}

// Makes declarations comparable whatever their line breaks and indentation: runs of blanks become
// one space and those at the ends vanish. Letter case, and whether there is a space next to a
// bracket or comma, still count as differences.
std::string collapse(std::string_view sql) {
  std::string out;
  bool space = false;
  for (char ch : sql) {
    if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') {
      space = true;
      continue;
    }
    // The space is written only once another character follows, which drops trailing blanks; the
    // test for empty output drops leading ones.
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(ch);
  }
  return out;
}

void checkSchema(const Gazetteer& db, Checker& c) {
  std::map<std::string, std::string> objects;
  if (auto s = db.prepare("SELECT name, sql FROM sqlite_master")) {
    while (s->step()) objects[s->text(0)] = s->text(1);
  }
  // The names that extend places_fts are tables FTS5 itself creates for its index, so their
  // absence means the index is incomplete.
  for (const char* name : {"meta", "places", "places_house", "places_fts", "places_fts_data", "places_fts_idx",
                           "places_fts_docsize", "places_fts_config"}) {
    if (!objects.count(name)) c.error("schema", std::string("missing ") + name);
  }
  // The expected text is not collapsed here, so the constant must already have single spaces and
  // no line breaks. A missing table was reported above and is not reported again as wrongly
  // declared.
  if (objects.count("meta") && collapse(objects["meta"]) != schema::kCreateMeta) {
    c.error("schema", "meta is declared as: " + objects["meta"]);
  }
  if (objects.count("places_house") && collapse(objects["places_house"]) != schema::kCreatePlacesHouse) {
    c.error("schema", "places_house is declared as: " + objects["places_house"]);
  }
  if (objects.count("places_fts") && collapse(objects["places_fts"]) != schema::kCreatePlacesFts) {
    c.error("schema", "places_fts is declared as: " + objects["places_fts"]);
  }
  // Columns are compared by position, so one inserted in the middle makes the later ones mismatch
  // too. The name notnull is quoted because it is an SQL keyword.
  if (auto s = db.prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info('places') ORDER BY cid")) {
    size_t i = 0;
    while (s->step()) {
      if (i >= schema::kPlaceColumns.size()) {
        c.error("schema", "extra column " + s->text(0));
      } else if (s->text(0) != schema::kPlaceColumns[i].first || s->text(1) != schema::kPlaceColumns[i].second) {
        c.error("schema", "column " + std::to_string(i + 1) + " is " + s->text(0) + " " + s->text(1) + ", expected " +
                              std::string(schema::kPlaceColumns[i].first) + " " + std::string(schema::kPlaceColumns[i].second));
      } else {
        bool notNull = s->integer(2) != 0;
        std::string_view name = schema::kPlaceColumns[i].first;
        // The column id is not in this list, so it is expected to be declared without NOT NULL.
        bool wantNotNull = name == "kind" || name == "name" || name == "name_norm" || name == "lon" || name == "lat" || name == "source";
        if (notNull != wantNotNull) c.error("schema", std::string(name) + (wantNotNull ? " must be NOT NULL" : " must allow NULL"));
        // pk is 0 outside the primary key, so this catches both an id that is no key and another
        // column that is one.
        if ((s->integer(3) != 0) != (name == "id")) c.error("schema", "id must be the only primary key column");
      }
      ++i;
    }
    // No columns at all means there is no places table, which the search for names above reports.
    if (i > 0 && i < schema::kPlaceColumns.size()) c.error("schema", "places has " + std::to_string(i) + " columns, expected 15");
  }
}

// Checks the shape only, not the calendar: month 13 passes. The text must have 24 characters with
// milliseconds and 20 without.
bool isIsoMoment(std::string_view v, bool millis) {
  // YYYY-MM-DDTHH:MM:SS[.mmm]Z
  std::string_view form = millis ? "dddd-dd-ddTdd:dd:dd.dddZ" : "dddd-dd-ddTdd:dd:ddZ";
  if (v.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    // A d in the form demands a digit; any other character demands itself.
    if (form[i] == 'd' ? !(v[i] >= '0' && v[i] <= '9') : v[i] != form[i]) return false;
  }
  return true;
}

void checkMeta(const Gazetteer& db, Checker& c) {
  auto s = db.prepare("SELECT key, value, typeof(value) FROM meta");
  if (!s) {
    c.error("meta", s.error());
    return;
  }
  std::map<std::string, std::string> meta;
  while (s->step()) {
    // SQLite attaches types to values rather than columns, so the stored type has to be asked for.
    if (s->text(2) != "text") c.error("meta", "value of " + s->text(0) + " is not text");
    meta[s->text(0)] = s->text(1);
  }
  for (std::string_view key : schema::kMetaKeys) {
    if (!meta.count(std::string(key))) c.error("meta", "missing key " + std::string(key));
  }
  // Each value test is guarded by count, so a missing key is reported once, as missing.
  if (meta.count("built_at") && !isIsoMoment(meta["built_at"], true)) c.error("meta", "built_at is not ISO 8601 UTC with milliseconds: " + meta["built_at"]);
  if (meta.count("osm_timestamp") && !isIsoMoment(meta["osm_timestamp"], false)) c.error("meta", "osm_timestamp is not ISO 8601 UTC to the second: " + meta["osm_timestamp"]);
  if (meta.count("schema") && meta["schema"] != "1" && meta["schema"] != "2" && meta["schema"] != schema::kSchemaVersion)
    c.error("meta", "schema is " + meta["schema"] + ", expected 1, 2 or " + std::string(schema::kSchemaVersion));
}

// Gives an empty string when the key is absent or the statement cannot be prepared; checkDeclared
// then finds it in no list of versions and treats the table as one that should not be there.
std::string schemaVersion(const Gazetteer& db) {
  std::string version;
  if (auto s = db.prepare("SELECT value FROM meta WHERE key = 'schema'"); s && s->step()) version = s->text(0);
  return version;
}

// A table of a later schema and its index: absent from files of the versions before
// `versions` (the versions that have it), declared exactly in those. Returns true when
// the table is there to be checked row by row.
bool checkDeclared(const Gazetteer& db, Checker& c, std::initializer_list<std::string_view> versions,
                   const std::string& table, std::string_view create, const std::string& index,
                   std::string_view createIndex) {
  const std::string version = schemaVersion(db);
  std::map<std::string, std::string> objects;
  // The names are pasted into the SQL text, so they must contain no quotes, as the literals passed
  // by the callers do not.
  if (auto s = db.prepare("SELECT name, sql FROM sqlite_master WHERE name IN ('" + table + "', '" + index + "')"))
    while (s->step()) objects[s->text(0)] = s->text(1);
  if (std::find(versions.begin(), versions.end(), version) == versions.end()) {
    if (!objects.empty()) c.error(table, table + " in a file of schema " + version);
    return false;
  }
  if (!objects.count(table) || collapse(objects[table]) != collapse(create)) {
    c.error(table, table + " is missing or declared as: " + objects[table]);
    return false;
  }
  // A wrong index is an error but does not stop the row checks, since the table can be read
  // without it. Unlike the table's declaration, createIndex is compared as it stands and must
  // already be in collapsed form.
  if (collapse(objects[index]) != createIndex) c.error(table, index + " is missing or declared as: " + objects[index]);
  return true;
}

// Schema 2 on: the old units table, declared exactly, folded keys right, every new ward a
// ward row.
void checkOldUnits(const Gazetteer& db, Checker& c) {
  // kSchemaVersion covers just the newest version, so an older one that has this table must be
  // named as well, as "2" is.
  if (!checkDeclared(db, c, {"2", schema::kSchemaVersion}, "old_units", schema::kCreateOldUnits, "old_units_bare",
                     schema::kCreateOldUnitsIndex))
    return;
  // Counting in a subquery keeps units whose ward has no row, with a count of 0; an inner join
  // would drop exactly the rows to report.
  auto s = db.prepare(
      "SELECT o.rowid, o.name, o.name_norm, o.bare_norm, o.ward, o.whole, "
      "(SELECT count(*) FROM places p WHERE p.kind = 'ward' AND p.name = o.ward) FROM old_units o");
  if (!s) {
    c.error("old_units", s.error());
    return;
  }
  while (s->step()) {
    std::string at = "old unit " + s->text(0) + " (" + s->text(1) + ")";
    std::string norm = fold(s->text(1));
    if (s->text(2) != norm) c.error("old_units", at + " name_norm is not fold(name)");
    // Derived from the freshly folded name, not from the stored name_norm, so an error in one
    // column does not hide or cause one in the other.
    if (s->text(3) != bareOldUnitName(norm)) c.error("old_units", at + " bare_norm is not the folded name without its type word");
    if (s->integer(5) != 0 && s->integer(5) != 1) c.error("old_units", at + " whole is neither 0 nor 1");
    if (s->integer(6) == 0) c.error("old_units", at + " names the ward \"" + s->text(4) + "\", which has no ward row");
  }
}

// Schema 3: the old districts table, declared exactly, folded keys right, every old unit
// of it an old_units row.
void checkOldDistricts(const Gazetteer& db, Checker& c) {
  if (!checkDeclared(db, c, {schema::kSchemaVersion}, "old_districts", schema::kCreateOldDistricts,
                     "old_districts_bare", schema::kCreateOldDistrictsIndex))
    return;
  auto s = db.prepare(
      "SELECT d.rowid, d.name, d.name_norm, d.bare_norm, d.unit_code, "
      "(SELECT count(*) FROM old_units u WHERE u.code = d.unit_code) FROM old_districts d");
  if (!s) {
    c.error("old_districts", s.error());
    return;
  }
  while (s->step()) {
    std::string at = "old district row " + s->text(0) + " (" + s->text(1) + ")";
    std::string norm = fold(s->text(1));
    if (s->text(2) != norm) c.error("old_districts", at + " name_norm is not fold(name)");
    // The second condition demands that a type word was really removed: a bare_norm equal to the
    // whole folded name is an error here, though not for old units.
    if (s->text(3) != bareOldDistrictName(norm) || s->text(3) == norm)
      c.error("old_districts", at + " bare_norm is not the folded name without its type word");
    if (s->integer(5) == 0) c.error("old_districts", at + " names the old unit " + s->text(4) + ", which old_units lacks");
  }
}

// The other names of rows, when the file has them: declared as the schema says, each
// naming a row, folded like the row's name and with the row's ward.
void checkPlaceNames(const Gazetteer& db, Checker& c) {
  std::map<std::string, std::string> objects;
  if (auto s = db.prepare("SELECT name, sql FROM sqlite_master WHERE name IN ('place_names', 'place_names_fts')"))
    while (s->step()) objects[s->text(0)] = s->text(1);
  // Having neither table is fine, but one demands the other: the lookup below yields an empty
  // string for the absent one, which differs from its declaration.
  if (objects.empty()) return;
  if (collapse(objects["place_names"]) != collapse(schema::kCreatePlaceNames))
    c.error("place_names", "place_names is missing or declared as: " + objects["place_names"]);
  if (collapse(objects["place_names_fts"]) != schema::kCreatePlaceNamesFts)
    c.error("place_names", "place_names_fts is missing or declared as: " + objects["place_names_fts"]);
  // The left join keeps names whose place is gone, with a null p.id. IS treats two null wards as
  // equal and gives 1, where = would give null.
  auto s = db.prepare(
      "SELECT n.rowid, n.name, n.name_norm, n.ward_norm IS p.ward_norm, p.id FROM place_names n "
      "LEFT JOIN places p ON p.id = n.place_id");
  if (!s) {
    c.error("place_names", s.error());
    return;
  }
  while (s->step()) {
    std::string at = "other name " + s->text(0) + " (" + s->text(1) + ")";
    // Tested first, because without a row the comparison of wards says nothing.
    if (s->optionalText(4) == std::nullopt) c.error("place_names", at + " names no row");
    else if (s->integer(3) != 1) c.error("place_names", at + " has another ward than its row");
    if (s->text(2) != fold(s->text(1))) c.error("place_names", at + " name_norm is not fold(name)");
  }
  if (!s->error().empty()) c.error("place_names", s->error());
}

// Changes ASCII letters only, so "12a" becomes "12A"; the bytes of other UTF-8 characters lie
// outside the range and stay as they are.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return out;
}

// Expects [min lon, min lat, max lon, max lat], edges included: the point 10.5, 50.2 lies in
// [10,50,11,51]. Sets why only when it returns false.
bool validBBox(std::string_view text, double lon, double lat, std::string& why) {
  if (text.find(' ') != std::string_view::npos) {
    why = "contains spaces";
    return false;
  }
  auto doc = json::parse(text);
  if (!doc || !doc->is_array() || doc->items().size() != 4) {
    why = "not a JSON array of four numbers";
    return false;
  }
  for (const auto& v : doc->items()) {
    if (!v.is_number() || !std::isfinite(v.as_number())) {
      why = "not a JSON array of four numbers";
      return false;
    }
  }
  const auto& a = doc->items();
  // The negated form also refuses a NaN coordinate, for which each comparison is false.
  if (!(a[0].as_number() <= lon && lon <= a[2].as_number() && a[1].as_number() <= lat && lat <= a[3].as_number())) {
    why = "the representative point lies outside it";
    return false;
  }
  return true;
}

void checkRows(const Gazetteer& db, VerifyReport& report, Checker& c) {
  // Collected beforehand because rows come in id order and may name a ward whose own row comes
  // later.
  std::set<std::string> wardNames;
  if (auto s = db.prepare("SELECT name FROM places WHERE kind = 'ward'")) {
    while (s->step()) wardNames.insert(s->text(0));
  }
  // The columns are read by position below, so a new one belongs at the end; 15 and 16 are the
  // storage types of lon and lat.
  auto s = db.prepare(
      "SELECT id, kind, name, name_norm, street, street_norm, housenumber, ward, ward_norm, category, lon, lat, bbox, "
      "source, ref, typeof(lon), typeof(lat) FROM places ORDER BY id");
  if (!s) {
    c.error("places", s.error());
    return;
  }
  while (s->step()) {
    ++report.rows;
    const std::string at = "gz:" + std::to_string(s->integer(0));
    const std::string kind = s->text(1), name = s->text(2), nameNorm = s->text(3);
    const auto street = s->optionalText(4), streetNorm = s->optionalText(5), house = s->optionalText(6);
    const auto ward = s->optionalText(7), wardNorm = s->optionalText(8), category = s->optionalText(9);
    const double lon = s->real(10), lat = s->real(11);
    const auto bbox = s->optionalText(12), ref = s->optionalText(14);
    ++report.kindCounts[kind];

    bool knownKind = false;
    for (std::string_view k : schema::kKinds) knownKind = knownKind || k == kind;
    if (!knownKind) c.error("6 kind", at + " has kind \"" + kind + "\"");

    // An address is folded from number and street, not from its name: "12A" and "Main Street" give
    // fold("12A Main Street"). Absent parts count as empty here and are reported on their own
    // below.
    std::string expectedNorm = kind == "address" ? fold(house.value_or("") + " " + street.value_or("")) : fold(name);
    if (nameNorm != expectedNorm) c.error("1 name_norm", at + " has \"" + nameNorm + "\", expected \"" + expectedNorm + "\"");
    // Both must be set or both absent. The stored fold is dereferenced only after that holds, so
    // the order of the tests matters.
    if (street.has_value() != streetNorm.has_value() || (street && *streetNorm != fold(*street))) {
      c.error("2 street_norm", at + " street_norm does not match fold(street)");
    }
    if (ward.has_value() != wardNorm.has_value() || (ward && *wardNorm != fold(*ward))) {
      c.error("2 ward_norm", at + " ward_norm does not match fold(ward)");
    }
    if (kind == "address") {
      if (!house || house->empty()) c.error("3 housenumber", at + " is an address without housenumber");
      else if (*house != upper(*house)) c.error("3 housenumber", at + " housenumber \"" + *house + "\" is not upper case");
      else if (upper(name.substr(0, house->size())) != *house) c.error("3 housenumber", at + " name does not begin with its house number");
      if (!street) c.error("3 housenumber", at + " is an address without street");
    } else if (house) {
      c.error("3 housenumber", at + " (" + kind + ") has a housenumber");
    }
    if ((kind == "street" || kind == "alley") && (!street || *street != name)) c.error("schema", at + " street must equal name");
    if (ward && !wardNames.count(*ward)) c.error("4 ward", at + " ward \"" + *ward + "\" is not the name of a ward row");
    if (kind == "ward" && (!ward || *ward != name)) c.error("4 ward", at + " ward row whose ward is not its own name");
    if (bbox) {
      std::string why;
      if (!validBBox(*bbox, lon, lat, why)) c.error("5 bbox", at + " bbox " + *bbox + ": " + why);
    }
    // The declared column type does not keep SQLite from storing text, so the storage type is
    // tested as well as the value.
    if (s->text(15) != "real" || s->text(16) != "real" || !std::isfinite(lon) || !std::isfinite(lat)) {
      c.error("coordinates", at + " lon/lat are not finite real numbers");
    }
    if (s->text(13).empty()) c.error("source", at + " has an empty source");
    // The findings from here to the end of the loop are warnings and leave ok() true. The
    // vocabulary is consulted only for a known kind, since an unknown one is already an error.
    if (!category || category->empty()) c.warning("category", at + " has no category");
    else if (knownKind && !schema::isKnownCategory(kind, *category)) c.warning("category", at + " category \"" + *category + "\" is outside the vocabulary of " + kind);
    if ((kind == "street" || kind == "alley") && ref) c.warning("ref", at + " street/alley row with a ref");
    // Places may carry their extent (a lake shows all its water); points never do.
    if ((kind == "address" || kind == "poi" || kind == "station") && bbox) c.warning("bbox", at + " " + kind + " row with a bbox");
    if (kind == "ward" && !bbox) c.warning("bbox", at + " ward row without bbox");
  }
  // The loop also ends when a step fails; without this test a read that broke off would pass for
  // the end of the table.
  if (!s->error().empty()) c.error("places", s->error());
}

void checkIndex(std::string_view bytes, Checker& c) {
  auto copy = Gazetteer::openWritableCopy(bytes);
  if (!copy) {
    c.error("7 fts", copy.error());
    return;
  }
  // FTS5 takes its commands as inserts into the column named after the table. With rank 1 it also
  // compares an external-content index with its content table.
  if (auto done = copy->exec("INSERT INTO places_fts(places_fts, rank) VALUES('integrity-check', 1)"); !done) {
    c.error("7 fts", "integrity-check failed: " + done.error());
  }
  bool otherNames = false;
  {
    // The second index is optional, and the command would fail on a table that does not exist. The
    // braces end the statement's life before the next exec.
    auto has = copy->prepare("SELECT count(*) FROM sqlite_master WHERE name = 'place_names_fts'");
    otherNames = has && has->step() && has->integer(0) > 0;
  }
  if (otherNames)
    if (auto done = copy->exec("INSERT INTO place_names_fts(place_names_fts, rank) VALUES('integrity-check', 1)"); !done)
      c.error("place_names", "integrity-check failed: " + done.error());
}

}  // namespace

std::string VerifyReport::toJson() const {
  std::string kinds;
  // The nested object is written into its own string and closed before it is inserted raw below;
  // unclosed, it would break the whole report.
  json::ObjectWriter k(kinds);
  for (const auto& [kind, n] : kindCounts) k.number(kind, static_cast<double>(n));
  k.close();
  // A comma goes before each item but the first, so an empty list becomes [].
  auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out.push_back(',');
      json::appendString(out, items[i]);
    }
    return out + "]";
  };
  std::string out;
  json::ObjectWriter(out)
      .boolean("ok", ok())
      .number("rows", static_cast<double>(rows))
      .raw("kinds", kinds)
      .raw("errors", list(errors))
      .raw("warnings", list(warnings))
      .close();
  return out;
}

VerifyReport verifyGazetteer(std::string_view bytes) {
  VerifyReport report;
  Checker c(report);
  checkHeader(bytes, c);
  // At this point ok() reflects the header alone, as nothing else has been checked yet.
  if (report.ok()) {
    auto db = Gazetteer::open(bytes);
    if (!db) {
      c.error("open", db.error());
    } else if (auto meta = db->readMeta(); !meta) {
      c.error("8 meta", meta.error());
    } else {
      checkSchema(*db, c);
      checkMeta(*db, c);
      checkOldUnits(*db, c);
      checkOldDistricts(*db, c);
      checkPlaceNames(*db, c);
      checkRows(*db, report, c);
      checkIndex(bytes, c);
    }
  }
  // Runs on every path, so the totals are complete even when the checks stopped early.
  c.finish();
  return report;
}

}  // namespace ordavia
