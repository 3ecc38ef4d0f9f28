/*
 * Checks the text normalisation functions in two ways. The first tests compare tables of literal
 * inputs with the exact output expected. The rest compare fold and the unicode functions with
 * utf8proc: oracleFold rebuilds the folding from utf8procMap, oracleLower and oracleLetterOrNumber
 * without calling fold, so the two sides share little beyond the UTF-8 helpers. Every code point
 * is tried first, then random sequences for the effects that need several code points together.
 */
#include "search/core/fold.hpp"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>
#include <string>
#include <vector>

#include "basics/utf8.hpp"
#include "search/core/unicode.hpp"

namespace ordavia {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(Fold, Examples) {
  const std::vector<Case> cases = {
      {"Ngõ 165 Cầu Giấy", "ngo 165 cau giay"},
      {"Phường Văn Miếu - Quốc Tử Giám", "phuong van mieu quoc tu giam"},
      {"Hẻm 52/11/76 Phố Gia Quất", "hem 52/11/76 pho gia quat"},
      {"ĐẠI LỘ THĂNG LONG", "dai lo thang long"},
      {"St. Joseph's", "st joseph s"},
      {"  Phố   Huế  ", "pho hue"},
      {"", ""},
      {"-- ,;. !?", ""},
      {"say \"Hà Nội\"", "say ha noi"},
      {"đường Đê La Thành", "duong de la thanh"},
      // NFC and NFD spellings fold alike.
      {"Ho\u0302\u0300 Hoa\u0300n Kie\u0302\u0301m", "ho hoan kiem"},
      // Only U+0110/U+0111 become d: the look-alike U+00D0 lower-cases to U+00F0 and stays.
      {"\u00D0UONG", "\u00F0uong"},
      // Letters with marks outside U+0300–U+036F keep them; other scripts stay.
      {"Søndergade", "søndergade"},
      {"東京 駅", "東京 駅"},
      // Numbers of every kind are kept; symbols and punctuation separate.
      {"Tầng ²3 ★ №5", "tang ²3 5"},
      // Full lower-case mapping; U+0130 decomposes to I + U+0307 first.
      {"\u0130STANBUL", "istanbul"},
      {"ΟΔΟΣ", "οδο\u03C2"},  // final sigma
      {"non\u00A0breaking\u3000space\u200Bzero", "non breaking space zero"},
  };
  // The input is printed on failure because the loop gives every row the same line number.
  for (const auto& c : cases) EXPECT_EQ(fold(c.input), c.expected) << c.input;
}

// A malformed byte acts like punctuation: it parts "ab" from "cd", and the cut-off lead byte at
// the end leaves no trailing space.
TEST(Fold, InvalidUtf8BecomesSeparator) {
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, and
  // "cd" would be read as part of it.
  EXPECT_EQ(fold(std::string("ab\xFF" "cd\xC3")), "ab cd");
  EXPECT_EQ(fold(std::string("\xED\xA0\x80x")), "x");  // an encoded surrogate
}

// Unlike fold, the display form keeps marks and punctuation, so U+0130 yields i plus U+0307 here
// and a bare i there. Sigma depends on its place: the one ending the first word becomes U+03C2,
// the one starting the second U+03C3.
TEST(DisplayForm, Examples) {
  const std::vector<Case> cases = {
      {"Hồ Hoàn Kiếm", "hồ hoàn kiếm"},
      {"Ho\u0302\u0300  Hoa\u0300n\tKie\u0302\u0301m ", "hồ hoàn kiếm"},
      {"Đường Láng, (Đống Đa)", "đường láng, (đống đa)"},
      {"  Somerset   Grand Hanoi ", "somerset grand hanoi"},
      {"\u0130", "i\u0307"},
      {"ΟΔΟΣ ΣΑ", "οδο\u03C2 \u03C3α"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(displayForm(c.input), c.expected) << c.input;
}

// A street word goes only when white space and more text follow, so "pho" and "photo" stay.
// "phuong" names a ward, not a street, and is left alone.
TEST(StripStreetPrefix, Examples) {
  const std::vector<Case> cases = {
      {"pho hue", "hue"},
      {"quoc lo 1", "1"},
      {"phuong ba dinh", "phuong ba dinh"},
      {"pho", "pho"},
      {"duong", "duong"},
      {"dai lo thang long", "thang long"},
      {"d lang", "lang"},
      {"duong  cau giay ", "cau giay"},
      {"ph kim ma", "kim ma"},
      {"ql 5", "5"},
      {"tinh lo 70", "70"},
      {"pho pho hue", "pho hue"},  // at most one word
      {"  ho hoan kiem", "ho hoan kiem"},
      {"photo", "photo"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripStreetPrefix(c.input), c.expected) << c.input;
}

// Letters that are still outside a–z after folding turn into separators, as in "s-ndergade". When
// nothing usable remains the slug is "lop", so it is never empty.
TEST(ExportSlug, Examples) {
  const std::vector<Case> cases = {
      {"Lô A1 — Đông Anh", "lo-a1-dong-anh"},
      {"---", "lop"},
      {"", "lop"},
      {"東京", "lop"},
      {"Quy hoạch 1/500 (bản 2)", "quy-hoach-1-500-ban-2"},
      {"  Søndergade  ", "s-ndergade"},
      {"\u212Aelvin", "kelvin"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportSlug(c.input), c.expected) << c.input;
}

TEST(TrimWhiteSpace, UsesTheParserSet) {
  EXPECT_EQ(trimWhiteSpace("\u00A0\u2003 a b\t\u3000\uFEFF"), "a b");
  EXPECT_EQ(trimWhiteSpace("\u200Ba\u200B"), "\u200Ba\u200B");  // zero-width space is not white space
  EXPECT_EQ(trimWhiteSpace(" \n "), "");
}

// ---- Comparison with utf8proc over every code point -------------------------

std::u32string utf8procMap(std::u32string_view text, utf8proc_option_t options) {
  std::string in = utf8::encode(text);
  utf8proc_uint8_t* out = nullptr;
  // The length is passed explicitly, so a U+0000 in the text is mapped like any other code point
  // instead of ending the string.
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(in.c_str()),
                                    static_cast<utf8proc_ssize_t>(in.size()), &out, options);
  // A negative count is a utf8proc error code; it fails the test and is read as length 0 below.
  EXPECT_GE(n, 0);
  std::string result(reinterpret_cast<char*>(out), n < 0 ? 0 : static_cast<size_t>(n));
  // utf8proc_map allocates its result with malloc and leaves the release to the caller.
  free(out);
  return utf8::decode(result);
}

// Maps each code point without looking at its neighbours, so a final sigma becomes U+03C3 here.
// Inputs compared through this function must not contain one.
std::u32string oracleLower(std::u32string_view text) {
  std::u32string out;
  for (char32_t cp : text) {
    if (cp == 0x130) {
      out += U"i\u0307";  // the one unconditional full mapping of more than one code point
    } else {
      out.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
  }
  return out;
}

// Marks are not in the list, so a mark outside U+0300–U+036F acts as a separator in oracleFold.
bool oracleLetterOrNumber(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// The order matters: decomposing first splits the accents off, so that the range check can drop
// them before lower-casing.
std::string oracleFold(std::u32string_view text) {
  std::u32string d = utf8procMap(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
  std::u32string kept;
  for (char32_t cp : d) {
    if (cp >= 0x300 && cp <= 0x36F) continue;
    // The barred D has no canonical decomposition, so it needs a mapping of its own. Both cases
    // are listed because lower-casing comes later.
    kept.push_back(cp == 0x110 || cp == 0x111 ? U'd' : cp);
  }
  std::string out;
  bool space = false;
  for (char32_t cp : oracleLower(kept)) {
    if (cp == U'/' || oracleLetterOrNumber(cp)) {
      // A separator is only remembered until the next kept character arrives. Leading and trailing
      // ones therefore vanish and runs shrink to one space: " a - b " gives "a b".
      if (space && !out.empty()) out.push_back(' ');
      space = false;
      utf8::append(out, cp);
    } else {
      space = true;
    }
  }
  return out;
}

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

TEST(FoldOracle, EveryCodePointMatchesUtf8proc) {
  size_t mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not valid in UTF-8, so they could not reach fold unchanged.
    if (isSurrogate(cp)) continue;
    // Surround the code point so that a lone mark or separator is visible.
    std::u32string text = U"a";
    text.push_back(cp);
    text += U"b";
    std::string expected = oracleFold(text);
    std::string actual = fold(utf8::encode(text));
    // The counter moves only on a mismatch; the first ten are printed and the final check still
    // sees the total.
    if (expected != actual && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(cp) << ": " << actual << " vs " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(FoldOracle, EveryCodePointPropertiesMatchUtf8proc) {
  size_t mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (isSurrogate(cp)) continue;
    bool ok = unicode::isLetterOrNumber(cp) == oracleLetterOrNumber(cp) &&
              unicode::combiningClass(cp) == utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->combining_class;
    std::u32string one(1, cp);
    ok = ok && unicode::nfd(one) == utf8procMap(one, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    // Even a lone code point can change under composition: U+212A becomes a plain K.
    ok = ok && unicode::nfc(one) == utf8procMap(one, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    std::u32string lower;
    unicode::appendLower(lower, cp);
    ok = ok && lower == oracleLower(one);
    if (!ok && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(cp);
  }
  EXPECT_EQ(mismatches, 0u);
}

// Random strings of starters and combining marks exercise canonical ordering
// and composition, which single code points do not reach.
TEST(FoldOracle, RandomMarkSequencesNormaliseLikeUtf8proc) {
  std::vector<char32_t> pool;
  for (char32_t cp = 0x20; cp < 0x2000; ++cp) {
    // U+03A3 is left out: its context-dependent lower case (final sigma) has no utf8proc counterpart.
    if (cp != 0x3A3 && utf8proc_category(static_cast<utf8proc_int32_t>(cp)) != UTF8PROC_CATEGORY_CN) pool.push_back(cp);
  }
  // These compose or reorder with each other: U+1100 and U+1161 join to U+AC00, and U+11A8 then
  // makes U+AC01. U+1E0A followed by U+0323 has to be taken apart and recomposed as U+1E0C plus
  // U+0307.
  for (char32_t cp : {0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0x0F71, 0x0F72, 0x0F74, 0x1E0A, 0x0323, 0x0307, 0x05B0, 0x05B4}) {
    pool.push_back(cp);
  }
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  for (int round = 0; round < 200000; ++round) {
    std::u32string text;
    int n = length(rng);
    for (int i = 0; i < n; ++i) text.push_back(pool[pick(rng)]);
    // ASSERT leaves the test at the first differing string, so one fault does not print thousands
    // of failures.
    ASSERT_EQ(unicode::nfd(text), utf8procMap(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE)))
        << utf8::encode(text);
    ASSERT_EQ(unicode::nfc(text), utf8procMap(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE)))
        << utf8::encode(text);
    ASSERT_EQ(fold(utf8::encode(text)), oracleFold(text)) << utf8::encode(text);
  }
}

}  // namespace
}  // namespace ordavia
