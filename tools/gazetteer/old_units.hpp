// The old districts for the gazetteer: the tree of the units before 1 July 2025 (which
// old ward or commune belonged to which old district), checked against the old units of
// the merges file and written as the table old_districts.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace ordavia::gazetteer {

// One old ward or commune of an old district.
struct OldDistrictUnit {
  std::string district_code, district, unit_code, unit;
};

// Reads the tree (CSV "old_district_code,old_district_name,old_ward_code,old_ward_name",
// district names beginning Quận, Huyện or Thị xã) into `out`, in the file's order. The
// tree and `merged` (code, name of every old unit the merges file lists) must hold the
// same units under the same codes and names. Returns an error message or an empty text.
std::string load_old_tree(const std::string& path, const std::vector<std::pair<std::string, std::string>>& merged,
                          std::vector<OldDistrictUnit>& out);

// Inserts the rows into the table old_districts of an open database.
// Returns an error message or an empty text.
std::string write_old_districts(sqlite3* db, const std::vector<OldDistrictUnit>& rows);

}  // namespace ordavia::gazetteer
