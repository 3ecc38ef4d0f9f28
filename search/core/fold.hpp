// The text normalisations of the application: `fold` (the one search key of
// Vietnamese text, with and without diacritics), `displayForm` (lower-case
// text for containment tests on display names), `stripStreetPrefix` and
// `exportSlug` (file names of exported layers). All take and return UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ordavia {

// NFD, marks U+0300–U+036F removed, đ/Đ → d, full lower case, every run of
// characters other than letters, numbers and "/" → one space, trimmed.
std::string fold(std::string_view text);
// NFC, full lower case, runs of white space → one space, trimmed.
std::string displayForm(std::string_view text);
// Folded text without one leading street-type word (duong, pho, ph, d, dai lo,
// quoc lo, ql, tinh lo) that is followed by white space; trimmed.
std::string stripStreetPrefix(std::string_view folded);
// NFD, marks removed, đ/Đ → d, lower case, runs outside a–z0–9 → "-", the end
// hyphens removed; "lop" when nothing is left.
std::string exportSlug(std::string_view title);
// Text without white space (the parser's set) at both ends.
std::string_view trimWhiteSpace(std::string_view text);
// Byte length of the white-space character at byte `pos`, 0 when there is none.
size_t whiteSpaceAt(std::string_view text, size_t pos);
// Byte length of the white-space character that ends at byte `end`, 0 when there is none.
size_t whiteSpaceBefore(std::string_view text, size_t end);

}  // namespace ordavia
