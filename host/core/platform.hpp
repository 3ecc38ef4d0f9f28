#pragma once
// What the core asks of the operating system, behind two small interfaces: its
// cryptographic random generator and a few operations on files. Text is UTF-8
// everywhere in the core, paths included; a platform layer converts at its edge.
// Each platform layer defines systemRandom() and systemFiles() once (see
// gtk/posix_platform.cpp and windows/windows_platform.cpp).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ordavia {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  /// Fills `out` from the system's CSPRNG; false if the system refused.
  virtual bool fill(std::span<std::uint8_t> out) = 0;
};

/// The name to show for a path and, for a regular file, its size.
struct FileFacts {
  std::string name;  // the last component, UTF-8
  std::optional<std::uint64_t> regularFileSize;
};

class FileSystem {
 public:
  enum class Created { Yes, AlreadyExists, Failed };

  virtual ~FileSystem() = default;
  /// `name` (one component) inside `directory`, with the platform's separator.
  virtual std::string join(std::string_view directory, std::string_view name) const = 0;
  /// Creates `path` as a new, empty file, never opening one that already exists.
  /// On failure, `error` says why in the system's words.
  virtual Created createNew(const std::string& path, std::string& error) = 0;
  /// What is at `path`; a missing path or one that is not a regular file has no size.
  virtual FileFacts facts(const std::string& path) const = 0;
};

/// The running platform's implementations.
RandomSource& systemRandom();
FileSystem& systemFiles();

}  // namespace ordavia
