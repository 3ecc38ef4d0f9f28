// PMTiles version 3 archives: tile ids on the Hilbert curve, varint directories,
// leaf directories when the root would not fit in the first 16 KiB, identical tile
// contents stored once, clustered tile data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordavia::pmtiles {

enum class Compression : uint8_t { Unknown = 0, None = 1, Gzip = 2, Brotli = 3, Zstd = 4 };
enum class TileType : uint8_t { Unknown = 0, Mvt = 1, Png = 2, Jpeg = 3, Webp = 4, Avif = 5 };

struct Header {
  uint64_t root_offset = 0, root_length = 0;
  uint64_t metadata_offset = 0, metadata_length = 0;
  uint64_t leaf_offset = 0, leaf_length = 0;
  uint64_t data_offset = 0, data_length = 0;
  uint64_t addressed_tiles = 0, tile_entries = 0, tile_contents = 0;
  bool clustered = false;
  Compression internal_compression = Compression::Gzip;
  Compression tile_compression = Compression::Gzip;
  TileType tile_type = TileType::Mvt;
  uint8_t min_zoom = 0, max_zoom = 0;
  double min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;
  uint8_t center_zoom = 0;
  double center_lon = 0, center_lat = 0;
};

struct Entry {
  uint64_t tile_id = 0;
  uint64_t offset = 0;
  uint32_t length = 0;
  uint32_t run_length = 0;  // 0 marks a leaf directory
};

constexpr size_t kHeaderSize = 127;
// Header and root directory together must fit in this many bytes.
constexpr size_t kRootLimit = 16384;

// Tile id of z/x/y: the tiles of all lower zooms, then the Hilbert index at zoom z.
uint64_t tile_id(uint8_t z, uint32_t x, uint32_t y);
struct Zxy { uint8_t z; uint32_t x, y; };
// Inverse of tile_id.
Zxy tile_zxy(uint64_t id);

// The 127-byte header in its binary form, and back (nullopt unless magic and version 3).
std::string encode_header(const Header& h);
std::optional<Header> decode_header(std::string_view bytes);

// A directory in its uncompressed binary form (entries sorted by tile id), and back.
std::string encode_directory(const std::vector<Entry>& entries);
std::optional<std::vector<Entry>> decode_directory(std::string_view bytes);

struct Tile {
  uint8_t z;
  uint32_t x, y;
  std::string data;  // stored as is (already compressed as the header says)
};

struct WriteOptions {
  Compression tile_compression = Compression::Gzip;
  TileType tile_type = TileType::Mvt;
  double min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;
  uint8_t center_zoom = 0;
  double center_lon = 0, center_lat = 0;
  std::string metadata_json = "{}";  // stored gzip-compressed
  // Largest root directory (compressed) before leaves are used; tests lower it.
  size_t root_limit = kRootLimit - kHeaderSize;
};

// Builds a whole archive in memory. Directories and metadata are gzip-compressed;
// zoom range comes from the tiles. Fails (nullopt) when there are no tiles.
std::optional<std::string> write_archive(std::vector<Tile> tiles, const WriteOptions& options,
                                         std::string* error = nullptr);

// Read access to an archive held in memory.
class Reader {
 public:
  // Opens an archive; nullopt with a message when the bytes are not a valid v3 archive.
  static std::optional<Reader> open(std::string bytes, std::string* error = nullptr);
  const Header& header() const { return header_; }
  // The metadata JSON text (decompressed).
  std::string metadata() const;
  // The stored bytes of tile z/x/y, or nullopt when the archive has no such tile.
  std::optional<std::string> tile(uint8_t z, uint32_t x, uint32_t y) const;
  // Every addressed tile id in order (runs expanded), walking leaf directories.
  std::vector<Entry> all_entries() const;
  // Number of leaf directories referenced by the root.
  size_t leaf_count() const;

 private:
  std::optional<std::vector<Entry>> directory(uint64_t offset, uint64_t length) const;
  std::string bytes_;
  Header header_;
};

}  // namespace ordavia::pmtiles
