/*
 * Turns a page-suggested name into a plain one and claims a file under it by creating it. The name
 * is cleaned once, then createNew itself decides whether each candidate is free, so no separate
 * existence check can go stale between two downloads.
 */
#include "downloads.hpp"

#include "platform.hpp"

namespace ordavia {

std::string safeDownloadName(std::string_view suggested) {
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested = suggested.substr(slash + 1);
  std::string name;
  for (const char c : suggested)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  // Dots and spaces are stripped together from the front, so "..." becomes empty and ends up as
  // "download".
  const auto start = name.find_first_not_of(". ");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 200) name.resize(200);  // stays below NAME_MAX with a " (N)" suffix
  // Do not leave a cut multi-byte character at the end.
  while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
  if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
  return name.empty() ? "download" : name;
}

Expected<ReservedFile> reserveDownloadFile(const std::string& directory, std::string_view suggested) {
  FileSystem& files = systemFiles();
  const std::string name = safeDownloadName(suggested);
  const auto dot = name.rfind('.');
  // The last dot splits the name, so a taken "a.tar.gz" is retried as "a.tar (1).gz"; without a
  // dot the number goes at the end.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 0; n < 10000; ++n) {
    const std::string fileName = n == 0 ? name : stem + " (" + std::to_string(n) + ")" + extension;
    const std::string path = files.join(directory, fileName);
    std::string error;
    switch (files.createNew(path, error)) {
      case FileSystem::Created::Yes:
        return ReservedFile{path, fileName};
      // A name clash alone moves on to the next number; any other failure ends the search at once.
      case FileSystem::Created::AlreadyExists:
        continue;
      case FileSystem::Created::Failed:
        return Expected<ReservedFile>::failure(path + ": " + error);
    }
  }
  return Expected<ReservedFile>::failure("no free file name for " + name);
}

}  // namespace ordavia
