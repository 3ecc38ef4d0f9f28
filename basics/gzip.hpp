// gzip (RFC 1952) of whole buffers.
#pragma once

#include <string>
#include <string_view>

#include "basics/expected.hpp"

namespace ordavia {

// True when `bytes` start with the gzip magic 1F 8B.
inline bool isGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// One gzip member with no file name, modification time 0 and OS "unknown", so
// the same input always gives the same bytes.
Expected<std::string> gzip(std::string_view data, int level = 9);
// Decompresses a whole gzip stream (one or more members); truncated or corrupt data is an error.
Expected<std::string> gunzip(std::string_view compressed);

}  // namespace ordavia
