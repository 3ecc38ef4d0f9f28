#include "search/core/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "search/core/fold.hpp"
#include "search/core/old_units.hpp"
#include "basics/json.hpp"

namespace ordavia {
namespace {

constexpr const char* kExactNote = "Vị trí của chính đối tượng trong gói dữ liệu.";
constexpr const char* kApproxNote = "Vị trí ước lượng tại điểm đại diện của tuyến/vùng.";
constexpr size_t kMaxTokens = 8;
// Fewest rows each full-text step reads (see searchGazetteer).
constexpr int kMinPool = 20;

#define ORDAVIA_PLACE_COLUMNS \
  "p.id, p.kind, p.name, p.name_norm, p.ward, p.lon, p.lat, p.bbox, p.source, p.housenumber, p.street, " \
  "p.street_norm, p.category"

// The best `limit` rows by bm25 (ties in ascending id). The ranking runs on
// the full-text index alone and only the rows kept are read from `places`:
// the same rows in the same order as joining first, without reading every
// matching row of a short prefix. ordavia_bm25 is FTS5's bm25 with the row
// sizes read from memory and the phrase counts remembered under the keys of
// ?3 (rank.hpp).
const std::string kFtsSql =
    "SELECT " ORDAVIA_PLACE_COLUMNS ", f.rank FROM "
    "(SELECT rowid AS id, ordavia_bm25(places_fts, 10.0, 2.0, 1.0, ?3) AS rank FROM places_fts "
    "WHERE places_fts MATCH ?1 ORDER BY rank, rowid LIMIT ?2) AS f "
    "JOIN places p ON p.id = f.id ORDER BY f.rank, f.id";
// Rows found by one of their other names (place_names), best first; the last column is
// the folded other name, which the row is scored by.
const std::string kHasPlaceNamesSql = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'place_names_fts'";
const std::string kOtherNamesSql =
    "SELECT " ORDAVIA_PLACE_COLUMNS ", n.name_norm FROM "
    "(SELECT rowid AS rid, bm25(place_names_fts, 10.0, 2.0) AS rank FROM place_names_fts "
    "WHERE place_names_fts MATCH ?1 ORDER BY rank, rowid LIMIT ?2) AS f "
    "JOIN place_names n ON n.rowid = f.rid JOIN places p ON p.id = n.place_id ORDER BY f.rank, f.rid";
const std::string kHouseSql =
    "SELECT " ORDAVIA_PLACE_COLUMNS " FROM places p "
    "WHERE p.kind = 'address' AND p.housenumber = ? ORDER BY p.id LIMIT 2000";  // at most 2000 rows before filtering

// The ward row of a new ward that took an old unit (old_units.hpp).
const std::string kWardRowSql = "SELECT " ORDAVIA_PLACE_COLUMNS " FROM places p WHERE p.kind = 'ward' AND p.name = ? ORDER BY p.id";

PlaceRow readRow(const Statement& s, bool withRank) {
  PlaceRow r;
  r.id = s.integer(0);
  r.kind = s.text(1);
  r.name = s.text(2);
  r.nameNorm = s.text(3);
  r.ward = s.optionalText(4);
  r.lon = s.real(5);
  r.lat = s.real(6);
  r.bbox = s.optionalText(7);
  r.source = s.text(8);
  r.housenumber = s.optionalText(9);
  r.street = s.optionalText(10);
  r.streetNorm = s.optionalText(11);
  r.category = s.optionalText(12);
  if (withRank) r.rank = s.real(13);
  return r;
}

std::vector<std::string_view> splitSpaces(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The quoted prefix phrases of the first kMaxTokens words of `text`, in order.
std::vector<std::string> matchPhrases(std::string_view text) {
  std::vector<std::string_view> pieces = splitSpaces(text);
  if (pieces.size() > kMaxTokens) pieces.resize(kMaxTokens);
  std::vector<std::string> phrases;
  for (std::string_view piece : pieces) {
    std::string phrase = "\"";
    for (char c : piece) {
      if (c != '"') phrase.push_back(c);
    }
    phrases.push_back(phrase + "\"*");
  }
  return phrases;
}

// The ranking's keys of the phrases of buildMatchExpression(text, column), in
// the same order: each phrase with its column filter (column:"word"*),
// separated by spaces (words hold neither spaces nor quotes).
std::string phraseKeys(std::string_view text, std::string_view column) {
  std::string keys;
  for (const std::string& phrase : matchPhrases(text)) {
    if (!keys.empty()) keys.push_back(' ');
    keys.append(column).append(":").append(phrase);
  }
  return keys;
}

Expected<BBox> parseBBox(const PlaceRow& row) {
  auto fail = [&](const std::string& why) {
    return Expected<BBox>::failure("bbox of gz:" + std::to_string(row.id) + " is malformed: " + why);
  };
  auto doc = json::parse(*row.bbox);
  if (!doc) return fail(doc.error());
  if (!doc->is_array() || doc->items().size() != 4) return fail("expected an array of four numbers");
  BBox box{};
  for (size_t i = 0; i < 4; ++i) {
    if (!doc->items()[i].is_number()) return fail("expected an array of four numbers");
    box[i] = doc->items()[i].as_number();
  }
  return box;
}

// The query side of scoring, computed once per list of rows.
struct QueryForms {
  std::string folded;
  std::string stripped;
  std::string display;
  std::vector<std::string> words;  // of `folded`
};

QueryForms queryForms(std::string_view queryText) {
  QueryForms q;
  q.folded = fold(queryText);
  q.stripped = stripStreetPrefix(q.folded);
  q.display = displayForm(queryText);
  for (std::string_view w : splitSpaces(q.folded)) q.words.emplace_back(w);
  return q;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// True for a query of two words or more when the name's first word is the query's
// and each later query word begins one of the name's later words, in order:
// "vincom center ba trieu" for vincom ba trieu, not "k food vincom ba trieu".
bool beginsLikeQuery(std::string_view name, const std::vector<std::string>& queryWords) {
  std::vector<std::string_view> words = splitSpaces(name);
  if (queryWords.size() < 2 || words.empty() || words[0] != queryWords[0]) return false;
  size_t j = 1;
  for (size_t i = 1; i < queryWords.size(); ++i, ++j) {
    while (j < words.size() && !startsWith(words[j], queryWords[i])) ++j;
    if (j == words.size()) return false;
  }
  return true;
}

Expected<SearchResult> score(const PlaceRow& row, const QueryForms& q, double base) {
  double s = base + kindWeight(row.kind);
  if (row.nameNorm == q.folded || stripStreetPrefix(row.nameNorm) == q.stripped) {
    s += 8;
  } else if (startsWith(row.nameNorm, q.folded)) {
    s += 4;
  }
  if (displayForm(row.name).find(q.display) != std::string::npos) s += 3;
  const std::string category = row.category.value_or("");
  // A landmark named by the query earns the landmark bonus; one whose name begins like
  // the query with other words between (a mall, not the shop named after it) half of it.
  if (isBonusCategory(category)) {
    if (startsWith(row.nameNorm, q.folded)) {
      s += 6;
    } else if (beginsLikeQuery(row.nameNorm, q.words)) {
      s += 3;
    }
  }

  SearchResult r;
  r.id = "gz:" + std::to_string(row.id);
  r.title = row.name;
  r.subtitle = category.empty() ? kindLabel(row.kind) : category;
  if (row.ward && !row.ward->empty()) r.subtitle += " · " + *row.ward;
  r.kind = row.kind;
  r.lon = row.lon;
  r.lat = row.lat;
  if (row.bbox) {
    auto box = parseBBox(row);
    if (!box) return Expected<SearchResult>::failure(box.error());
    r.bbox = *box;
  }
  bool exact = isExactKind(row.kind);
  r.confidence = exact ? "exact" : "approx";
  r.note = exact ? kExactNote : kApproxNote;
  r.source = row.source;
  r.score = s;
  return r;
}

Expected<std::vector<PlaceRow>> wardRow(const Gazetteer& db, const std::string& name) {
  auto stmt = db.cached(kWardRowSql);
  if (!stmt) return Expected<std::vector<PlaceRow>>::failure(stmt.error());
  stmt->bindText(1, name);
  std::vector<PlaceRow> rows;
  while (stmt->step()) rows.push_back(readRow(*stmt, false));
  if (!stmt->error().empty()) return Expected<std::vector<PlaceRow>>::failure(stmt->error());
  return rows;
}

// The best result per id, remembering the order in which ids were first stored.
class Collector {
 public:
  template <typename Adjust>
  Expected<Done> collect(const std::vector<PlaceRow>& rows, double base, std::string_view queryText, Adjust adjust) {
    QueryForms q = queryForms(queryText);
    for (size_t i = 0; i < rows.size(); ++i) {
      auto r = score(rows[i], q, base - 0.05 * static_cast<double>(i));
      if (!r) return Expected<Done>::failure(r.error());
      adjust(rows[i], *r);
      auto it = index_.find(r->id);
      if (it == index_.end()) {
        index_.emplace(r->id, results_.size());
        results_.push_back(std::move(*r));
      } else if (results_[it->second].score < r->score) {
        results_[it->second] = std::move(*r);
      }
    }
    return Done{};
  }
  Expected<Done> collect(const std::vector<PlaceRow>& rows, double base, std::string_view queryText) {
    return collect(rows, base, queryText, [](const PlaceRow&, SearchResult&) {});
  }
  // The ward rows of the new wards that took each old unit, with the note that says so;
  // `byOldName` scores them by the old unit's name, as rows found by another of their names.
  Expected<Done> collectOldUnits(const Gazetteer& db, const std::vector<OldUnit>& units, double base,
                                 std::string_view queryText, bool byOldName = false) {
    for (const OldUnit& u : units) {
      std::vector<PlaceRow> rows;
      for (const std::string& w : u.wards) {
        auto found = wardRow(db, w);
        if (!found) return Expected<Done>::failure(found.error());
        for (auto& r : *found) {
          if (byOldName) r.nameNorm = bareOldUnitName(fold(u.name));
          rows.push_back(std::move(r));
        }
      }
      const std::string note = oldUnitNote(u);
      auto done = collect(rows, base, queryText, [&](const PlaceRow&, SearchResult& r) { r.note = note; });
      if (!done) return done;
    }
    return Done{};
  }
  bool empty() const { return results_.empty(); }
  std::vector<SearchResult> take(int limit) {
    std::stable_sort(results_.begin(), results_.end(),
                     [](const SearchResult& a, const SearchResult& b) { return a.score > b.score; });
    if (limit >= 0 && results_.size() > static_cast<size_t>(limit)) results_.resize(static_cast<size_t>(limit));
    return std::move(results_);
  }

 private:
  std::vector<SearchResult> results_;
  std::unordered_map<std::string, size_t> index_;
};

Expected<std::vector<PlaceRow>> houseRows(const Gazetteer& db, const std::string& houseNumber) {
  auto stmt = db.cached(kHouseSql);
  if (!stmt) return Expected<std::vector<PlaceRow>>::failure(stmt.error());
  stmt->bindText(1, houseNumber);
  std::vector<PlaceRow> rows;
  while (stmt->step()) rows.push_back(readRow(*stmt, false));
  if (!stmt->error().empty()) return Expected<std::vector<PlaceRow>>::failure(stmt->error());
  return rows;
}

}  // namespace

double kindWeight(std::string_view kind) {
  if (kind == "address") return 6;
  if (kind == "station" || kind == "ward") return 5;
  if (kind == "poi" || kind == "place") return 4;
  if (kind == "street" || kind == "alley") return 3;
  return 1;
}

std::string kindLabel(std::string_view kind) {
  if (kind == "address") return "Số nhà";
  if (kind == "street") return "Đường phố";
  if (kind == "alley") return "Ngõ/ngách";
  if (kind == "ward") return "Phường/xã";
  if (kind == "poi") return "Địa điểm";
  if (kind == "place") return "Địa danh";
  if (kind == "station") return "Nhà ga";
  return std::string(kind);
}

bool isBonusCategory(std::string_view category) {
  static constexpr std::array<std::string_view, 17> kBonus = {
      "Di tích lịch sử", "Điểm tham quan", "Bảo tàng", "Hồ, ao", "Khu vực", "Nhà ga", "Nhà ga đường sắt đô thị",
      "Công viên", "Nhà hát", "Sân vận động", "Trường đại học", "Bệnh viện", "Chợ",
      // Landmarks of the kinds added since: airports, bus stations, malls, pagodas and temples.
      "Sân bay", "Bến xe", "Trung tâm thương mại", "Chùa, đền"};
  return std::find(kBonus.begin(), kBonus.end(), category) != kBonus.end();
}

bool isExactKind(std::string_view kind) {
  return kind == "address" || kind == "poi" || kind == "station" || kind == "place";
}

std::string buildMatchExpression(std::string_view text, std::string_view column) {
  std::vector<std::string> phrases = matchPhrases(text);
  if (phrases.empty()) return "";
  std::string joined;
  for (size_t i = 0; i < phrases.size(); ++i) {
    if (i) joined += " AND ";
    joined += phrases[i];
  }
  if (column.empty()) return joined;
  return std::string(column) + " : (" + joined + ")";
}

Expected<std::vector<PlaceRow>> ftsSearch(const Gazetteer& db, std::string_view text, std::string_view ward, int limit) {
  std::string expression = buildMatchExpression(text, "name_norm");
  if (expression.empty()) return std::vector<PlaceRow>{};
  std::string keys = phraseKeys(text, "name_norm");
  if (!ward.empty()) {
    std::string wardExpression = buildMatchExpression(ward, "ward_norm");
    if (!wardExpression.empty()) {
      expression += " AND " + wardExpression;
      keys += " " + phraseKeys(ward, "ward_norm");
    }
  }
  if (auto ranking = db.ensureRanking(); !ranking) return Expected<std::vector<PlaceRow>>::failure(ranking.error());
  auto stmt = db.cached(kFtsSql);
  if (!stmt) return Expected<std::vector<PlaceRow>>::failure(stmt.error());
  stmt->bindText(1, expression);
  stmt->bindInt(2, limit);
  stmt->bindText(3, keys);
  std::vector<PlaceRow> rows;
  while (stmt->step()) rows.push_back(readRow(*stmt, true));
  if (!stmt->error().empty()) return Expected<std::vector<PlaceRow>>::failure(stmt->error());
  // Then the rows found by another of their names ("Hồ Gươm" for Hồ Hoàn Kiếm), each
  // scored by that name; a row found both ways keeps its better score.
  auto has = db.cached(kHasPlaceNamesSql);
  if (!has) return Expected<std::vector<PlaceRow>>::failure(has.error());
  if (!has->step() || has->integer(0) == 0) return rows;
  auto other = db.cached(kOtherNamesSql);
  if (!other) return Expected<std::vector<PlaceRow>>::failure(other.error());
  other->bindText(1, expression);
  other->bindInt(2, limit);
  while (other->step()) {
    PlaceRow r = readRow(*other, false);
    r.nameNorm = other->text(13);
    rows.push_back(std::move(r));
  }
  if (!other->error().empty()) return Expected<std::vector<PlaceRow>>::failure(other->error());
  return rows;
}

Expected<SearchResult> scorePlace(const PlaceRow& row, std::string_view queryText, double base) {
  return score(row, queryForms(queryText), base);
}

Expected<std::vector<SearchResult>> searchGazetteer(const Gazetteer& db, const ParsedAddress& query, int limit) {
  using Results = Expected<std::vector<SearchResult>>;
  limit = std::clamp(limit, 0, 100000);
  // The full-text steps read their best rows by bm25 alone, which does not see an
  // exact name among the many rows a prefix also matches; the scores below do. The
  // number of rows read never drops below what a panel's 20 results read, so a
  // shorter list is the head of the panel's list, not a worse choice.
  const int pool = std::max(limit, kMinPool);
  Collector collector;
  const std::string street = query.street ? stripStreetPrefix(*query.street) : std::string();
  std::string alleyText;     // folded, for matching
  std::string alleyDisplay;  // as people write it, for notes
  for (const Alley& a : query.alleys) {
    if (!alleyText.empty()) alleyText.push_back(' ');
    if (!alleyDisplay.empty()) alleyDisplay.push_back(' ');
    alleyText += a.type + " " + a.value;
    alleyDisplay += alleyLabel(a);
  }
  const bool hasHouse = query.houseNumber.has_value();
  const bool hasAlleys = !query.alleys.empty();

  // Units named as they were before 1 July 2025 ("phường Cửa Đông", "quận Cầu Giấy")
  // restrict the results to the new wards that took them (old_units.hpp).
  auto old = resolveOldNames(db, query);
  if (!old) return Results::failure(old.error());
  const bool oldWard = !old->wards.empty();
  const bool restricted = !old->targets.empty();
  auto inOldUnits = [&](const PlaceRow& row) { return old->keeps(row.ward ? fold(*row.ward) : std::string()); };
  // The full-text ward filter: the typed ward, or none when an old ward is filtered below.
  const std::string ward = oldWard ? std::string() : query.ward.value_or("");
  const std::string oldDistrict = old->district ? bareOldDistrictName(fold(*query.district)) : std::string();

  // 1. House number.
  if (hasHouse && !street.empty()) {
    std::string streetKey = fold(alleyText.empty() ? street : alleyText + " " + street);
    std::vector<std::string_view> tokens = splitSpaces(streetKey);
    std::string wardKey = query.ward ? fold(*query.ward) : std::string();
    auto rows = houseRows(db, *query.houseNumber);
    if (!rows) return Results::failure(rows.error());
    std::vector<PlaceRow> kept;
    for (PlaceRow& row : *rows) {
      const std::string streetNorm = row.streetNorm.value_or("");  // the words below point into it
      std::vector<std::string_view> words = splitSpaces(streetNorm);
      bool streetMatches = std::all_of(tokens.begin(), tokens.end(), [&](std::string_view t) {
        return std::find(words.begin(), words.end(), t) != words.end();
      });
      bool wardMatches = (oldWard || wardKey.empty() || !row.ward || row.ward->empty() ||
                          fold(*row.ward).find(wardKey) != std::string::npos) &&
                         (!restricted || inOldUnits(row));
      if (streetMatches && wardMatches) kept.push_back(std::move(row));
    }
    if (auto done = collector.collect(kept, 40, streetKey); !done) return Results::failure(done.error());
  }

  // 2. Alleys.
  if (hasAlleys) {
    std::string alleyQuery = alleyText + " " + street;
    auto rows = ftsSearch(db, fold(alleyQuery), ward, pool);
    if (!rows) return Results::failure(rows.error());
    std::erase_if(*rows, [&](const PlaceRow& r) { return r.kind == "address" || (restricted && !inOldUnits(r)); });
    std::string note;
    if (hasHouse) note = "Chưa có số nhà " + *query.houseNumber + " trong dữ liệu; ghim đặt tại ngõ.";
    auto done = collector.collect(*rows, 24, alleyQuery, [&](const PlaceRow&, SearchResult& r) {
      r.confidence = "approx";
      if (hasHouse) r.note = note;
    });
    if (!done) return Results::failure(done.error());
  }

  // 3. Street.
  if (!street.empty()) {
    auto rows = ftsSearch(db, street, ward, pool * 4);
    if (!rows) return Results::failure(rows.error());
    if (restricted) std::erase_if(*rows, [&](const PlaceRow& r) { return !inOldUnits(r); });
    const bool incomplete = hasHouse || hasAlleys;
    std::string missing;
    if (hasHouse) missing = "số " + *query.houseNumber;
    if (!alleyDisplay.empty()) missing += (missing.empty() ? "" : ", ") + alleyDisplay;
    const std::string note = "Chưa có " + missing + " trong dữ liệu; vị trí ước lượng theo tuyến đường.";
    auto done = collector.collect(*rows, incomplete ? 2 : 20, street, [&](const PlaceRow& row, SearchResult& r) {
      if (incomplete && row.kind != "address") {
        r.confidence = "approx";
        r.note = note;
      }
    });
    if (!done) return Results::failure(done.error());
    // A name that begins with a street type word ("Đường Lâm", the village; "Phố Tạ Hiện",
    // the sight): the rows of that whole name, above those matched once the word was
    // dropped ("Phở Lâm" for lam), then the new wards of an old unit of that name.
    const std::string whole = fold(*query.street);
    if (!incomplete && whole != street) {
      auto named = ftsSearch(db, whole, ward, pool * 4);
      if (!named) return Results::failure(named.error());
      std::erase_if(*named, [&](const PlaceRow& r) { return r.nameNorm != whole || (restricted && !inOldUnits(r)); });
      if (auto added = collector.collect(*named, 24, whole); !added) return Results::failure(added.error());
      if (!query.ward) {
        auto units = findOldUnits(db, whole, oldDistrict);
        if (!units) return Results::failure(units.error());
        if (auto added = collector.collectOldUnits(db, *units, 20, whole, true); !added)
          return Results::failure(added.error());
      }
    }
    // A plain name that is also an old ward's ("Hàng Bạc"): its new wards, below the
    // streets and places of that name.
    if (!incomplete && !query.ward) {
      auto units = findOldUnits(db, street, oldDistrict);
      if (!units) return Results::failure(units.error());
      if (auto added = collector.collectOldUnits(db, *units, 10, street); !added) return Results::failure(added.error());
    }
  }

  // 4. Ward.
  if (query.ward && street.empty()) {
    auto rows = ftsSearch(db, *query.ward, "", pool);
    if (!rows) return Results::failure(rows.error());
    std::erase_if(*rows, [&](const PlaceRow& r) { return r.kind != "ward" || (restricted && !inOldUnits(r)); });
    if (auto done = collector.collect(*rows, 20, *query.ward); !done) return Results::failure(done.error());
    // An old ward or commune ("phường Kim Mã", "xã Tân Triều"): the new wards that took it.
    auto units = findOldUnits(db, *query.ward, oldDistrict);
    if (!units) return Results::failure(units.error());
    if (auto added = collector.collectOldUnits(db, *units, 20, *query.ward); !added) return Results::failure(added.error());
  }

  // An old district alone ("quận Cầu Giấy", "thị xã Sơn Tây"): the new wards that took it.
  if (old->district && street.empty() && !query.ward && !hasHouse && !hasAlleys) {
    const std::vector<OldUnit> district = {*old->district};
    if (auto added = collector.collectOldUnits(db, district, 20, *query.district); !added)
      return Results::failure(added.error());
  }

  // 5. Free text, only when nothing was found.
  if (collector.empty() && !query.text.empty()) {
    auto rows = ftsSearch(db, query.text, "", pool);
    if (!rows) return Results::failure(rows.error());
    if (auto done = collector.collect(*rows, 10, query.text); !done) return Results::failure(done.error());
  }

  return collector.take(limit);
}

Expected<QueryAnswer> answerQuery(const Gazetteer* db, std::string_view text, int limit) {
  QueryAnswer answer{parseQuery(text), {}, {}};
  if (const auto* coordinate = std::get_if<ParsedCoordinate>(&answer.parsed)) {
    answer.results.push_back(coordinateResult(*coordinate));
  } else if (const auto* address = std::get_if<ParsedAddress>(&answer.parsed)) {
    answer.description = describeAddress(*address);
    if (db) {
      auto old = resolveOldNames(*db, *address);
      if (!old) return Expected<QueryAnswer>::failure(old.error());
      if (std::string described = describeOldNames(*old, *address); !described.empty()) answer.description = described;
      auto found = searchGazetteer(*db, *address, limit);
      if (!found) return Expected<QueryAnswer>::failure(found.error());
      answer.results = std::move(*found);
    }
  }
  return answer;
}

std::string toJson(const QueryAnswer& answer) {
  std::string out;
  json::ObjectWriter(out)
      .raw("parsed", toJson(answer.parsed))
      .string("description", answer.description)
      .raw("results", toJson(answer.results))
      .close();
  return out;
}

}  // namespace ordavia
