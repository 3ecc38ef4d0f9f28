/*
 * Writes search hits as JSON text by appending to a string the caller owns; toJson wraps the
 * objects in an array, so no results give [].
 */
#include "search/core/search_result.hpp"

#include "basics/json.hpp"

namespace ordavia {

void appendJson(std::string& out, const SearchResult& r) {
  json::ObjectWriter w(out);
  w.string("id", r.id).string("title", r.title).string("subtitle", r.subtitle).string("kind", r.kind);
  w.number("lon", r.lon).number("lat", r.lat);
  if (r.bbox) {
    // The box is built as JSON text first and goes in raw, as an array of numbers.
    std::string box = "[";
    for (size_t i = 0; i < 4; ++i) {
      if (i) box.push_back(',');
      json::appendNumber(box, (*r.bbox)[i]);
    }
    box.push_back(']');
    w.raw("bbox", box);
  }
  w.string("confidence", r.confidence).string("note", r.note).string("source", r.source).number("score", r.score);
  w.close();
}

std::string toJson(const std::vector<SearchResult>& results) {
  std::string out = "[";
  for (size_t i = 0; i < results.size(); ++i) {
    if (i) out.push_back(',');
    appendJson(out, results[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace ordavia
