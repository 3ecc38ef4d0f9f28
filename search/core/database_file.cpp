/*
 * Loads a file into memory as raw bytes and, for a database, unpacks them when they are gzip; a
 * failure at either step comes back as the error of the returned Expected.
 */
#include "search/core/database_file.hpp"

#include <fstream>
#include <sstream>
#include <utility>

#include "basics/gzip.hpp"
#include "search/core/gazetteer.hpp"

namespace ordavia {

Expected<std::string> databaseBytes(std::string fileBytes) {
  if (isGzip(fileBytes)) return gunzip(fileBytes);
  return fileBytes;
}

Expected<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Expected<std::string>::failure("cannot read " + path);
  std::ostringstream s;
  // An empty file yields an empty string, not an error.
  s << in.rdbuf();
  if (!in && !in.eof()) return Expected<std::string>::failure("cannot read " + path);
  return s.str();
}

Expected<std::string> readDatabaseFile(const std::string& path) {
  auto file = readFile(path);
  if (!file) return file;
  return databaseBytes(std::move(*file));
}

}  // namespace ordavia
