// The C API of the text core for JavaScript: folding, the other
// normalisations and query parsing. Text arrives as UTF-8 (pointer, length);
// results are length-prefixed buffers (buffer.hpp); structured values are JSON.
#include <emscripten/emscripten.h>

#include <cstdlib>

#include "search/core/fold.hpp"
#include "search/core/parse.hpp"
#include "search/wasm/buffer.hpp"

using ordavia::wasm::toBuffer;
using ordavia::wasm::view;

extern "C" {

EMSCRIPTEN_KEEPALIVE void* ord_alloc(size_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void ord_free(void* p) { std::free(p); }

EMSCRIPTEN_KEEPALIVE uint8_t* ord_fold(const char* text, size_t size) { return toBuffer(ordavia::fold(view(text, size))); }

EMSCRIPTEN_KEEPALIVE uint8_t* ord_display_form(const char* text, size_t size) {
  return toBuffer(ordavia::displayForm(view(text, size)));
}

EMSCRIPTEN_KEEPALIVE uint8_t* ord_strip_street_prefix(const char* text, size_t size) {
  return toBuffer(ordavia::stripStreetPrefix(view(text, size)));
}

EMSCRIPTEN_KEEPALIVE uint8_t* ord_export_slug(const char* text, size_t size) {
  return toBuffer(ordavia::exportSlug(view(text, size)));
}

// JSON: null, a ParsedCoordinate or a ParsedAddress.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_parse_query(const char* text, size_t size) {
  return toBuffer(ordavia::toJson(ordavia::parseQuery(view(text, size))));
}

// JSON: null or a ParsedCoordinate.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_parse_coordinate(const char* text, size_t size) {
  auto c = ordavia::parseCoordinate(view(text, size));
  return toBuffer(c ? ordavia::toJson(*c) : std::string("null"));
}

// JSON: a ParsedAddress.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_parse_address(const char* text, size_t size) {
  return toBuffer(ordavia::toJson(ordavia::parseAddress(view(text, size))));
}

EMSCRIPTEN_KEEPALIVE double ord_dms_to_degrees(const char* degrees, size_t degreesSize, const char* minutes,
                                               size_t minutesSize, const char* seconds, size_t secondsSize,
                                               const char* hemisphere, size_t hemisphereSize) {
  return ordavia::dmsToDegrees(view(degrees, degreesSize), view(minutes, minutesSize), view(seconds, secondsSize),
                               view(hemisphere, hemisphereSize));
}

// JSON: the SearchResult of a coordinate.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_coordinate_result(double lat, double lon, int inHanoi, int swapped) {
  std::string out;
  ordavia::appendJson(out, ordavia::coordinateResult({lat, lon, inHanoi != 0, swapped != 0}));
  return toBuffer(out);
}

// Takes a ParsedAddress as JSON; returns the description, or a buffer starting
// with "\x01" followed by the error when the JSON is not a ParsedAddress.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_describe_address(const char* json, size_t size) {
  auto parsed = ordavia::parsedAddressFromJson(view(json, size));
  if (!parsed) return toBuffer("\x01" + parsed.error());
  return toBuffer(ordavia::describeAddress(*parsed));
}

}  // extern "C"
