/*
 * Reduces, tidies and cuts up names: accents are dropped by looking each code point up in a table
 * of letter groups, while squeezing and splitting work byte by byte, and no call leaves state
 * behind.
 */
#include "common/text.hpp"

#include "basics/utf8.hpp"

namespace ordavia::text {

namespace {

// Each group: the base letter, then every Vietnamese letter that reduces to it.
constexpr std::string_view kGroups[] = {
    "aàáảãạăằắẳẵặâầấẩẫậ", "AÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬ", "eèéẻẽẹêềếểễệ", "EÈÉẺẼẸÊỀẾỂỄỆ",
    "iìíỉĩị",              "IÌÍỈĨỊ",              "oòóỏõọôồốổỗộơờớởỡợ", "OÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢ",
    "uùúủũụưừứửữự",        "UÙÚỦŨỤƯỪỨỬỮỰ",        "yỳýỷỹỵ", "YỲÝỶỸỴ", "dđ", "DĐ"};

char32_t base_of(char32_t cp) {
  if (cp < 0x80) return cp;
  for (auto g : kGroups) {
    auto cps = utf8::decode(g);
    // Starts at 1 because entry 0 is the base letter itself, which needs no change.
    for (size_t i = 1; i < cps.size(); ++i)
      if (cps[i] == cp) return cps[0];
  }
  return cp;
}

}  // namespace

std::string unaccent(std::string_view s) {
  std::string out;
  for (char32_t cp : utf8::decode(s)) {
    if (cp >= 0x300 && cp <= 0x36F) continue;  // combining marks of decomposed text
    utf8::append(out, base_of(cp));
  }
  return out;
}

std::string squeeze(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // Only remembers the gap; the space is written before the next visible character, so leading
      // and trailing white space never reach the output.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    // Empty input still yields one empty piece.
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace ordavia::text
