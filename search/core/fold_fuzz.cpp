// Fuzz target: the normalisations never crash; fold is idempotent and yields
// only letters, numbers, "/" and single inner spaces; the slug only a–z, 0–9, "-".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "search/core/fold.hpp"
#include "search/core/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ordavia;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string folded = fold(text);
  if (fold(folded) != folded) std::abort();
  if (!folded.empty() && (folded.front() == ' ' || folded.back() == ' ')) std::abort();
  if (folded.find("  ") != std::string::npos) std::abort();
  for (char32_t cp : unicode::decodeUtf8(folded)) {
    if (cp != U' ' && cp != U'/' && !unicode::isLetterOrNumber(cp)) std::abort();
  }
  std::string slug = exportSlug(text);
  if (slug.empty() || slug.front() == '-' || slug.back() == '-') std::abort();
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) std::abort();
  }
  std::string display = displayForm(text);
  if (displayForm(display) != display) std::abort();
  (void)stripStreetPrefix(text);
  (void)trimWhiteSpace(text);
  return 0;
}
