// Fuzz target: arbitrary bytes opened as a gazetteer (plain or gzip), read,
// searched and verified: errors are values, never crashes.
#include <cstdint>
#include <string>

#include "search/core/engine.hpp"
#include "search/core/gazetteer.hpp"
#include "search/core/database_file.hpp"
#include "basics/gzip.hpp"
#include "search/core/verify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ordavia;
  auto bytes = databaseBytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!bytes || bytes->size() > (8u << 20)) return 0;
  auto db = Gazetteer::open(*bytes);
  if (!db) return 0;
  if (!db->readMeta()) return 0;
  (void)db->count();
  for (const char* typed : {"Hồ Hoàn Kiếm", "34 Hàng Giấy", "ngõ 165 Cầu Giấy, phường Dịch Vọng", "phường Ba Đình", "h"}) {
    (void)searchGazetteer(*db, parseAddress(typed), 20);
  }
  (void)verifyGazetteer(*bytes);
  return 0;
}
