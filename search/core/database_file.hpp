// Reading the shipped gazetteer file natively: its bytes, gunzipped when it is compressed.
#pragma once

#include <string>

#include "basics/expected.hpp"

namespace ordavia {

// The bytes of a database file: gunzipped when they start with 1F 8B, else as they are.
Expected<std::string> databaseBytes(std::string fileBytes);
// Reads a whole file.
Expected<std::string> readFile(const std::string& path);
// Reads a database file: its bytes, gunzipped when it is compressed.
Expected<std::string> readDatabaseFile(const std::string& path);

}  // namespace ordavia
