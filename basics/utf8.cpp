/*
 * Converts between UTF-8 bytes and code points, putting U+FFFD in place of whatever is malformed.
 * Decoding and encoding are separate passes; valid and repaired combine them, after a quick test
 * that lets pure ASCII skip both.
 */
#include "basics/utf8.hpp"

namespace ordavia::utf8 {

std::u32string decode(std::string_view text) {
  std::u32string out;
  // Each code point uses up at least one byte, so this is enough room.
  out.reserve(text.size());
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The lead byte fixes how many continuation bytes follow and the range the
    // first of them must lie in (no overlong forms, surrogates or values above U+10FFFF).
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) need = 2, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) need = 2, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) need = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) need = 3, hi = 0x8F;
    // Stray continuation bytes and bytes that cannot start a character, such as C0 or F5, are
    // replaced one at a time.
    if (need == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte. For E1 BB 87, cp goes from 0x1 to 0x7B to 0x1EC7.
    char32_t cp = c & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
    size_t k = 1;
    for (; k <= need && i + k < text.size(); ++k) {
      const unsigned char b = at(i + k);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    // k counts the bytes accepted, lead included. E1 BA followed by "x" stops at k = 2 of 3, gives
    // one U+FFFD, and the "x" is read afresh.
    out.push_back(k == need + 1 ? cp : kReplacement);
    i += k;  // a well-formed character, or the maximal invalid prefix replaced once
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  // Applied before the length is chosen, so the output is well-formed for any cp.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append(out, cp);
  return out;
}

namespace {
bool ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}
}  // namespace

// A malformed sequence comes back as the bytes of U+FFFD and so differs from the input, while a
// genuine U+FFFD in the text survives the round trip unchanged.
bool valid(std::string_view text) { return ascii(text) || encode(decode(text)) == text; }

std::string repaired(std::string_view text) {
  if (ascii(text)) return std::string(text);
  return encode(decode(text));
}

}  // namespace ordavia::utf8
