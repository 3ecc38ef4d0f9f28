#pragma once
// Where a file that the page downloads is saved: a safe name inside the user's
// download folder that never replaces an existing file.
#include <string>
#include <string_view>

#include "basics/expected.hpp"

namespace ordavia {

/// A plain file name from a page-suggested one: last path component, no control
/// characters, no leading dots; "download" if nothing is left.
std::string safeDownloadName(std::string_view suggested);

/// A created, empty file in `directory` (UTF-8) named after `suggested`, or
/// "name (N).ext" when that exists; created exclusively, so two downloads never
/// share a file.
struct ReservedFile {
  std::string path;
  std::string fileName;
};
Expected<ReservedFile> reserveDownloadFile(const std::string& directory, std::string_view suggested);

}  // namespace ordavia
