// UTF-8 decoding and encoding. Malformed input is never passed on: it decodes
// to U+FFFD the way browsers' TextDecoder does (one for each maximal prefix of
// a sequence that cannot be completed, one for each other stray byte), and
// surrogates or values above U+10FFFF encode as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace ordavia::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8; overlong forms, surrogates and cut sequences become U+FFFD.
std::u32string decode(std::string_view text);
// Appends the UTF-8 form of one code point.
void append(std::string& out, char32_t cp);
// Encodes code points as UTF-8.
std::string encode(std::u32string_view text);
// True when `text` is well-formed UTF-8.
bool valid(std::string_view text);
// `text` with every malformed sequence replaced by U+FFFD (unchanged when valid).
std::string repaired(std::string_view text);

}  // namespace ordavia::utf8
