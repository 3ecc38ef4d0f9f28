/*
 * Normalizes, lower-cases and classifies code points by binary search in generated-style sorted
 * tables, with Hangul syllables computed instead of looked up. nfc first runs nfd, whose ordering
 * of marks its composing pass relies on. toLower handles the one letter that depends on its
 * neighbours and leaves the rest to appendLower.
 */
#include "search/core/unicode.hpp"

#include <algorithm>

#include "search/core/unicode_tables.hpp"

namespace ordavia::unicode {
namespace {

using namespace ordavia::unicode_tables;


// Hangul syllable arithmetic (Unicode chapter 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
// kTBase lies one below the first trailing consonant, so index 0 means "none" and kTCount is 27 +
// 1.
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// The last range starting at or before cp is the only one that can hold it, provided ranges are
// sorted and disjoint. With 10–20 and 30–40, 25 lands on the first and fails its end.
bool inRanges(const CodeRange* ranges, size_t size, char32_t cp) {
  const CodeRange* end = ranges + size;
  const CodeRange* it = std::upper_bound(ranges, end, cp, [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

const Mapping* findMapping(const Mapping* table, size_t size, char32_t cp) {
  const Mapping* end = table + size;
  const Mapping* it = std::lower_bound(table, end, cp, [](const Mapping& m, char32_t c) { return m.codePoint < c; });
  return it != end && it->codePoint == cp ? it : nullptr;
}

// Returns 0 when the pair does not compose. Hangul goes in two steps: U+1112 and U+1161 give
// U+D558, which with U+11AB gives U+D55C.
char32_t composePair(char32_t a, char32_t b) {
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  }
  // Only a syllable without a trailing consonant can take one, hence the remainder test.
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase && b < kTBase + kTCount) {
    return a + (b - kTBase);
  }
  const CompositionPair* end = compositions + compositionsSize;
  const CompositionPair* it = std::lower_bound(compositions, end, std::pair{a, b}, [](const CompositionPair& p, std::pair<char32_t, char32_t> key) {
    return p.first != key.first ? p.first < key.first : p.second < key.second;
  });
  return it != end && it->first == a && it->second == b ? it->composite : 0;
}

}  // namespace


unsigned combiningClass(char32_t cp) {
  if (cp < 0x300) return 0;
  const ClassRange* end = combiningClasses + combiningClassesSize;
  const ClassRange* it = std::upper_bound(combiningClasses, end, cp, [](char32_t c, const ClassRange& r) { return c < r.first; });
  return it != combiningClasses && cp <= (it - 1)->last ? (it - 1)->combiningClass : 0;
}

std::u32string nfd(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size() + 8);
  for (char32_t cp : text) {
    if (cp < 0xC0) {
      out.push_back(cp);
    } else if (cp >= kSBase && cp < kSBase + kSCount) {
      // U+D55C has s = 10588: 10588 / 588 = 18 gives U+1112, remainder 4 gives U+1161 and then
      // U+11AB.
      char32_t s = cp - kSBase;
      out.push_back(kLBase + s / kNCount);
      out.push_back(kVBase + (s % kNCount) / kTCount);
      if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    } else if (const Mapping* m = findMapping(decompositions, decompositionsSize, cp)) {
      // Appended as it stands and not decomposed again, so the table must hold full
      // decompositions.
      out.append(mappingPool + m->offset, m->length);
    } else {
      out.push_back(cp);
    }
  }
  // Canonical ordering: a stable sort of each run of non-starters by class.
  size_t i = 0;
  while (i < out.size()) {
    if (combiningClass(out[i]) == 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < out.size() && combiningClass(out[j]) != 0) ++j;
    if (j - i > 1) {
      // Stable, because marks of equal class must keep their order. U+0302 (230) followed by
      // U+0323 (220) is swapped.
      std::stable_sort(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(j),
                       [](char32_t a, char32_t b) { return combiningClass(a) < combiningClass(b); });
    }
    i = j;
  }
  return out;
}

std::u32string nfc(std::u32string_view text) {
  std::u32string d = nfd(text);
  if (d.empty()) return d;
  std::u32string out;
  out.reserve(d.size());
  size_t starter = std::u32string::npos;  // index in `out` of the last starter
  unsigned lastClass = 0;
  for (char32_t cp : d) {
    unsigned cls = combiningClass(cp);
    if (starter != std::u32string::npos) {
      // Blocked when a character between has class 0 or a class >= this one.
      bool adjacent = starter + 1 == out.size();
      bool blocked = !adjacent && (lastClass == 0 || lastClass >= cls);
      if (!blocked) {
        if (char32_t c = composePair(out[starter], cp)) {
          // The mark is absorbed, so lastClass stays and the next one may still be adjacent: e,
          // U+0323, U+0302 becomes U+1EB9, then U+1EC7.
          out[starter] = c;
          continue;
        }
      }
    }
    // Marks ahead of the first starter have nothing to join and are copied.
    if (cls == 0) starter = out.size();
    lastClass = cls;
    out.push_back(cp);
  }
  return out;
}

// Appends instead of returning a value because one code point may lower to several.
void appendLower(std::u32string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(cp >= U'A' && cp <= U'Z' ? cp + 32 : cp);
    return;
  }
  if (const Mapping* m = findMapping(lowerMappings, lowerMappingsSize, cp)) {
    out.append(mappingPool + m->offset, m->length);
  } else {
    out.push_back(cp);
  }
}

std::u32string toLower(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp == 0x3A3) {
      // Final_Sigma: preceded by a cased letter and not followed by one,
      // skipping case-ignorable characters on both sides.
      bool before = false;
      // Tests k before decrementing it, so i = 0 ends at once without wrapping.
      for (size_t k = i; k-- > 0;) {
        if (isCaseIgnorable(text[k])) continue;
        before = isCased(text[k]);
        break;
      }
      bool after = false;
      for (size_t k = i + 1; k < text.size(); ++k) {
        if (isCaseIgnorable(text[k])) continue;
        after = isCased(text[k]);
        break;
      }
      // The Σ ending ΟΔΟΣ becomes ς (U+03C2); one standing alone becomes σ (U+03C3).
      out.push_back(before && !after ? 0x3C2 : 0x3C3);
      continue;
    }
    appendLower(out, cp);
  }
  return out;
}

bool isLetterOrNumber(char32_t cp) {
  if (cp < 0x80) return (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || isAsciiDigit(cp);
  return inRanges(letterOrNumberRanges, letterOrNumberRangesSize, cp);
}

bool isCased(char32_t cp) { return inRanges(casedRanges, casedRangesSize, cp); }

bool isCaseIgnorable(char32_t cp) { return inRanges(caseIgnorableRanges, caseIgnorableRangesSize, cp); }

// The same set as \s in JavaScript: U+FEFF counts, U+0085 and U+200B do not.
bool isWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace ordavia::unicode
