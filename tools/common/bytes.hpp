// Byte helpers for the data tools: whole-file IO and SHA-256 (gzip: basics/gzip.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordavia::bytes {

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);
// Writes a whole file through a temporary name and a rename; false on failure.
bool write_file(const std::string& path, std::string_view data);

// SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace ordavia::bytes
