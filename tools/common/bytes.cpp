/*
 * Moves whole files between disk and memory and turns a digest into hexadecimal text. Failures
 * come back as nullopt or false, not as exceptions thrown here.
 */
#include "common/bytes.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sha256.hpp"

namespace ordavia::bytes {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool write_file(const std::string& path, std::string_view data) {
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream, flushing its buffer, before the rename; readers of the
    // target path never see a half-written file under that name.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string sha256_hex(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (const std::uint8_t byte : sha256({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()})) {
    // High half first: byte 0xba becomes "ba".
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

}  // namespace ordavia::bytes
