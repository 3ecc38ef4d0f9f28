// Names of the administrative units before 1 July 2025 in a query: the old wards and
// communes (table old_units) and the old districts (table old_districts), each with the
// new wards that took it, and what they restrict a search to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"
#include "search/core/gazetteer.hpp"
#include "search/core/parse.hpp"

namespace ordavia {

// An old unit (ward, commune or district) and the new wards that took all or part of it.
struct OldUnit {
  std::string name;                // as written, with its type word: "Phường Kim Mã", "Quận Cầu Giấy"
  std::vector<std::string> wards;  // names of the new wards, as their ward rows name them
};

// Folded old ward or commune name without its type word (phuong, xa, thi tran).
std::string bareOldUnitName(std::string_view folded);
// Folded old district name without its type word (quan, huyen, thi xa).
std::string bareOldDistrictName(std::string_view folded);

// The old wards and communes whose name (a typed type word is dropped) folds to `key`,
// in the order of the file. With a non-empty `district` (bare, folded), only those of
// that old district, unless it had none of that name. None in a file without old units.
Expected<std::vector<OldUnit>> findOldUnits(const Gazetteer& db, std::string_view key, std::string_view district = {});
// Only those of the old district `district` (bare, folded); none without one.
Expected<std::vector<OldUnit>> findOldUnitsIn(const Gazetteer& db, std::string_view key, std::string_view district);
// The old district whose name (a typed type word is dropped) folds to `key`, with its new
// wards: those that took most of its old units first. None in a file without old districts.
Expected<std::optional<OldUnit>> findOldDistrict(const Gazetteer& db, std::string_view key);

// "Phường Kim Mã (cũ) nay thuộc Phường Ba Đình, Phường Ngọc Hà, Phường Giảng Võ".
std::string oldUnitNote(const OldUnit& unit);

// What the old names of a parsed address mean.
struct OldNames {
  std::vector<OldUnit> wards;       // the typed ward read as an old one
  std::optional<OldUnit> district;  // the typed district
  // The new wards a search keeps, in order, and their folded names; empty: no restriction.
  std::vector<std::string> targets;
  std::vector<std::string> foldedTargets;
  bool fromDistrict = false;  // the targets are the district's (no ward restricts the query)
  // True when a row of the folded ward name is kept: no restriction, one of the targets,
  // or a row outside every ward.
  bool keeps(std::string_view foldedWard) const;
};

// The old names of a query: its ward when no current ward has its name, or when the old
// district typed with it had an old unit of that name (in that district, when one is
// typed), its district, and the new wards the search is restricted to — those of the old
// ward, else, when no ward is typed, those of the old district.
Expected<OldNames> resolveOldNames(const Gazetteer& db, const ParsedAddress& query);

// The parse line of a query with old names: the ward and district parts name each old
// unit and its new wards, and an address looked for in them ends with the new wards
// searched. Empty when the query names no old unit.
std::string describeOldNames(const OldNames& names, const ParsedAddress& query);

}  // namespace ordavia
