#pragma once
// Binary layout of the asset bundle, shared by the packer (build time) and the
// reader (run time). All numbers are little-endian.
//
//   header            kHeaderSize bytes (fields below, in order)
//   displacements     u32[bucketCount]: per-bucket displacement of the perfect hash
//   slots             EntryRecord[entryCount]: entry i sits in the slot its path hashes to
//   strings           the paths, UTF-8, back to back
//   data              the distinct brotli streams, back to back
#include <cstdint>
#include <string_view>

namespace ordavia::bundle_format {

inline constexpr char kMagic[8] = {'O', 'R', 'D', 'V', 'B', 'N', 'D', '1'};

// Header: magic[8], entryCount u32, bucketCount u32, seed u64, displacementsOffset u64,
// slotsOffset u64, stringsOffset u64, dataOffset u64, totalSize u64.
inline constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 * 6;

// EntryRecord: pathOffset u32, pathLength u32, streamOffset u64, streamSize u64, size u64.
inline constexpr std::size_t kRecordSize = 4 + 4 + 8 + 8 + 8;

/// 64-bit hash of a path under a seed (FNV-1a over the bytes, then a finalising mix).
constexpr std::uint64_t hashPath(std::string_view path, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (const char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

/// Bucket of a path hash.
constexpr std::uint32_t bucketOf(std::uint64_t hash, std::uint32_t bucketCount) {
  return static_cast<std::uint32_t>((hash >> 32) % bucketCount);
}

/// Slot of a path hash once its bucket's displacement is known.
constexpr std::uint32_t slotOf(std::uint64_t hash, std::uint32_t displacement, std::uint32_t slotCount) {
  std::uint64_t h = hash + (std::uint64_t{displacement} + 1) * 0x9e3779b97f4a7c15ull;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h % slotCount);
}

}  // namespace ordavia::bundle_format
