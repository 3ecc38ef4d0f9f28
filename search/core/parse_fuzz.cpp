// Fuzz target: query parsing, its JSON forms and the JSON reader never crash;
// the JSON of a parse is always valid JSON; coordinates are in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "basics/json.hpp"
#include "search/core/parse.hpp"
#include "basics/utf8.hpp"
#include "search/core/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ordavia;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedQuery q = parseQuery(text);
  if (const auto* c = std::get_if<ParsedCoordinate>(&q)) {
    if (!(std::fabs(c->lat) <= 90 && std::fabs(c->lon) <= 180)) std::abort();
    (void)coordinateResult(*c);
  }
  if (const auto* a = std::get_if<ParsedAddress>(&q)) {
    if (describeAddress(*a) != describeQuery(text)) std::abort();
    auto back = json::parse(toJson(*a));
    // Malformed UTF-8 is written as U+FFFD; everything else comes back as it was.
    const std::string raw = utf8::encode(utf8::decode(a->raw));
    if (!back || back->find("raw") == nullptr || back->find("raw")->as_string() != raw) std::abort();
  }
  if (!json::parse(toJson(q)).ok()) std::abort();
  (void)json::parse(text);
  return 0;
}
