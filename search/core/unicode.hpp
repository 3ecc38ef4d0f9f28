// Unicode primitives for folding and query parsing (UTF-8 itself is in
// basics/utf8.hpp): canonical decomposition and composition, full lower-case mapping
// and the character classes the search needs. Tables: unicode_tables.hpp.
#pragma once

#include <string>
#include <string_view>

namespace ordavia::unicode {

// Canonical combining class of a code point (0 for starters).
unsigned combiningClass(char32_t cp);
// Canonical decomposition (NFD) with canonical ordering of combining marks.
std::u32string nfd(std::u32string_view text);
// Canonical composition (NFC).
std::u32string nfc(std::u32string_view text);
// Full default lower-case mapping, Final_Sigma included, without language rules.
std::u32string toLower(std::u32string_view text);
// Appends the context-free full lower-case mapping of one code point.
void appendLower(std::u32string& out, char32_t cp);

// True for general categories L* and N*.
bool isLetterOrNumber(char32_t cp);
bool isCased(char32_t cp);
bool isCaseIgnorable(char32_t cp);
// The white space of query parsing and trimming: tab, LF, VT, FF, CR, space,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
bool isWhiteSpace(char32_t cp);
inline bool isAsciiDigit(char32_t cp) { return cp >= U'0' && cp <= U'9'; }

}  // namespace ordavia::unicode
