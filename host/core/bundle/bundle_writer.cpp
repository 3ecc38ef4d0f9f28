/*
 * Chooses brotli settings, compresses files and lays out the bundle image that AssetBundle reads.
 * buildBundleImage tries seeds until searchDisplacements gives each path a slot of its own, then
 * computes the section offsets and writes the header, tables, names and streams. It hashes with
 * the same bundle_format functions as the reader, so a change to them makes existing images
 * unreadable. Streams must arrive already compressed, with the plain size recorded beside them.
 */
#include "bundle/bundle_writer.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

#include "bundle/bundle_format.hpp"

namespace ordavia {
namespace {

// Takes the text after the last dot, unless that dot comes before the last slash: "/a.tar.gz"
// gives "gz", "/dir.v2/README" gives nothing. Case is kept, so "PNG" does not match "png".
std::string_view extensionOf(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// Overwrites bytes in place and never grows the vector, so it must already reach past at +
// sizeof(T).
template <class T>
void putLe(std::vector<std::uint8_t>& out, std::size_t at, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Searches displacements bucket by bucket, largest first; returns false when some
// bucket finds no free slots within the try budget (the caller changes the seed).
bool searchDisplacements(const std::vector<std::uint64_t>& hashes, std::uint32_t bucketCount,
                         std::vector<std::uint32_t>& displacements, std::vector<std::uint32_t>& slotOfFile) {
  namespace f = bundle_format;
  const auto n = static_cast<std::uint32_t>(hashes.size());
  // Each bucket lists the indexes of its files, which all have to share one displacement.
  std::vector<std::vector<std::uint32_t>> buckets(bucketCount);
  for (std::uint32_t i = 0; i < n; ++i) buckets[f::bucketOf(hashes[i], bucketCount)].push_back(i);
  std::vector<std::uint32_t> order(bucketCount);
  std::iota(order.begin(), order.end(), 0u);
  // Large buckets need several free slots at once, so they go first while the table is still
  // mostly empty. The stable sort keeps equal buckets in index order, which makes the result
  // repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });
  std::vector<bool> taken(n, false);
  displacements.assign(bucketCount, 0);
  slotOfFile.assign(n, 0);
  std::vector<std::uint32_t> trial;
  for (const std::uint32_t bucket : order) {
    const auto& members = buckets[bucket];
    // Empty buckets sort to the end, so nothing is left to place; their displacement stays 0.
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < 4'000'000 && !placed; ++d) {
      trial.clear();
      placed = true;
      for (const std::uint32_t i : members) {
        const std::uint32_t slot = f::slotOf(hashes[i], d, n);
        // A slot may be held by an earlier bucket or by another member of this one. If two members
        // both land on slot 7, this displacement is dropped and the next is tried.
        if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
          placed = false;
          break;
        }
        trial.push_back(slot);
      }
      if (placed) {
        // Slots are marked only after every member has fitted, so a failed try leaves nothing to
        // undo.
        displacements[bucket] = d;
        for (std::size_t k = 0; k < members.size(); ++k) {
          taken[trial[k]] = true;
          slotOfFile[members[k]] = trial[k];
        }
      }
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

int brotliQualityFor(std::string_view path, std::uint64_t size) {
  static const std::set<std::string_view> kCompressed = {"pmtiles", "dbz", "gz", "woff2", "woff", "png",
                                                         "jpg", "jpeg", "webp", "zip", "br"};
  const std::string_view ext = extensionOf(path);
  // Tested before the size, so a file in a compressed format gets 5 however large it is.
  if (kCompressed.contains(ext)) return 5;
  if (ext == "wasm" || size > 4u * 1024 * 1024) return 9;
  return 11;
}

std::vector<std::uint8_t> brotliCompress(const std::vector<std::uint8_t>& contents, int quality) {
  std::size_t encodedSize = BrotliEncoderMaxCompressedSize(contents.size());
  // Brotli returns 0 when the bound does not fit a size_t, so a rough capacity stands in for it.
  if (encodedSize == 0) encodedSize = contents.size() + 1024;
  std::vector<std::uint8_t> out(encodedSize);
  // The default window of 22 bits spans about 4 MiB; larger contents get 24 bits, so that matches
  // can reach further back.
  const int window = contents.size() > (1u << 22) ? BROTLI_MAX_WINDOW_BITS : BROTLI_DEFAULT_WINDOW;
  // encodedSize goes in as the buffer's capacity and comes out as the stream's length. A failure
  // is returned as an empty vector, which cannot be mistaken for a stream, because even empty
  // contents compress to at least one byte.
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, contents.size(), contents.data(), &encodedSize,
                             out.data()))
    return {};
  out.resize(encodedSize);
  return out;
}

Expected<std::vector<std::uint8_t>> buildBundleImage(const std::vector<PackedFile>& files) {
  namespace f = bundle_format;
  using R = Expected<std::vector<std::uint8_t>>;
  if (files.empty()) return R::failure("no files to pack");
  if (files.size() > 0xFFFFFFF) return R::failure("too many files");
  std::set<std::string_view> seen;
  for (const auto& file : files) {
    // Equal paths hash alike under every seed, so no displacement could ever separate them; they
    // are refused before the search. The set holds views into files and copies no names.
    if (!seen.insert(file.path).second) return R::failure("repeated path " + file.path);
    if (file.stream.empty()) return R::failure("empty stream for " + file.path);
  }

  const auto n = static_cast<std::uint32_t>(files.size());
  // About three files share a bucket: 3001 files give 1000 buckets, and fewer than six give a
  // single one.
  const std::uint32_t bucketCount = std::max<std::uint32_t>(1, n / 3);
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::uint32_t> displacements, slotOfFile;
  std::uint64_t seed = 0;
  bool found = false;
  for (int attempt = 0; attempt < 64 && !found; ++attempt) {
    // A new seed reshuffles both the buckets and the slots, so a failed search starts over with
    // different collisions.
    seed = 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(attempt + 1);
    for (std::uint32_t i = 0; i < n; ++i) hashes[i] = f::hashPath(files[i].path, seed);
    found = searchDisplacements(hashes, bucketCount, displacements, slotOfFile);
  }
  if (!found) return R::failure("no perfect hash found");

  // Strings, then distinct streams (a stream's bytes are its identity).
  std::string strings;
  std::vector<std::uint32_t> pathOffset(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    pathOffset[i] = static_cast<std::uint32_t>(strings.size());
    strings += files[i].path;
  }
  std::map<std::vector<std::uint8_t>, std::uint64_t> streamAt;
  std::vector<const std::vector<std::uint8_t>*> distinct;
  std::vector<std::uint64_t> streamOffset(n);
  std::uint64_t dataSize = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // If the same bytes were seen before, the earlier offset is returned and dataSize does not
    // move.
    auto [it, inserted] = streamAt.try_emplace(files[i].stream, dataSize);
    if (inserted) {
      // The pointers refer to the caller's files. Their order is the order in which offsets were
      // handed out, and the copy loop at the end depends on that.
      distinct.push_back(&files[i].stream);
      dataSize += files[i].stream.size();
    }
    streamOffset[i] = it->second;
  }

  const std::uint64_t displacementsOffset = f::kHeaderSize;
  // Rounds up to a multiple of 8: one bucket gives 64 + 4 = 68, so the slots start at 72.
  const std::uint64_t slotsOffset = (displacementsOffset + std::uint64_t{bucketCount} * 4 + 7) / 8 * 8;
  const std::uint64_t stringsOffset = slotsOffset + std::uint64_t{n} * f::kRecordSize;
  // Two records after 72 put the strings at 136; with 16 bytes of names they end at 152, and the
  // data starts at 160.
  const std::uint64_t dataOffset = (stringsOffset + strings.size() + 15) / 16 * 16;
  const std::uint64_t total = dataOffset + dataSize;

  // The zero fill also covers the alignment gaps, so equal input gives equal bytes.
  std::vector<std::uint8_t> image(total, 0);
  std::memcpy(image.data(), f::kMagic, sizeof f::kMagic);
  putLe<std::uint32_t>(image, 8, n);
  putLe<std::uint32_t>(image, 12, bucketCount);
  putLe<std::uint64_t>(image, 16, seed);
  putLe<std::uint64_t>(image, 24, displacementsOffset);
  putLe<std::uint64_t>(image, 32, slotsOffset);
  putLe<std::uint64_t>(image, 40, stringsOffset);
  putLe<std::uint64_t>(image, 48, dataOffset);
  putLe<std::uint64_t>(image, 56, total);
  for (std::uint32_t b = 0; b < bucketCount; ++b) putLe<std::uint32_t>(image, displacementsOffset + b * 4, displacements[b]);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The record goes into the slot its path hashes to, not to position i; otherwise find would
    // read another file's record.
    const std::uint64_t at = slotsOffset + std::uint64_t{slotOfFile[i]} * f::kRecordSize;
    putLe<std::uint32_t>(image, at, pathOffset[i]);
    putLe<std::uint32_t>(image, at + 4, static_cast<std::uint32_t>(files[i].path.size()));
    putLe<std::uint64_t>(image, at + 8, streamOffset[i]);
    putLe<std::uint64_t>(image, at + 16, files[i].stream.size());
    putLe<std::uint64_t>(image, at + 24, files[i].size);
  }
  std::memcpy(image.data() + stringsOffset, strings.data(), strings.size());
  std::uint64_t at = dataOffset;
  // Writes the streams back to back in first-seen order, so each one lands at the offset its
  // records already hold.
  for (const auto* stream : distinct) {
    std::memcpy(image.data() + at, stream->data(), stream->size());
    at += stream->size();
  }
  return image;
}

}  // namespace ordavia
