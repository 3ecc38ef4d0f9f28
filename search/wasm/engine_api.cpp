// The C API of the search engine for the search worker. A database image is
// written by JavaScript straight into a buffer from ord_db_alloc (SQLite's
// allocator), then handed over to ord_gazetteer_open; results come back as
// length-prefixed JSON buffers (buffer.hpp).
#include <emscripten/emscripten.h>
#include <sqlite3.h>

#include "search/core/engine.hpp"
#include "basics/json.hpp"
#include "search/wasm/buffer.hpp"

using ordavia::Gazetteer;
using ordavia::wasm::toBuffer;
using ordavia::wasm::view;

namespace {

std::string errorJson(const std::string& message) {
  std::string out;
  ordavia::json::ObjectWriter(out).string("error", message).close();
  return out;
}

}  // namespace

extern "C" {

// A buffer of `size` bytes for a database image, owned by SQLite once opened.
EMSCRIPTEN_KEEPALIVE unsigned char* ord_db_alloc(size_t size) {
  if (sqlite3_initialize() != SQLITE_OK) return nullptr;
  return static_cast<unsigned char*>(sqlite3_malloc64(size ? size : 1));
}

// Opens the image in `buffer` (always taken over) read-only, reads meta and the
// row count. Writes the handle to *handle (0 on failure) and returns
// {"meta":{…},"count":n} or {"error":"…"}.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_gazetteer_open(unsigned char* buffer, size_t size, Gazetteer** handle) {
  *handle = nullptr;
  auto db = Gazetteer::adopt(buffer, size);
  if (!db) return toBuffer(errorJson(db.error()));
  auto meta = db->readMeta();
  if (!meta) return toBuffer(errorJson(meta.error()));
  auto count = db->count();
  if (!count) return toBuffer(errorJson(count.error()));
  std::string metaJson;
  ordavia::json::ObjectWriter m(metaJson);
  for (const auto& [key, value] : *meta) m.string(key, value);
  m.close();
  std::string out;
  ordavia::json::ObjectWriter(out).raw("meta", metaJson).number("count", static_cast<double>(*count)).close();
  *handle = new Gazetteer(std::move(*db));
  return toBuffer(out);
}

// Answers typed text in one call: parse, description and results (answerQuery),
// as {"parsed":…,"description":"…","results":[…]} or {"error":"…"}. Without a
// database (null handle) an address has no results.
EMSCRIPTEN_KEEPALIVE uint8_t* ord_query(Gazetteer* handle, const char* text, size_t size, int limit) {
  auto answer = ordavia::answerQuery(handle, view(text, size), limit);
  if (!answer) return toBuffer(errorJson(answer.error()));
  return toBuffer(ordavia::toJson(*answer));
}

EMSCRIPTEN_KEEPALIVE void ord_gazetteer_close(Gazetteer* handle) { delete handle; }

}  // extern "C"
