#pragma once
// The read-only asset table: path → one brotli stream, found through a perfect
// hash with a single probe.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"

namespace ordavia {

/// One file of the table: its address path and its compressed bytes.
struct AssetEntry {
  std::string_view path;               // "/" + relative path, UTF-8
  std::span<const std::uint8_t> bytes;  // one brotli stream (shared by identical files)
  std::uint64_t size = 0;              // decompressed size
};

class AssetBundle {
 public:
  /// Checks the layout of `image` (which must outlive the bundle) and opens it.
  static Expected<AssetBundle> open(std::span<const std::uint8_t> image);

  /// The entry whose path is exactly `path`, in one probe; nothing if absent.
  std::optional<AssetEntry> find(std::string_view path) const;

  /// Number of entries.
  std::size_t size() const { return entryCount_; }
  /// Entry by table position (0 ≤ index < size()), for listing.
  AssetEntry entryAt(std::size_t index) const;

 private:
  std::span<const std::uint8_t> image_;
  std::uint32_t entryCount_ = 0;
  std::uint32_t bucketCount_ = 0;
  std::uint64_t seed_ = 0;
  std::uint64_t displacementsOffset_ = 0, slotsOffset_ = 0, stringsOffset_ = 0, dataOffset_ = 0;
};

/// The whole decompressed file of `entry`; nothing if the stream is corrupt or its
/// length differs from the recorded size.
std::optional<std::vector<std::uint8_t>> decompressAsset(const AssetEntry& entry);

}  // namespace ordavia
