// Byte helpers for the data tools: whole-file IO, deterministic gzip, SHA-256.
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

// gzip (RFC 1952) of `data` at the given level, with no file name, mtime 0 and OS
// "unknown", so the same input always gives the same bytes.
std::string gzip(std::string_view data, int level = 9);
// Inflates a gzip stream (one or more members); nullopt when it is not valid gzip.
std::optional<std::string> gunzip(std::string_view data);

// SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace ordavia::bytes
