#pragma once
// Files dropped on the window. The host keeps the files of the last drop; the page
// lists them through the bridge and reads each one through the local protocol at an
// address that only that drop answers to:
//   <local origin>/.dropped/<per-drop token>/<place in the list>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"
#include "platform.hpp"

namespace ordavia {

/// A file the local protocol may stream, with the size the page was told.
struct DroppedFileToServe {
  std::string path;
  std::uint64_t size = 0;
};

class DroppedFiles {
 public:
  /// The files of a new drop, under a fresh random token: nothing of an earlier drop
  /// stays readable. Fails (and keeps no files) if the random generator failed.
  Expected<bool> replace(std::vector<std::string> paths);

  const std::vector<std::string>& paths() const { return paths_; }

  /// The list as JSON text, [{"name", "size", "url"}]: size -1 and no url for a path
  /// that is not a readable regular file. Only listed files can be read afterwards,
  /// and only while their size is the one listed.
  std::string describe(std::string_view localOrigin,
                       const std::function<FileFacts(const std::string& path)>& facts);

  /// True for any address under the drop prefix of the local origin (whether it
  /// names a file of the last drop or not).
  static bool isDropAddress(std::string_view address, std::string_view localOrigin);

  /// The file that `address` names, if it is a listed file of the last drop;
  /// otherwise the refusal.
  Expected<DroppedFileToServe> resolve(std::string_view address, std::string_view localOrigin) const;

 private:
  std::string token_;
  std::vector<std::string> paths_;
  std::vector<std::optional<std::uint64_t>> listedSizes_;  // as told to the page, by place
};

}  // namespace ordavia
