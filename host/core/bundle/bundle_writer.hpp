#pragma once
// Build-time side of the asset bundle: compression choices, and the table image
// with its perfect hash.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"

namespace ordavia {

/// One file to put in the table, already compressed.
struct PackedFile {
  std::string path;                   // "/" + relative path with forward slashes
  std::vector<std::uint8_t> stream;   // brotli stream of the contents
  std::uint64_t size = 0;             // size of the contents
};

/// Brotli quality for a file: 11 for text and other compressible files, lower for
/// large files whose format is compressed already (tile archives, gzip, fonts, images).
int brotliQualityFor(std::string_view path, std::uint64_t size);

/// Compresses `contents` as one brotli stream at `quality`.
std::vector<std::uint8_t> brotliCompress(const std::vector<std::uint8_t>& contents, int quality);

/// Lays out the table image: identical streams are stored once, and a perfect hash
/// over the paths is searched so that every lookup takes one probe. Fails on an
/// empty list or a repeated path.
Expected<std::vector<std::uint8_t>> buildBundleImage(const std::vector<PackedFile>& files);

}  // namespace ordavia
