/*
 * Builds a quoted literal byte by byte, escaping what JSON or a surrounding script would misread
 * and copying other bytes, UTF-8 included, unchanged.
 */
#include "json_text.hpp"

#include <cstdio>

namespace ordavia {

std::string jsonQuote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Looks back one byte: "</script>" becomes "<\/script>", which cannot close a script
      // element, while "a/b" stays as it is.
      case '/': out += (i > 0 && text[i - 1] == '<') ? "\\/" : "/"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Together with the loop's own step this passes the whole three-byte sequence, so its
          // tail is not copied after the escape.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace ordavia
