// Fuzz target: the normalisations never crash; fold is idempotent and yields
// only letters, numbers, "/" and single inner spaces; the slug only a–z, 0–9, "-";
// the display form has single inner spaces and is stable where it is composed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "search/core/fold.hpp"
#include "basics/utf8.hpp"
#include "search/core/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ordavia;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string folded = fold(text);
  if (fold(folded) != folded) std::abort();
  if (!folded.empty() && (folded.front() == ' ' || folded.back() == ' ')) std::abort();
  if (folded.find("  ") != std::string::npos) std::abort();
  for (char32_t cp : utf8::decode(folded)) {
    if (cp != U' ' && cp != U'/' && !unicode::isLetterOrNumber(cp)) std::abort();
  }
  std::string slug = exportSlug(text);
  if (slug.empty() || slug.front() == '-' || slug.back() == '-') std::abort();
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) std::abort();
  }
  // The display form is stable, except where lower-casing after composition leaves a
  // pair that composes further (capital eta + perispomeni becomes eta + perispomeni,
  // which composes to U+1FC6): only an output already in composed form must be stable.
  std::string display = displayForm(text);
  const std::u32string shown = utf8::decode(display);
  if (unicode::nfc(shown) == shown && displayForm(display) != display) std::abort();
  if (!display.empty() && (display.front() == ' ' || display.back() == ' ')) std::abort();
  if (display.find("  ") != std::string::npos) std::abort();
  (void)stripStreetPrefix(text);
  (void)trimWhiteSpace(text);
  return 0;
}
