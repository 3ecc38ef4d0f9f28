/*
 * Opens a packed asset image in place and looks up and decompresses its files. AssetBundle::open
 * checks the header, the section ranges and each record once; entryAt and find rely on that and
 * read without further range checks. Entries are views into the image, so it must outlive both the
 * bundle and the entries taken from it. The compressed bytes themselves are not examined until
 * decompressAsset runs on an entry.
 */
#include "bundle/asset_bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "bundle/bundle_format.hpp"

namespace ordavia {
namespace {

// Builds the number from single bytes, so neither the host's byte order nor the alignment of the
// offset matters: bytes 02 01 give 0x0102. The caller must have checked that the bytes exist.
template <class T>
T readLe(std::span<const std::uint8_t> image, std::uint64_t offset) {
  T value = 0;
  // The byte is widened to T before the shift, because a shift of 32 or more would not fit an int.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{image[offset + i]} << (8 * i));
  return value;
}

struct Record {
  std::uint32_t pathOffset, pathLength;
  std::uint64_t streamOffset, streamSize, size;
};

Record readRecord(std::span<const std::uint8_t> image, std::uint64_t at) {
  return {readLe<std::uint32_t>(image, at), readLe<std::uint32_t>(image, at + 4),
          readLe<std::uint64_t>(image, at + 8), readLe<std::uint64_t>(image, at + 16),
          readLe<std::uint64_t>(image, at + 24)};
}

// Subtracts instead of adding, so huge values cannot wrap around. Offset 90 with length 20 and
// limit 100 fails because 20 exceeds the remaining 10.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
  return offset <= limit && length <= limit - offset;
}

}  // namespace

Expected<AssetBundle> AssetBundle::open(std::span<const std::uint8_t> image) {
  namespace f = bundle_format;
  using R = Expected<AssetBundle>;
  // The size test comes first, since the comparison and the fixed header offsets below need those
  // bytes.
  if (image.size() < f::kHeaderSize || std::memcmp(image.data(), f::kMagic, sizeof f::kMagic) != 0)
    return R::failure("not an asset bundle");
  AssetBundle b;
  b.image_ = image;
  b.entryCount_ = readLe<std::uint32_t>(image, 8);
  b.bucketCount_ = readLe<std::uint32_t>(image, 12);
  b.seed_ = readLe<std::uint64_t>(image, 16);
  b.displacementsOffset_ = readLe<std::uint64_t>(image, 24);
  b.slotsOffset_ = readLe<std::uint64_t>(image, 32);
  b.stringsOffset_ = readLe<std::uint64_t>(image, 40);
  b.dataOffset_ = readLe<std::uint64_t>(image, 48);
  const std::uint64_t total = readLe<std::uint64_t>(image, 56);
  if (total != image.size()) return R::failure("asset bundle is truncated");
  // Both counts are divisors in bucketOf and slotOf, so zero must not get past this point.
  if (b.entryCount_ == 0 || b.bucketCount_ == 0) return R::failure("asset bundle is empty");
  // The counts are widened to 64 bits before multiplying, so the products cannot wrap in 32.
  if (!within(b.displacementsOffset_, std::uint64_t{b.bucketCount_} * 4, total) ||
      !within(b.slotsOffset_, std::uint64_t{b.entryCount_} * f::kRecordSize, total) ||
      b.stringsOffset_ > total || b.dataOffset_ > total)
    return R::failure("asset bundle sections out of range");
  for (std::uint32_t i = 0; i < b.entryCount_; ++i) {
    const Record r = readRecord(image, b.slotsOffset_ + std::uint64_t{i} * f::kRecordSize);
    // Paths must end before the data section. If the strings start after it, the minimum makes the
    // limit 0 instead of letting the subtraction wrap.
    if (!within(r.pathOffset, r.pathLength, b.dataOffset_ - std::min(b.dataOffset_, b.stringsOffset_)) ||
        !within(r.streamOffset, r.streamSize, total - b.dataOffset_))
      return R::failure("asset bundle entry out of range");
  }
  return b;
}

AssetEntry AssetBundle::entryAt(std::size_t index) const {
  const Record r = readRecord(image_, slotsOffset_ + index * bundle_format::kRecordSize);
  return {std::string_view(reinterpret_cast<const char*>(image_.data() + stringsOffset_ + r.pathOffset), r.pathLength),
          image_.subspan(dataOffset_ + r.streamOffset, r.streamSize), r.size};
}

// The hash picks a bucket, the bucket's displacement picks a slot, and that slot is the only one
// read.
std::optional<AssetEntry> AssetBundle::find(std::string_view path) const {
  namespace f = bundle_format;
  const std::uint64_t hash = f::hashPath(path, seed_);
  const std::uint32_t bucket = f::bucketOf(hash, bucketCount_);
  const std::uint32_t displacement = readLe<std::uint32_t>(image_, displacementsOffset_ + std::uint64_t{bucket} * 4);
  const AssetEntry entry = entryAt(f::slotOf(hash, displacement, entryCount_));
  // A path that was never packed also lands on some slot, so only this comparison tells it apart
  // from a hit.
  if (entry.path != path) return std::nullopt;
  return entry;
}

std::optional<std::vector<std::uint8_t>> decompressAsset(const AssetEntry& entry) {
  // The recorded size is trusted only as an upper bound: the buffer grows as bytes
  // actually come out, so a damaged record cannot make us allocate gigabytes.
  const std::uint64_t firstBuffer = std::max<std::uint64_t>(1u << 20, std::uint64_t{entry.bytes.size()} * 16);
  // For 100000 compressed bytes recorded as 5000000, the buffer starts at 1600000, grows to
  // 3200001 and then stops at 5000000.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min(entry.size, firstBuffer)));
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;
  const std::uint8_t* in = entry.bytes.data();
  std::size_t availableIn = entry.bytes.size();
  std::size_t written = 0;
  BrotliDecoderResult result;
  for (;;) {
    // Taken anew on each pass, because the resize below may move the buffer.
    std::uint8_t* next = out.data() + written;
    std::size_t availableOut = out.size() - written;
    result = BrotliDecoderDecompressStream(decoder, &availableIn, &in, &availableOut, &next, nullptr);
    written = out.size() - availableOut;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    if (out.size() >= entry.size) break;  // longer than recorded: corrupt
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, out.size() * 2 + 1)));
  }
  BrotliDecoderDestroyInstance(decoder);
  // A stream that ends early, a wrong length and bytes left after the stream are all refused. The
  // buffer never exceeds the recorded size, so on success it is exactly full and needs no
  // trimming.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != entry.size || availableIn != 0) return std::nullopt;
  return out;
}

}  // namespace ordavia
