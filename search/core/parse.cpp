/*
 * Turns typed text into a coordinate, an address or nothing, and renders the outcome as JSON, a
 * readable line or a search result. parseQuery tries coordinates first; that path decodes UTF-8 to
 * code points and runs three matchers in turn, the last two of which backtrack by passing the rest
 * of the pattern as a continuation. Other text takes the address path, which works on folded text,
 * splits it into segments, takes out ward and district, then peels house number and alleys off the
 * front of what remains.
 */
#include "search/core/parse.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "search/core/fold.hpp"
#include "basics/json.hpp"
#include "basics/utf8.hpp"
#include "search/core/unicode.hpp"

namespace ordavia {
namespace {

using unicode::isAsciiDigit;
using unicode::isWhiteSpace;
using Cont = std::function<bool(size_t)>;
// The largest size_t, so the upper limit in repeat does not end a run before the text does.
constexpr size_t kUnbounded = static_cast<size_t>(-1);

// A small backtracking matcher over code points: each step tries its choices
// in greedy order and hands the end position to a continuation.
class Scanner {
 public:
  // Keeps a view, so the decoded string has to outlive the scanner; parseCoordinate holds both in
  // one scope.
  explicit Scanner(std::u32string_view s) : s_(s) {}

  size_t size() const { return s_.size(); }
  bool at(size_t p, char32_t c) const { return p < s_.size() && s_[p] == c; }
  // Gives 0 past the end, which is no digit or hemisphere letter, so those tests need no bounds
  // check of their own.
  char32_t get(size_t p) const { return p < s_.size() ? s_[p] : 0; }
  std::u32string_view slice(size_t b, size_t e) const { return s_.substr(b, e - b); }

  // Between lo and hi characters satisfying pred, longest first.
  template <typename Pred>
  bool repeat(size_t p, size_t lo, size_t hi, Pred pred, const Cont& k) const {
    size_t n = 0;
    while (p + n < s_.size() && n < hi && pred(s_[p + n])) ++n;
    if (n < lo) return false;
    // Tries the lengths from n down to lo: with n = 3 and lo = 1 that is 3, 2, 1. Comparing before
    // the decrement lets the unsigned loop stop at lo = 0.
    for (size_t len = n + 1; len-- > lo;) {
      if (k(p + len)) return true;
    }
    return false;
  }

  bool spaces(size_t p, const Cont& k) const { return repeat(p, 0, kUnbounded, isWhiteSpace, k); }

 private:
  std::u32string_view s_;
};

// Narrowing loses nothing because callers pass slices already matched as digits, a sign, a point
// or a comma.
std::string ascii(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) out.push_back(static_cast<char>(c));
  return out;
}

// Reads digits with an optional "." or "," decimal separator.
double readDecimal(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  // A number too large for a double comes back as infinity, which parseCoordinate turns away.
  return std::strtod(text.c_str(), nullptr);
}

// ---- map-link form: "@" lat "," lon, each -?digits.digits ------------------

bool pointNumber(const Scanner& sc, size_t p, size_t& end) {
  size_t q = p;
  if (sc.at(q, U'-')) ++q;
  size_t d = q;
  while (isAsciiDigit(sc.get(q))) ++q;
  if (q == d || !sc.at(q, U'.')) return false;
  // Steps over the point and marks where the fraction starts, so "21." with no digit after it is
  // refused.
  size_t f = ++q;
  while (isAsciiDigit(sc.get(q))) ++q;
  if (q == f) return false;
  end = q;
  return true;
}

// The first @ followed by a full pair wins, and text after the pair is ignored:
// "@21.03,105.85,17z" gives 21.03 and 105.85. No space is allowed around the comma.
bool mapLink(const Scanner& sc, double& a, double& b) {
  for (size_t i = 0; i < sc.size(); ++i) {
    if (!sc.at(i, U'@')) continue;
    size_t e1, e2;
    if (!pointNumber(sc, i + 1, e1) || !sc.at(e1, U',') || !pointNumber(sc, e1 + 1, e2)) continue;
    a = readDecimal(ascii(sc.slice(i + 1, e1)));
    b = readDecimal(ascii(sc.slice(e1 + 1, e2)));
    return true;
  }
  return false;
}

// ---- degrees-minutes-seconds form ------------------------------------------

struct Angle {
  std::string degrees, minutes, seconds;
  char32_t hemisphere = 0;
};

bool isHemisphere(char32_t c) {
  switch (c) {
    case U'N': case U'S': case U'E': case U'W': case U'n': case U's': case U'e': case U'w': return true;
    default: return false;
  }
}

bool isMinuteMark(char32_t c) { return c == U'\'' || c == U'\u2032'; }

// Finds two angles with a separator between them, anywhere in the text. Parts of an angle are
// stored while the match is still uncertain, so each optional step resets its field before it goes
// on without that part.
class DmsMatcher {
 public:
  explicit DmsMatcher(const Scanner& sc) : sc_(sc), second_(sc.size() + 1) {}

  bool find(Angle& first, Angle& second) {
    for (size_t start = 0; start < sc_.size(); ++start) {
      if (!isAsciiDigit(sc_.get(start))) continue;
      const Angle* found = nullptr;
      // The continuation makes the first angle back off until a second one fits after it. On
      // success found points into second_, so the angle is copied out before the matcher goes
      // away.
      bool ok = angle(start, first, [&](size_t end) {
        return separators(end, [&](size_t next) {
          found = secondAngle(next);
          return found != nullptr;
        });
      });
      if (ok) {
        second = *found;
        return true;
      }
    }
    return false;
  }

 private:
  // The second angle ends the pattern, so whether it matches depends only on
  // where it starts: remember each answer.
  const Angle* secondAngle(size_t p) {
    auto& slot = second_[p];
    if (!slot.tried) {
      slot.tried = true;
      slot.matched = angle(p, slot.angle, [](size_t) { return true; });
    }
    return slot.matched ? &slot.angle : nullptr;
  }

  // At least one separator is required, yet the step after a mark may have swallowed it. In "21°1'
  // 105°51'" the spaces after the minute mark are taken first, the match fails here, and the space
  // is then given back.
  bool separators(size_t p, const Cont& k) const {
    return sc_.repeat(p, 1, kUnbounded, [](char32_t c) { return isWhiteSpace(c) || c == U',' || c == U';'; }, k);
  }

  bool angle(size_t p, Angle& a, const Cont& k) const {
    return sc_.repeat(p, 1, 3, isAsciiDigit, [&](size_t e1) {
      a.degrees = ascii(sc_.slice(p, e1));
      return sc_.spaces(e1, [&](size_t e2) {
        if (!sc_.at(e2, U'\u00B0') && !sc_.at(e2, U'\u00BA')) return false;
        return sc_.spaces(e2 + 1, [&](size_t e3) {
          return minutes(e3, a, [&](size_t e4) {
            return seconds(e4, a, [&](size_t e5) { return hemisphere(e5, a, k); });
          });
        });
      });
    });
  }

  bool minutes(size_t p, Angle& a, const Cont& k) const {
    bool matched = sc_.repeat(p, 1, 2, isAsciiDigit, [&](size_t e1) {
      a.minutes = ascii(sc_.slice(p, e1));
      return sc_.spaces(e1, [&](size_t e2) {
        if (!isMinuteMark(sc_.get(e2))) return false;
        return sc_.spaces(e2 + 1, k);
      });
    });
    if (matched) return true;
    // The failed try may have left digits behind. In 21°30" the 30 is first read as minutes, meets
    // no minute mark, and is then read as seconds; without the clear it would count twice.
    a.minutes.clear();
    return k(p);
  }

  bool secondsMark(size_t p, const Cont& k) const {
    if (sc_.at(p, U'"') || sc_.at(p, U'\u2033')) {
      if (k(p + 1)) return true;
    }
    return sc_.at(p, U'\'') && sc_.at(p + 1, U'\'') && k(p + 2);
  }

  bool seconds(size_t p, Angle& a, const Cont& k) const {
    // The digits are copied only once a seconds mark follows them: copying at every
    // backtracking step made long digit runs quadratic.
    auto afterNumber = [&](size_t end) {
      return sc_.spaces(end, [&](size_t e2) {
        return secondsMark(e2, [&](size_t e3) {
          a.seconds = ascii(sc_.slice(p, end));
          return sc_.spaces(e3, k);
        });
      });
    };
    bool matched = sc_.repeat(p, 1, 2, isAsciiDigit, [&](size_t e1) {
      if (sc_.at(e1, U'.') || sc_.at(e1, U',')) {
        if (sc_.repeat(e1 + 1, 1, kUnbounded, isAsciiDigit, afterNumber)) return true;
      }
      return afterNumber(e1);
    });
    if (matched) return true;
    // Needed when a seconds mark was found but the rest of the pattern failed, since the digits
    // were stored by then.
    a.seconds.clear();
    return k(p);
  }

  bool hemisphere(size_t p, Angle& a, const Cont& k) const {
    if (isHemisphere(sc_.get(p))) {
      a.hemisphere = sc_.get(p);
      if (k(p + 1)) return true;
    }
    a.hemisphere = 0;
    return k(p);
  }

  struct Memo {
    bool tried = false;
    bool matched = false;
    Angle angle;
  };
  const Scanner& sc_;
  // Has one slot more than there are characters, because a separator at the end of the text leads
  // to a start position equal to its size.
  std::vector<Memo> second_;
};

std::string_view orZero(const std::string& s) { return s.empty() ? std::string_view("0") : std::string_view(s); }

double angleDegrees(const Angle& a) {
  std::string hemi;
  if (a.hemisphere) hemi.push_back(static_cast<char>(a.hemisphere));
  return dmsToDegrees(a.degrees, orZero(a.minutes), orZero(a.seconds), hemi);
}

bool dms(const Scanner& sc, double& a, double& b) {
  Angle first, second;
  if (!DmsMatcher(sc).find(first, second)) return false;
  a = angleDegrees(first);
  b = angleDegrees(second);
  // A missing letter is 0 and becomes 0x20, a space, which equals none of the four letters.
  char32_t h1 = first.hemisphere | 0x20, h2 = second.hemisphere | 0x20;  // ASCII lower case
  // The result is latitude first, so a pair typed E/W then N/S is turned round. Otherwise the
  // order stays as typed, and parseCoordinate may still swap it.
  if ((h1 == U'e' || h1 == U'w') && (h2 == U'n' || h2 == U's')) std::swap(a, b);
  return true;
}

// ---- decimal-pair form (the whole text) -------------------------------------

// A decimal number at p; `end` is where the candidate ends when k is called (the text
// is copied by the caller once the whole pattern matched, so that backtracking over a
// long digit run stays linear).
bool decimal(const Scanner& sc, size_t p, size_t& end, const Cont& k) {
  auto body = [&](size_t q) {
    return sc.repeat(q, 1, kUnbounded, isAsciiDigit, [&](size_t e1) {
      // A comma may be a decimal mark or the pair separator, so both readings are tried, the
      // fraction first. "21,03 105,85" gives 21.03 and 105.85; in "21,105" the fraction uses up
      // the text, so the match backs off to 21 and 105.
      if (sc.at(e1, U'.') || sc.at(e1, U',')) {
        bool withFraction = sc.repeat(e1 + 1, 1, kUnbounded, isAsciiDigit, [&](size_t e2) {
          end = e2;
          return k(e2);
        });
        if (withFraction) return true;
      }
      end = e1;
      return k(e1);
    });
  };
  if (sc.at(p, U'-') && body(p + 1)) return true;
  return body(p);
}

bool decimalPair(const Scanner& sc, double& a, double& b) {
  size_t firstEnd = 0, secondStart = 0, secondEnd = 0;
  bool ok = decimal(sc, 0, firstEnd, [&](size_t e1) {
    return sc.spaces(e1, [&](size_t e2) {
      char32_t c = sc.get(e2);
      // The spaces before this point are taken greedily, so for "21.03 105.85" the step above
      // gives back the space, which then serves as the separator.
      if (e2 >= sc.size() || !(c == U',' || c == U';' || isWhiteSpace(c))) return false;
      return sc.spaces(e2 + 1, [&](size_t e3) {
        secondStart = e3;
        // The second number has to reach the end of the text; otherwise an address that starts
        // with two numbers would pass as a pair.
        return decimal(sc, e3, secondEnd, [&](size_t e4) { return e4 == sc.size(); });
      });
    });
  });
  if (!ok) return false;
  a = readDecimal(ascii(sc.slice(0, firstEnd)));
  b = readDecimal(ascii(sc.slice(secondStart, secondEnd)));
  return true;
}

// ---- addresses ----------------------------------------------------------------

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string joinWords(const std::vector<std::string_view>& w, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out.push_back(' ');
    out += w[i];
  }
  return out;
}

// When `text` starts with `word`, then white space, then at least one more
// character: the text after that white space.
std::optional<std::string_view> afterPrefixWord(std::string_view text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return std::nullopt;
  size_t p = word.size();
  size_t len = whiteSpaceAt(text, p);
  // White space must follow, so "quan" does not match "quang trung" and "p" does not match
  // "phuong".
  if (len == 0) return std::nullopt;
  while (len > 0) {
    p += len;
    len = whiteSpaceAt(text, p);
  }
  // A unit word with nothing after it is no prefix: "quan" typed alone stays in the remainder and
  // becomes the street.
  if (p >= text.size()) return std::nullopt;
  return text.substr(p);
}

std::optional<std::string_view> afterAnyPrefix(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view word : prefixes) {
    if (auto rest = afterPrefixWord(text, word)) return rest;
  }
  return std::nullopt;
}

// Words before which a lone segment is cut (the multi-word ones as sequences).
size_t splitKeywordAt(const std::vector<std::string_view>& w, size_t i) {
  static const std::vector<std::vector<std::string_view>> kKeywords = {
      {"phuong"}, {"xa"}, {"thi", "tran"}, {"quan"}, {"huyen"}, {"thi", "xa"}, {"thanh", "pho"}, {"tp"}};
  for (const auto& keyword : kKeywords) {
    // The keyword must be followed by white space, that is by another word.
    if (i + keyword.size() >= w.size()) continue;
    bool match = true;
    for (size_t k = 0; k < keyword.size() && match; ++k) match = w[i + k] == keyword[k];
    if (match) return keyword.size();
  }
  return 0;
}

// Splits one folded segment before the unit words. A keyword's own words and
// the first word of the name after it never start a new piece, so "thi xa son
// tay", "phuong quan thanh" and "phuong phuong liet" stay whole.
std::vector<std::string> splitBeforeUnits(std::string_view segment) {
  // In "tran duy hung quan cau giay" the keyword at index 3 closes the piece "tran duy hung" and
  // opens "quan cau giay".
  std::vector<std::string_view> w = words(segment);
  std::vector<std::string> pieces;
  size_t pieceStart = 0, i = 0;
  while (i < w.size()) {
    size_t len = splitKeywordAt(w, i);
    if (len == 0) {
      ++i;
      continue;
    }
    if (i > pieceStart) {
      pieces.push_back(joinWords(w, pieceStart, i));
      pieceStart = i;
    }
    // splitKeywordAt accepts a keyword only with a word after it, so this jump does not pass the
    // end.
    i += len + 1;
  }
  if (pieceStart < w.size()) pieces.push_back(joinWords(w, pieceStart, w.size()));
  return pieces;
}

bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigitByte(char c) { return c >= '0' && c <= '9'; }
bool isWordByte(char c) { return isDigitByte(c) || isAsciiLower(c) || (c >= 'A' && c <= 'Z') || c == '_'; }

// Length of the house or alley number at the start of `text`, 0 when none:
// digits, an optional letter, then groups of "/" digits optional letter, and
// no letter, digit or underscore right after.
size_t houseNumberLength(std::string_view text) {
  std::vector<size_t> ends;
  size_t q = 0;
  auto unit = [&]() {
    size_t start = q;
    while (q < text.size() && isDigitByte(text[q])) ++q;
    if (q == start) return false;
    if (q < text.size() && isAsciiLower(text[q])) ++q;
    ends.push_back(q);
    return true;
  };
  if (!unit()) return 0;
  while (q + 1 < text.size() && text[q] == '/' && isDigitByte(text[q + 1])) {
    ++q;
    unit();
  }
  // Takes the longest end with no word byte after it. For "12/5ab" the end at 5 is followed by b,
  // so the end at 2 is used and the number is 12; "12ab" has only the end at 3 and yields 0.
  for (size_t k = ends.size(); k-- > 0;) {
    if (ends[k] >= text.size() || !isWordByte(text[ends[k]])) return ends[k];
  }
  return 0;
}

std::string_view skipWhiteSpace(std::string_view text) {
  size_t p = 0;
  while (size_t len = whiteSpaceAt(text, p)) p += len;
  return text.substr(p);
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (isAsciiLower(c)) c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace

// The box is min lon, min lat, max lon, max lat, and its edges count as inside.
bool pointInBounds(double lon, double lat, const BBox& b) {
  return b[0] <= lon && lon <= b[2] && b[1] <= lat && lat <= b[3];
}

double dmsToDegrees(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                    std::string_view hemisphere) {
  // 21°1'42"N gives 21 + 1/60 + 42/3600, about 21.0283. S and W negate the whole sum, not just the
  // degrees.
  double value = readDecimal(std::string(degrees)) + readDecimal(std::string(minutes)) / 60 +
                 readDecimal(std::string(seconds)) / 3600;
  if (hemisphere == "S" || hemisphere == "s" || hemisphere == "W" || hemisphere == "w") value = -value;
  return value;
}

std::optional<ParsedCoordinate> parseCoordinate(std::string_view text) {
  std::u32string cps = utf8::decode(trimWhiteSpace(text));
  Scanner sc(cps);
  double a = 0, b = 0;
  if (!mapLink(sc, a, b) && !dms(sc, a, b) && !decimalPair(sc, a, b)) return std::nullopt;
  if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
  ParsedCoordinate c;
  c.lat = a;
  c.lon = b;
  // A first number beyond 90 cannot be a latitude, so "105.85, 21.03" is turned round. Otherwise
  // the order changes only if the pair lies outside the Hanoi box as typed and inside it when
  // reversed.
  if (std::fabs(a) > 90 || (!pointInBounds(b, a, HANOI_BOUNDS) && pointInBounds(a, b, HANOI_BOUNDS))) {
    c.lat = b;
    c.lon = a;
    c.swapped = true;
  }
  // Checked after the swap: "95, 100" is turned round, its latitude of 100 fails, and parseQuery
  // then reads the text as an address.
  if (std::fabs(c.lat) > 90 || std::fabs(c.lon) > 180) return std::nullopt;
  c.inHanoi = pointInBounds(c.lon, c.lat, HANOI_BOUNDS);
  return c;
}

ParsedAddress parseAddress(std::string_view text) {
  ParsedAddress out;
  out.raw = std::string(trimWhiteSpace(text));
  out.text = fold(text);

  std::vector<std::string> segments;
  size_t start = 0;
  // Runs one step past the last byte to close the final piece. The separators are ASCII and cannot
  // occur inside a multi-byte UTF-8 character, so cutting at bytes splits none.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == ';' || text[i] == '\n') {
      std::string piece = fold(text.substr(start, i - start));
      if (!piece.empty()) segments.push_back(std::move(piece));
      start = i + 1;
    }
  }
  // Unit words cut the text only when it gave a single segment; with several, the typed separators
  // stand.
  if (segments.size() == 1) segments = splitBeforeUnits(segments[0]);

  std::vector<std::string> remainder;
  for (const std::string& segment : segments) {
    // The first ward wins: a second one fails !out.ward, matches no later branch and ends up in
    // the remainder. The same holds for a second district.
    if (auto rest = afterAnyPrefix(segment, {"phuong", "p", "xa", "x", "thi tran", "tt"}); rest && !out.ward) {
      out.ward = std::string(*rest);
    } else if (auto rest2 = afterAnyPrefix(segment, {"quan", "q", "huyen", "h", "thi xa", "tx"}); rest2 && !out.district) {
      out.district = std::string(*rest2);
    } else if (segment == "ha noi" || segment == "hn" || segment == "tp ha noi" || segment == "tp hn" ||
               segment == "thanh pho ha noi" || segment == "thanh pho hn") {
      // The city itself: dropped.
    } else {
      remainder.push_back(segment);
    }
  }

  std::string joined;
  for (size_t i = 0; i < remainder.size(); ++i) {
    if (i) joined.push_back(' ');
    joined += remainder[i];
  }
  std::string_view rest = joined;
  // "so nha" must come before "so": for "so nha 12", cutting just "so" would leave "nha 12", with
  // no number at the front.
  if (auto r = afterAnyPrefix(rest, {"so nha", "so", "sn"})) rest = *r;

  if (size_t len = houseNumberLength(rest)) {
    out.houseNumber = upperAscii(rest.substr(0, len));
    rest = skipWhiteSpace(rest.substr(len));
  }

  static constexpr std::array<std::string_view, 5> kAlleyWords = {"ngo", "ng", "ngach", "hem", "kiet"};
  // Each round takes one alley off the front: "12 ngach 3 ngo 45 tran duy hung" yields number 12,
  // then ngach 3, then ngo 45, and leaves the street.
  while (true) {
    bool found = false;
    for (std::string_view word : kAlleyWords) {
      auto after = afterPrefixWord(rest, word);
      if (!after) continue;
      size_t len = houseNumberLength(*after);
      // An alley word without a number belongs to the name, as in "ngo quyen".
      if (len == 0) continue;
      // "ng" is stored as "ngo", which leaves four types for alleyLabel. The number keeps its
      // lower-case letter, unlike the house number.
      out.alleys.push_back({word == "ng" ? "ngo" : std::string(word), std::string(after->substr(0, len))});
      rest = skipWhiteSpace(after->substr(len));
      found = true;
      break;
    }
    if (!found) break;
  }

  std::string_view street = trimWhiteSpace(rest);
  if (!street.empty()) out.street = std::string(street);
  return out;
}

ParsedQuery parseQuery(std::string_view text) {
  if (trimWhiteSpace(text).empty()) return std::monostate{};
  // Coordinates come first, so two bare numbers such as "12 5" are a position, not a house number.
  if (auto c = parseCoordinate(text)) return *c;
  return parseAddress(text);
}

SearchResult coordinateResult(const ParsedCoordinate& c) {
  SearchResult r;
  std::string note;
  if (c.swapped) note = "Đã hiểu là (vĩ độ, kinh độ) sau khi đảo thứ tự.";
  if (!c.inHanoi) note += std::string(note.empty() ? "" : " ") + "Tọa độ nằm ngoài phạm vi Hà Nội.";
  if (note.empty()) note = "Vị trí đúng theo tọa độ bạn nhập.";
  r.id = "coord:" + json::formatNumber(c.lat) + "," + json::formatNumber(c.lon);
  r.title = json::toFixed(c.lat, 6) + ", " + json::toFixed(c.lon, 6);
  r.subtitle = "Tọa độ WGS84";
  r.kind = "coordinate";
  r.lon = c.lon;
  r.lat = c.lat;
  r.confidence = "exact";
  r.note = note;
  r.source = "Người dùng nhập";
  r.score = 100;
  return r;
}

std::string alleyLabel(const Alley& a) {
  // A type other than the first three reads as "kiệt", so a new word in kAlleyWords needs its own
  // branch here.
  std::string word = a.type == "ngo" ? "ngõ" : a.type == "ngach" ? "ngách" : a.type == "hem" ? "hẻm" : "kiệt";
  return word + " " + a.value;
}

// wardText and districtText replace the default wording when not empty, and are ignored when the
// address has no ward or district.
std::string describeAddress(const ParsedAddress& p, std::string_view wardText, std::string_view districtText) {
  std::vector<std::string> parts;
  if (p.houseNumber) parts.push_back("số " + *p.houseNumber);
  for (const Alley& a : p.alleys) parts.push_back(alleyLabel(a));
  if (p.street) parts.push_back("đường/địa danh “" + *p.street + "”");
  if (p.ward) parts.push_back(wardText.empty() ? "phường/xã “" + *p.ward + "”" : std::string(wardText));
  if (p.district) parts.push_back(districtText.empty() ? "quận/huyện cũ “" + *p.district + "”" : std::string(districtText));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += " · ";
    out += parts[i];
  }
  return out;
}

std::string describeQuery(std::string_view text) {
  ParsedQuery q = parseQuery(text);
  const auto* address = std::get_if<ParsedAddress>(&q);
  return address ? describeAddress(*address) : std::string();
}

std::string toJson(const ParsedAddress& p) {
  std::string alleys = "[";
  for (size_t i = 0; i < p.alleys.size(); ++i) {
    if (i) alleys.push_back(',');
    json::ObjectWriter(alleys).string("type", p.alleys[i].type).string("value", p.alleys[i].value).close();
  }
  alleys.push_back(']');
  std::string out;
  json::ObjectWriter w(out);
  w.string("kind", "address").string("raw", p.raw).string("text", p.text).raw("alleys", alleys);
  // Parts that were not found are left out rather than written as null, while alleys is written
  // even when empty.
  if (p.ward) w.string("ward", *p.ward);
  if (p.district) w.string("district", *p.district);
  if (p.houseNumber) w.string("houseNumber", *p.houseNumber);
  if (p.street) w.string("street", *p.street);
  w.close();
  return out;
}

std::string toJson(const ParsedCoordinate& c) {
  std::string out;
  json::ObjectWriter(out)
      .string("kind", "coordinate")
      .number("lat", c.lat)
      .number("lon", c.lon)
      .boolean("inHanoi", c.inHanoi)
      .boolean("swapped", c.swapped)
      .close();
  return out;
}

std::string toJson(const ParsedQuery& q) {
  if (const auto* c = std::get_if<ParsedCoordinate>(&q)) return toJson(*c);
  if (const auto* a = std::get_if<ParsedAddress>(&q)) return toJson(*a);
  return "null";
}

}  // namespace ordavia
