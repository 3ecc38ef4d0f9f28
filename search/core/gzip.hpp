// gzip (RFC 1952) for the native tools: reading the shipped gazetteer file
// and writing it (no file name, modification time 0).
#pragma once

#include <string>
#include <string_view>

#include "search/core/expected.hpp"

namespace ordavia {

// Decompresses a whole gzip stream (one or more members).
Expected<std::string> gunzip(std::string_view compressed);
// Compresses into one gzip member with no file name and modification time 0.
Expected<std::string> gzipCompress(std::string_view data, int level = 9);
// The bytes of a database file: gunzipped when they start with 1F 8B, else as they are.
Expected<std::string> databaseBytes(std::string fileBytes);
// Reads a whole file.
Expected<std::string> readFile(const std::string& path);
// Reads a database file: its bytes, gunzipped when it is compressed.
Expected<std::string> readDatabaseFile(const std::string& path);

}  // namespace ordavia
