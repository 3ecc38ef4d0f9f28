/*
 * Turns a CSV of old wards and their districts into rows, and the rows into a database table.
 * load_old_tree checks each line as it reads, then compares the complete set with the units of the
 * merges file in both directions. write_old_districts adds the folded forms of the district name
 * while inserting. The row vector is all that passes between them, and after a load error it may
 * already hold some rows, so it is fit for writing only when the returned text is empty.
 */
#include "gazetteer/old_units.hpp"

#include <map>

#include <sqlite3.h>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "search/core/fold.hpp"
#include "search/core/old_units.hpp"

namespace ordavia::gazetteer {

namespace {

constexpr const char* kHeader = "old_district_code,old_district_name,old_ward_code,old_ward_name";

// The trailing space belongs to the word and something must follow it: "Quận Thử" passes, "Thử"
// and a bare "Quận " do not.
bool is_district_name(const std::string& name) {
  for (const char* word : {"Quận ", "Huyện ", "Thị xã "})
    if (name.rfind(word, 0) == 0 && name.size() > std::string(word).size()) return true;
  return false;
}

}  // namespace

std::string load_old_tree(const std::string& path, const std::vector<std::pair<std::string, std::string>>& merged,
                          std::vector<OldDistrictUnit>& out) {
  auto content = bytes::read_file(path);
  if (!content) return path + ": cannot read";
  std::map<std::string, std::string> units;  // code -> name, from the tree
  size_t pos = 0, line_no = 0;
  while (pos < content->size()) {
    size_t end = content->find('\n', pos);
    std::string line = content->substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // A last line without a newline moves pos to the end of the content, which ends the loop after
    // that line.
    pos = end == std::string::npos ? content->size() : end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line_no == 1) {
      if (line != kHeader) return path + ": the header is not " + kHeader;
      continue;
    }
    if (line.empty()) continue;
    std::string at = path + ":" + std::to_string(line_no) + ": ";
    // The split below cuts at every comma and knows no quoting, so a quoted field is refused
    // instead of being cut apart.
    if (line.find('"') != std::string::npos) return at + "quoted fields are not expected";
    std::vector<std::string> f = text::split(line, ',');
    if (f.size() != 4) return at + "expected 4 fields";
    OldDistrictUnit u{f[0], text::squeeze(f[1]), f[2], text::squeeze(f[3])};
    if (u.district_code.empty() || u.unit_code.empty() || u.unit.empty()) return at + "an empty field";
    if (!is_district_name(u.district)) return at + "\"" + u.district + "\" is not named Quận, Huyện or Thị xã";
    // Units are keyed by code, so a unit can belong to one district only.
    if (!units.emplace(u.unit_code, u.unit).second) return at + "the old unit " + u.unit_code + " is listed twice";
    out.push_back(std::move(u));
  }
  if (out.empty()) return path + ": no old units";
  // The merges file names the same units: a tree of another date is noticed here.
  std::map<std::string, std::string> listed(merged.begin(), merged.end());
  // Names are compared folded, so a difference in case or marks alone is accepted. The second loop
  // covers the other direction; together they make the two sets of codes equal.
  for (const auto& [code, name] : listed) {
    auto it = units.find(code);
    if (it == units.end()) return path + ": lacks the old unit " + code + " (" + name + ") of the merges file";
    if (fold(it->second) != fold(name))
      return path + ": the old unit " + code + " is " + it->second + ", the merges file names it " + name;
  }
  for (const auto& [code, name] : units)
    if (!listed.count(code)) return path + ": the old unit " + code + " (" + name + ") is not in the merges file";
  return {};
}

std::string write_old_districts(sqlite3* db, const std::vector<OldDistrictUnit>& rows) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO old_districts (code, name, name_norm, bare_norm, unit_code, unit_name) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         -1, &st, nullptr) != SQLITE_OK)
    return std::string("prepare old districts: ") + sqlite3_errmsg(db);
  std::string err;
  for (const auto& r : rows) {
    std::string norm = fold(r.district), bare = bareOldDistrictName(norm);
    const std::string* values[] = {&r.district_code, &r.district, &norm, &bare, &r.unit_code, &r.unit};
    // The order of `values` must follow ?1 to ?6, which SQLite counts from 1. SQLITE_TRANSIENT
    // makes SQLite copy the text, as `norm` and `bare` end with this pass.
    for (int i = 0; i < 6; ++i)
      sqlite3_bind_text(st, i + 1, values[i]->c_str(), static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      err = std::string("insert old district: ") + sqlite3_errmsg(db);
      // Leaving the loop instead of returning lets the statement be finalized after an error too.
      break;
    }
    // A statement that has been stepped must be reset before the next row can be bound to it.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return err;
}

}  // namespace ordavia::gazetteer
