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

// The parse line of typed text: the description of its address parse, "" otherwise.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_describe_query(const char* text, size_t size) {
  return toBuffer(ordavia::describeQuery(view(text, size)));
}

}  // extern "C"
