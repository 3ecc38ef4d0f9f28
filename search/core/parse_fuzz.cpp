// Fuzz target: query parsing, its JSON forms and the JSON reader never crash;
// an address survives its JSON round trip; coordinates are in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "search/core/json.hpp"
#include "search/core/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ordavia;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedQuery q = parseQuery(text);
  if (const auto* c = std::get_if<ParsedCoordinate>(&q)) {
    if (!(std::fabs(c->lat) <= 90 && std::fabs(c->lon) <= 180)) std::abort();
    (void)coordinateResult(*c);
  }
  if (const auto* a = std::get_if<ParsedAddress>(&q)) {
    (void)describeAddress(*a);
    auto back = parsedAddressFromJson(toJson(*a));
    if (!back || back->raw != a->raw || back->text != a->text || back->alleys != a->alleys ||
        back->street != a->street || back->ward != a->ward || back->district != a->district ||
        back->houseNumber != a->houseNumber) {
      std::abort();
    }
  }
  if (!minijson::parse(toJson(q)).ok()) std::abort();
  (void)minijson::parse(text);
  (void)parsedAddressFromJson(text);
  return 0;
}
