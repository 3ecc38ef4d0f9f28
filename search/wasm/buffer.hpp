// Results handed to JavaScript: one malloc'd block holding a little-endian
// 32-bit byte length followed by the UTF-8 bytes. The caller frees it with
// ord_free.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ordavia::wasm {

inline uint8_t* toBuffer(std::string_view text) {
  auto* out = static_cast<uint8_t*>(std::malloc(4 + text.size()));
  if (!out) return nullptr;
  auto n = static_cast<uint32_t>(text.size());
  std::memcpy(out, &n, 4);
  std::memcpy(out + 4, text.data(), text.size());
  return out;
}

inline std::string_view view(const char* data, size_t size) { return size ? std::string_view(data, size) : std::string_view(); }

}  // namespace ordavia::wasm
