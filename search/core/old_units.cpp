/*
 * Looks up old ward, commune and district names and turns them into the list of new wards that
 * restricts a search, with the wording that explains it. resolveOldNames resolves the district
 * first, because its bare name narrows the ward lookup, and then merges the new wards into
 * targets. OldNames::keeps tests rows against that result and describeOldNames words it. Names are
 * matched folded and without their type word; a missing table gives an empty result, while a
 * database error is passed up as a failure.
 */
#include "search/core/old_units.hpp"

#include <algorithm>
#include <initializer_list>

#include "search/core/fold.hpp"

namespace ordavia {
namespace {

const std::string kHasTableSql = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?";
const std::string kOldUnitsSql = "SELECT name, ward FROM old_units WHERE bare_norm = ? ORDER BY rowid";
// The district is tested with IN and not a join, so several matching district rows do not repeat a
// unit's row.
const std::string kOldUnitsInDistrictSql =
    "SELECT name, ward FROM old_units WHERE bare_norm = ?1 AND code IN "
    "(SELECT unit_code FROM old_districts WHERE bare_norm = ?2) ORDER BY rowid";
// The new wards of an old district, those that took most of its old units first.
const std::string kOldDistrictSql =
    "SELECT d.name, u.ward FROM old_districts d JOIN old_units u ON u.code = d.unit_code "
    "WHERE d.bare_norm = ? GROUP BY d.code, d.name, u.ward ORDER BY d.code, count(*) DESC, min(u.rowid)";
// The typed ward may be any part of a current name: "ba dinh" is found in "phuong ba dinh".
const std::string kWardKnownSql = "SELECT count(*) FROM places WHERE kind = 'ward' AND instr(ward_norm, ?) > 0";

// Drops at most one leading word, and only when a space follows: "xa dong" becomes "dong", while
// "xanh" and a lone "xa" stay whole.
std::string withoutWord(std::string_view folded, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (folded.size() > w.size() && folded.substr(0, w.size()) == w && folded[w.size()] == ' ')
      return std::string(folded.substr(w.size() + 1));
  return std::string(folded);
}

// True when the file has every one of the tables (older files lack the later ones).
Expected<bool> hasTables(const Gazetteer& db, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    // The handle lives for one pass of the loop; its release resets the shared statement before
    // the next name is bound.
    auto stmt = db.cached(kHasTableSql);
    if (!stmt) return Expected<bool>::failure(stmt.error());
    stmt->bindText(1, name);
    bool found = stmt->step() && stmt->integer(0) > 0;
    if (!stmt->error().empty()) return Expected<bool>::failure(stmt->error());
    if (!found) return false;
  }
  return true;
}

// Rows of (unit name, new ward) grouped by unit, in the order met.
Expected<std::vector<OldUnit>> readUnits(Statement& stmt) {
  std::vector<OldUnit> out;
  while (stmt.step()) {
    std::string name = stmt.text(0), ward = stmt.text(1);
    // Grouping is by full name, so units of the same name from different districts merge. Rows (A,
    // X), (B, X), (A, Y) give A with X and Y, then B with X.
    auto it = std::find_if(out.begin(), out.end(), [&](const OldUnit& u) { return u.name == name; });
    if (it == out.end()) it = out.insert(out.end(), OldUnit{name, {}});
    if (std::find(it->wards.begin(), it->wards.end(), ward) == it->wards.end()) it->wards.push_back(ward);
  }
  // step returns false both at the end and on an error, so a partly read list must be dropped
  // here.
  if (!stmt.error().empty()) return Expected<std::vector<OldUnit>>::failure(stmt.error());
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

}  // namespace

std::string bareOldUnitName(std::string_view folded) { return withoutWord(folded, {"phuong", "xa", "thi tran"}); }

// The word lists must stay apart: "thi xa son tay" becomes "son tay" here, but bareOldUnitName
// leaves it whole.
std::string bareOldDistrictName(std::string_view folded) { return withoutWord(folded, {"quan", "huyen", "thi xa"}); }

Expected<std::vector<OldUnit>> findOldUnitsIn(const Gazetteer& db, std::string_view key, std::string_view district) {
  using Result = Expected<std::vector<OldUnit>>;
  const std::string bare = bareOldUnitName(fold(key));
  if (bare.empty() || district.empty()) return std::vector<OldUnit>{};
  auto has = hasTables(db, {"old_units", "old_districts"});
  if (!has) return Result::failure(has.error());
  if (!*has) return std::vector<OldUnit>{};
  auto stmt = db.cached(kOldUnitsInDistrictSql);
  if (!stmt) return Result::failure(stmt.error());
  stmt->bindText(1, bare);
  stmt->bindText(2, district);
  return readUnits(*stmt);
}

Expected<std::vector<OldUnit>> findOldUnits(const Gazetteer& db, std::string_view key, std::string_view district) {
  using Result = Expected<std::vector<OldUnit>>;
  auto inDistrict = findOldUnitsIn(db, key, district);
  // An error or a match in the district ends the search; only an empty result goes on to the
  // lookup across all districts.
  if (!inDistrict || !inDistrict->empty()) return inDistrict;
  const std::string bare = bareOldUnitName(fold(key));
  if (bare.empty()) return std::vector<OldUnit>{};
  auto has = hasTables(db, {"old_units"});
  if (!has) return Result::failure(has.error());
  if (!*has) return std::vector<OldUnit>{};
  auto stmt = db.cached(kOldUnitsSql);
  if (!stmt) return Result::failure(stmt.error());
  stmt->bindText(1, bare);
  return readUnits(*stmt);
}

Expected<std::optional<OldUnit>> findOldDistrict(const Gazetteer& db, std::string_view key) {
  using Result = Expected<std::optional<OldUnit>>;
  const std::string bare = bareOldDistrictName(fold(key));
  if (bare.empty()) return std::optional<OldUnit>{};
  auto has = hasTables(db, {"old_districts"});
  if (!has) return Result::failure(has.error());
  if (!*has) return std::optional<OldUnit>{};
  auto stmt = db.cached(kOldDistrictSql);
  if (!stmt) return Result::failure(stmt.error());
  stmt->bindText(1, bare);
  auto found = readUnits(*stmt);
  if (!found) return Result::failure(found.error());
  if (found->empty()) return std::optional<OldUnit>{};
  // The rows are sorted by district code, so when districts with different full names share a bare
  // name, the one with the lowest code wins.
  return std::optional<OldUnit>(std::move(found->front()));
}

std::string oldUnitNote(const OldUnit& unit) { return unit.name + " (cũ) nay thuộc " + joined(unit.wards); }

bool OldNames::keeps(std::string_view foldedWard) const {
  // Whole names are compared, so the argument needs its type word: "phuong ba dinh", not "ba
  // dinh".
  return foldedTargets.empty() || foldedWard.empty() ||
         std::find(foldedTargets.begin(), foldedTargets.end(), foldedWard) != foldedTargets.end();
}

Expected<OldNames> resolveOldNames(const Gazetteer& db, const ParsedAddress& query) {
  using Result = Expected<OldNames>;
  OldNames out;
  std::string districtKey;
  if (query.district) {
    auto district = findOldDistrict(db, *query.district);
    if (!district) return Result::failure(district.error());
    out.district = std::move(*district);
    // The key is set only for a district that was found; an unknown one leaves it empty and does
    // not narrow the ward lookup.
    if (out.district) districtKey = bareOldDistrictName(fold(*query.district));
  }
  const std::string ward = query.ward ? fold(*query.ward) : std::string();
  if (!ward.empty()) {
    auto known = db.cached(kWardKnownSql);
    if (!known) return Result::failure(known.error());
    known->bindText(1, ward);
    bool current = known->step() && known->integer(0) > 0;
    if (!known->error().empty()) return Result::failure(known->error());
    // A current ward's name is the current ward, unless the old district typed with it
    // had an old unit of that name: the address is then written as before 2025.
    if (!current || !districtKey.empty()) {
      // A current ward name gets the strict lookup: with no match in the district, out.wards stays
      // empty and the name keeps its current meaning. Other names may fall back to all districts.
      auto units = current ? findOldUnitsIn(db, ward, districtKey) : findOldUnits(db, ward, districtKey);
      if (!units) return Result::failure(units.error());
      out.wards = std::move(*units);
    }
  }
  // Both lists grow together, so equal indexes mean the same ward. Units with wards X, Y and Y, Z
  // give X, Y, Z.
  auto add = [&](const std::vector<std::string>& wards) {
    for (const std::string& w : wards)
      if (std::find(out.targets.begin(), out.targets.end(), w) == out.targets.end()) {
        out.targets.push_back(w);
        out.foldedTargets.push_back(fold(w));
      }
  };
  for (const OldUnit& u : out.wards) add(u.wards);
  // A typed ward blocks this step even when it matched no old unit; targets then stay empty and
  // keeps accepts every row.
  if (out.wards.empty() && out.district && !query.ward) {
    add(out.district->wards);
    out.fromDistrict = true;
  }
  return out;
}

std::string describeOldNames(const OldNames& names, const ParsedAddress& query) {
  if (names.wards.empty() && !names.district) return {};
  // Without a street, house number or alley there is nothing to look for inside the wards, so the
  // text only says where the unit went.
  const bool lookedFor = query.street || query.houseNumber || !query.alleys.empty();
  std::string wardText;
  for (const OldUnit& u : names.wards) {
    if (!wardText.empty()) wardText += "; ";
    wardText += u.name + " (cũ) → nay thuộc " + joined(u.wards);
  }
  std::string districtText;
  if (names.district) {
    districtText = names.district->name + " (cũ)";
    // The district names its new wards only when no old ward was found; otherwise the ward part
    // already lists them and the district just gets "(cũ)".
    if (names.fromDistrict && lookedFor) districtText += " → chỉ tìm trong " + joined(names.district->wards);
    else if (names.wards.empty()) districtText += " → nay thuộc " + joined(names.district->wards);
  }
  std::string out = describeAddress(query, wardText, districtText);
  // Uses the merged targets, so a ward shared by several old units appears once. A restriction by
  // district was already worded above.
  if (!names.wards.empty() && lookedFor) out += " · chỉ tìm trong " + joined(names.targets);
  return out;
}

}  // namespace ordavia
