/*
 * Turns UTF-8 text into search keys, display text and slugs, and measures white space by byte
 * position. The normalisers decode to code points, then copy what they keep while a pending flag
 * stands for the run just dropped. The white-space functions work on bytes instead, so trimming
 * can return a view into the caller's text, valid only as long as that text.
 */
#include "search/core/fold.hpp"

#include <array>

#include "basics/utf8.hpp"
#include "search/core/unicode.hpp"

namespace ordavia {
namespace {

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Steps 1–4 shared by `fold` and `exportSlug`: NFD, marks removed, đ/Đ → d,
// full lower case.
std::u32string stripMarksAndLower(std::string_view text) {
  std::u32string decomposed = unicode::nfd(utf8::decode(text));
  std::u32string kept;
  kept.reserve(decomposed.size());
  for (char32_t cp : decomposed) {
    if (cp >= 0x300 && cp <= 0x36F) continue;
    // đ and Đ have no canonical decomposition, so NFD leaves them whole and they need their own
    // mapping.
    kept.push_back(cp == 0x110 || cp == 0x111 ? U'd' : cp);
  }
  return unicode::toLower(kept);
}

bool isFoldKept(char32_t cp) { return cp == U'/' || unicode::isLetterOrNumber(cp); }

}  // namespace

std::string fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  // ASCII has no marks and NFD leaves it unchanged, so this shortcut gives the same key without
  // decoding.
  if (isAscii(text)) {
    for (char c : text) {
      char32_t cp = static_cast<unsigned char>(c);
      if (isFoldKept(cp)) {
        // The space is written only before a later kept character, so runs at either end vanish: "
        // A, b " gives "a b".
        if (pendingSpace && !out.empty()) out.push_back(' ');
        pendingSpace = false;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      } else {
        pendingSpace = true;
      }
    }
    return out;
  }
  for (char32_t cp : stripMarksAndLower(text)) {
    if (isFoldKept(cp)) {
      if (pendingSpace && !out.empty()) out.push_back(' ');
      pendingSpace = false;
      utf8::append(out, cp);
    } else {
      pendingSpace = true;
    }
  }
  return out;
}

std::string displayForm(std::string_view text) {
  // Marks and punctuation stay, unlike in fold: "Hồ,  Ao" becomes "hồ, ao".
  std::u32string lowered = unicode::toLower(unicode::nfc(utf8::decode(text)));
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (char32_t cp : lowered) {
    if (unicode::isWhiteSpace(cp)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !out.empty()) out.push_back(' ');
    pendingSpace = false;
    utf8::append(out, cp);
  }
  return out;
}

size_t whiteSpaceAt(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  unsigned char c = static_cast<unsigned char>(text[pos]);
  size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (pos + len > text.size()) return 0;
  std::u32string cp = utf8::decode(text.substr(pos, len));
  return cp.size() == 1 && unicode::isWhiteSpace(cp[0]) ? len : 0;
}

size_t whiteSpaceBefore(std::string_view text, size_t end) {
  // White space is at most three bytes long in UTF-8.
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    // The length must match exactly, so that the character found ends at `end` and not before or
    // beyond it.
    if (whiteSpaceAt(text, end - len) == len) return len;
  }
  return 0;
}

std::string_view trimWhiteSpace(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t len = whiteSpaceAt(text, begin);
    if (len == 0) break;
    begin += len;
  }
  while (end > begin) {
    size_t len = whiteSpaceBefore(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::string stripStreetPrefix(std::string_view folded) {
  static constexpr std::array<std::string_view, 8> kWords = {"duong", "pho", "ph", "d", "dai lo", "quoc lo", "ql", "tinh lo"};
  for (std::string_view word : kWords) {
    // Requiring white space after the word keeps "ph" from matching "pho hue", and leaves a lone
    // "pho" whole. Only one word goes: "duong pho hue" gives "pho hue".
    if (folded.substr(0, word.size()) == word && whiteSpaceAt(folded, word.size()) > 0) {
      return std::string(trimWhiteSpace(folded.substr(word.size())));
    }
  }
  return std::string(trimWhiteSpace(folded));
}

std::string exportSlug(std::string_view title) {
  std::string out;
  bool pendingHyphen = false;
  for (char32_t cp : stripMarksAndLower(title)) {
    // Only ASCII passes, which makes the cast to char lossless. The slash fold keeps is a
    // separator here: "52/11 Hàng" gives "52-11-hang".
    if ((cp >= U'a' && cp <= U'z') || unicode::isAsciiDigit(cp)) {
      if (pendingHyphen && !out.empty()) out.push_back('-');
      pendingHyphen = false;
      out.push_back(static_cast<char>(cp));
    } else {
      pendingHyphen = true;
    }
  }
  return out.empty() ? std::string("lop") : out;
}

}  // namespace ordavia
