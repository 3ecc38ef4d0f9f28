/*
 * Builds and reads PMTiles version 3 archives held wholly in memory. Writing turns each tile's
 * z/x/y into a Hilbert id, sorts by it, stores each distinct body once and describes runs of ids
 * by directory entries, which move into leaves when the compressed root exceeds its limit. The
 * archive is laid out as header, root, metadata, leaves and data, tied together by the offsets in
 * the header. Reading checks the header and the section bounds first, then decodes the directories
 * again on each lookup, with nothing cached. Leaf offsets count from the leaf section and tile
 * offsets from the data section.
 */
#include "pmtiles/pmtiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "common/bytes.hpp"
#include "basics/gzip.hpp"

namespace ordavia::pmtiles {

namespace {

// Turns the coordinates into the frame of the quadrant just visited, so that the curve inside it
// joins its neighbours. Quadrants with ry = 1 keep their orientation; the others swap the axes,
// and rx = 1 also mirrors both first.
void rotate(uint64_t n, uint64_t& x, uint64_t& y, uint64_t rx, uint64_t ry) {
  if (ry == 0) {
    if (rx == 1) {
      x = n - 1 - x;
      y = n - 1 - y;
    }
    std::swap(x, y);
  }
}

uint64_t tiles_below(uint8_t z) {  // 4^0 + ... + 4^(z-1)
  // The sum of powers of four in closed form: z = 2 gives (16 - 1) / 3 = 5, which is 1 + 4. The
  // callers keep z at 31 or less, so the shift stays below 64.
  return ((uint64_t{1} << (2 * z)) - 1) / 3;
}

// Least significant byte first, whatever the byte order of the machine.
void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_i32(std::string& out, int32_t v) {
  // The shifts work on the unsigned bit pattern, so negative coordinates keep their two's
  // complement form, which get_i32 turns back.
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
uint64_t get_u64(std::string_view b, size_t at) {
  uint64_t v = 0;
  // The cast to unsigned char matters: where char is signed, a byte of 0x80 or more would extend
  // its sign over the bytes already read.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
int32_t get_i32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<int32_t>(v);
}
// Rounds to the nearest 1e-7 degree, because the product can land just below the whole number and
// a plain cast would drop a unit. 180 degrees gives 1.8e9, which fits in 32 bits.
int32_t e7(double deg) { return static_cast<int32_t>(std::lround(deg * 1e7)); }

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. Zero still takes one byte.
void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}
// Reads one varint and moves pos past it. Fails when the input ends inside the number or when ten
// bytes all ask for another; pos has then moved too, so the caller has to give up.
bool get_varint(std::string_view b, size_t& pos, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= b.size()) return false;
    auto c = static_cast<unsigned char>(b[pos++]);
    v |= uint64_t(c & 0x7F) << shift;
    if (!(c & 0x80)) return true;
  }
  return false;
}

// Used for the root and the leaves alike, so the size compared with root_limit is the compressed
// one.
std::string compress_dir(const std::vector<Entry>& entries) {
  return gzip(encode_directory(entries)).value();
}

}  // namespace

// Walks from the largest quadrant to the smallest, adding the tiles of the quadrants passed at
// each step. Needs z of at most 31 and x, y below 2^z, which the callers check.
uint64_t tile_id(uint8_t z, uint32_t x, uint32_t y) {
  uint64_t n = uint64_t{1} << z;
  uint64_t tx = x, ty = y, d = 0;
  for (uint64_t s = n / 2; s > 0; s /= 2) {
    uint64_t rx = (tx & s) > 0 ? 1 : 0;
    uint64_t ry = (ty & s) > 0 ? 1 : 0;
    // The expression numbers the quadrants along the curve: (0,0) is 0, (0,1) is 1, (1,1) is 2 and
    // (1,0) is 3. At zoom 1, tile x = 1, y = 0 therefore gets 1 + 3 = 4.
    d += s * s * ((3 * rx) ^ ry);
    rotate(n, tx, ty, rx, ry);
  }
  return tiles_below(z) + d;
}

Zxy tile_zxy(uint64_t id) {
  uint8_t z = 0;
  while (z < 31 && tiles_below(z + 1) <= id) ++z;
  // What remains is the position along the curve within zoom z, and its base-4 digits are the
  // quadrants. They are taken from the smallest up, the reverse of tile_id.
  uint64_t t = id - tiles_below(z);
  uint64_t n = uint64_t{1} << z;
  uint64_t x = 0, y = 0;
  for (uint64_t s = 1; s < n; s *= 2) {
    uint64_t rx = 1 & (t / 2);
    uint64_t ry = 1 & (t ^ rx);
    // The rotation must come before the quadrant's offset is added, as it applies only to the s by
    // s square built so far.
    rotate(s, x, y, rx, ry);
    x += s * rx;
    y += s * ry;
    t /= 4;
  }
  return {z, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

// The fields have no tags, so their order and widths are the format. They add up to kHeaderSize: 8
// bytes of magic and version, 88 of counters, 6 single bytes, 16 of bounds and 9 for the centre.
std::string encode_header(const Header& h) {
  std::string out = "PMTiles";
  out += static_cast<char>(3);
  put_u64(out, h.root_offset);
  put_u64(out, h.root_length);
  put_u64(out, h.metadata_offset);
  put_u64(out, h.metadata_length);
  put_u64(out, h.leaf_offset);
  put_u64(out, h.leaf_length);
  put_u64(out, h.data_offset);
  put_u64(out, h.data_length);
  put_u64(out, h.addressed_tiles);
  put_u64(out, h.tile_entries);
  put_u64(out, h.tile_contents);
  out += static_cast<char>(h.clustered ? 1 : 0);
  out += static_cast<char>(h.internal_compression);
  out += static_cast<char>(h.tile_compression);
  out += static_cast<char>(h.tile_type);
  out += static_cast<char>(h.min_zoom);
  out += static_cast<char>(h.max_zoom);
  put_i32(out, e7(h.min_lon));
  put_i32(out, e7(h.min_lat));
  put_i32(out, e7(h.max_lon));
  put_i32(out, e7(h.max_lat));
  out += static_cast<char>(h.center_zoom);
  put_i32(out, e7(h.center_lon));
  put_i32(out, e7(h.center_lat));
  return out;
}

std::optional<Header> decode_header(std::string_view b) {
  // The size is tested first, so the fixed offsets below all lie inside the buffer.
  if (b.size() < kHeaderSize || b.substr(0, 7) != "PMTiles" || b[7] != 3) return std::nullopt;
  Header h;
  h.root_offset = get_u64(b, 8);
  h.root_length = get_u64(b, 16);
  h.metadata_offset = get_u64(b, 24);
  h.metadata_length = get_u64(b, 32);
  h.leaf_offset = get_u64(b, 40);
  h.leaf_length = get_u64(b, 48);
  h.data_offset = get_u64(b, 56);
  h.data_length = get_u64(b, 64);
  h.addressed_tiles = get_u64(b, 72);
  h.tile_entries = get_u64(b, 80);
  h.tile_contents = get_u64(b, 88);
  h.clustered = b[96] == 1;
  h.internal_compression = static_cast<Compression>(b[97]);
  h.tile_compression = static_cast<Compression>(b[98]);
  h.tile_type = static_cast<TileType>(b[99]);
  h.min_zoom = static_cast<uint8_t>(b[100]);
  h.max_zoom = static_cast<uint8_t>(b[101]);
  h.min_lon = get_i32(b, 102) / 1e7;
  h.min_lat = get_i32(b, 106) / 1e7;
  h.max_lon = get_i32(b, 110) / 1e7;
  h.max_lat = get_i32(b, 114) / 1e7;
  h.center_zoom = static_cast<uint8_t>(b[118]);
  h.center_lon = get_i32(b, 119) / 1e7;
  h.center_lat = get_i32(b, 123) / 1e7;
  return h;
}

// Writes the count, then one column per field instead of whole entries, which groups similar small
// numbers for gzip. Ids are stored as differences: 5, 6, 9 become 5, 1, 3, so entries must be
// sorted by id.
std::string encode_directory(const std::vector<Entry>& entries) {
  std::string out;
  put_varint(out, entries.size());
  uint64_t last = 0;
  for (const auto& e : entries) {
    put_varint(out, e.tile_id - last);
    last = e.tile_id;
  }
  for (const auto& e : entries) put_varint(out, e.run_length);
  for (const auto& e : entries) put_varint(out, e.length);
  for (size_t i = 0; i < entries.size(); ++i) {
    // 0 means "directly after the previous entry's data".
    if (i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length)
      put_varint(out, 0);
    else
      put_varint(out, entries[i].offset + 1);
  }
  return out;
}

std::optional<std::vector<Entry>> decode_directory(std::string_view b) {
  size_t pos = 0;
  uint64_t n;
  // An entry takes at least four bytes, so a count above the input size cannot be true; rejecting
  // it here avoids a huge allocation.
  if (!get_varint(b, pos, n) || n > b.size()) return std::nullopt;
  std::vector<Entry> entries(n);
  uint64_t last = 0, v;
  for (auto& e : entries) {
    if (!get_varint(b, pos, v)) return std::nullopt;
    last += v;
    e.tile_id = last;
  }
  for (auto& e : entries) {
    if (!get_varint(b, pos, v)) return std::nullopt;
    e.run_length = static_cast<uint32_t>(v);
  }
  for (auto& e : entries) {
    if (!get_varint(b, pos, v)) return std::nullopt;
    e.length = static_cast<uint32_t>(v);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!get_varint(b, pos, v)) return std::nullopt;
    if (v == 0) {
      // The first entry has no predecessor to follow on from. Other offsets are stored plus one,
      // which keeps 0 free for this meaning.
      if (i == 0) return std::nullopt;
      entries[i].offset = entries[i - 1].offset + entries[i - 1].length;
    } else {
      entries[i].offset = v - 1;
    }
  }
  // Bytes left over mean that the count and the columns do not match, so the directory is
  // rejected.
  if (pos != b.size()) return std::nullopt;
  return entries;
}

std::optional<std::string> write_archive(std::vector<Tile> tiles, const WriteOptions& options,
                                         std::string* error) {
  if (tiles.empty()) {
    if (error) *error = "no tiles";
    return std::nullopt;
  }
  struct Keyed {
    uint64_t id;
    // Points into tiles, which must not be changed or resized until the data has been copied out.
    const Tile* tile;
  };
  std::vector<Keyed> order;
  order.reserve(tiles.size());
  uint8_t min_zoom = 255, max_zoom = 0;
  for (const auto& t : tiles) {
    if (t.z > 31 || t.x >= (uint64_t{1} << t.z) || t.y >= (uint64_t{1} << t.z)) {
      if (error) *error = "tile outside its zoom level";
      return std::nullopt;
    }
    order.push_back({tile_id(t.z, t.x, t.y), &t});
    min_zoom = std::min(min_zoom, t.z);
    max_zoom = std::max(max_zoom, t.z);
  }
  // Sorting puts tiles in directory order and also brings equal ids together, so the duplicate
  // check only has to compare neighbours.
  std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.id < b.id; });
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i].id == order[i - 1].id) {
      if (error) *error = "the same tile given twice";
      return std::nullopt;
    }

  // Tile data in tile-id order, each distinct content once (clustered).
  std::string data;
  std::map<std::string, uint64_t> seen;  // content hash -> offset
  std::vector<Entry> entries;
  uint64_t contents = 0;
  for (const auto& k : order) {
    const std::string& body = k.tile->data;
    std::string key = bytes::sha256_hex(body);
    auto it = seen.find(key);
    uint64_t offset;
    if (it == seen.end()) {
      offset = data.size();
      data += body;
      seen.emplace(key, offset);
      ++contents;
    } else {
      offset = it->second;
    }
    if (!entries.empty()) {
      Entry& last = entries.back();
      // Extends the last entry when the id follows on directly and the content is the same: ids 5,
      // 6 and 7 with one body become a single entry with run length 3. A gap starts a new entry,
      // which can still share the stored offset.
      if (last.offset == offset && last.length == body.size() && last.tile_id + last.run_length == k.id) {
        ++last.run_length;
        continue;
      }
    }
    entries.push_back({k.id, offset, static_cast<uint32_t>(body.size()), 1});
  }

  // Root directory, with leaves when it would not fit.
  std::string root = compress_dir(entries);
  std::string leaves;
  if (root.size() > options.root_limit) {
    size_t leaf_size = 4096;
    // Both levels are rebuilt with larger leaves until the root fits: 4096 entries per leaf, then
    // 4916, and so on. Fewer leaves mean fewer root entries.
    for (;;) {
      std::vector<Entry> root_entries;
      leaves.clear();
      for (size_t i = 0; i < entries.size(); i += leaf_size) {
        std::vector<Entry> chunk(entries.begin() + static_cast<long>(i),
                                 entries.begin() + static_cast<long>(std::min(entries.size(), i + leaf_size)));
        std::string leaf = compress_dir(chunk);
        // Run length 0 marks a leaf, and the leaf's first id is the key that lookups search by.
        // Its offset counts from the start of the leaf section, hence leaves.size() before the
        // leaf is appended.
        root_entries.push_back({chunk.front().tile_id, leaves.size(), static_cast<uint32_t>(leaf.size()), 0});
        leaves += leaf;
      }
      root = compress_dir(root_entries);
      if (root.size() <= options.root_limit) break;
      leaf_size = leaf_size + leaf_size / 5 + 1;
    }
  }

  std::string metadata = gzip(options.metadata_json).value();
  Header h;
  // Each section starts where the one before it ends, so this order has to match the order of the
  // appends below.
  h.root_offset = kHeaderSize;
  h.root_length = root.size();
  h.metadata_offset = h.root_offset + h.root_length;
  h.metadata_length = metadata.size();
  h.leaf_offset = h.metadata_offset + h.metadata_length;
  h.leaf_length = leaves.size();
  h.data_offset = h.leaf_offset + h.leaf_length;
  h.data_length = data.size();
  // Counts every tile given, while tile_entries counts runs and tile_contents distinct bodies.
  h.addressed_tiles = order.size();
  h.tile_entries = entries.size();
  h.tile_contents = contents;
  h.clustered = true;
  h.internal_compression = Compression::Gzip;
  h.tile_compression = options.tile_compression;
  h.tile_type = options.tile_type;
  h.min_zoom = min_zoom;
  h.max_zoom = max_zoom;
  h.min_lon = options.min_lon;
  h.min_lat = options.min_lat;
  h.max_lon = options.max_lon;
  h.max_lat = options.max_lat;
  h.center_zoom = options.center_zoom;
  h.center_lon = options.center_lon;
  h.center_lat = options.center_lat;

  std::string out = encode_header(h);
  out += root;
  out += metadata;
  out += leaves;
  out += data;
  return out;
}

std::optional<Reader> Reader::open(std::string bytes, std::string* error) {
  auto fail = [&](const char* what) -> std::optional<Reader> {
    if (error) *error = what;
    return std::nullopt;
  };
  auto h = decode_header(bytes);
  if (!h) return fail("not a PMTiles version 3 archive");
  // Comparing the length with what is left after the offset avoids adding two numbers from the
  // file, a sum that could wrap around.
  auto within = [&](uint64_t off, uint64_t len) { return off <= bytes.size() && len <= bytes.size() - off; };
  if (!within(h->root_offset, h->root_length) || !within(h->metadata_offset, h->metadata_length) ||
      !within(h->leaf_offset, h->leaf_length) || !within(h->data_offset, h->data_length))
    return fail("a section lies outside the file");
  if (h->internal_compression != Compression::Gzip && h->internal_compression != Compression::None)
    return fail("unsupported internal compression");
  Reader r;
  // directory() reads the reader's own bytes and header, so both must be in place before the root
  // is tried. The move comes after the bounds checks, which still use the parameter.
  r.bytes_ = std::move(bytes);
  r.header_ = *h;
  if (!r.directory(h->root_offset, h->root_length)) return fail("the root directory is corrupt");
  return r;
}

std::optional<std::vector<Entry>> Reader::directory(uint64_t offset, uint64_t length) const {
  std::string_view raw(bytes_.data() + offset, length);
  if (header_.internal_compression == Compression::Gzip) {
    auto plain = gunzip(raw);
    if (!plain) return std::nullopt;
    return decode_directory(*plain);
  }
  return decode_directory(raw);
}

std::string Reader::metadata() const {
  std::string_view raw(bytes_.data() + header_.metadata_offset, header_.metadata_length);
  if (header_.internal_compression == Compression::Gzip) return gunzip(raw).value_or("");
  return std::string(raw);
}

std::optional<std::string> Reader::tile(uint8_t z, uint32_t x, uint32_t y) const {
  if (z > 31 || x >= (uint64_t{1} << z) || y >= (uint64_t{1} << z)) return std::nullopt;
  uint64_t id = tile_id(z, x, y);
  uint64_t off = header_.root_offset, len = header_.root_length;
  // Covers the root and up to three levels of leaves; the limit also ends the walk if leaves refer
  // to each other.
  for (int depth = 0; depth < 4; ++depth) {
    auto dir = directory(off, len);
    if (!dir || dir->empty()) return std::nullopt;
    // Finds the first entry that starts after id, so the one before it is the only one that can
    // cover it. If there is none before it, the id precedes the whole directory.
    auto it = std::upper_bound(dir->begin(), dir->end(), id,
                               [](uint64_t v, const Entry& e) { return v < e.tile_id; });
    if (it == dir->begin()) return std::nullopt;
    const Entry& e = *(it - 1);
    if (e.run_length == 0) {
      off = header_.leaf_offset + e.offset;
      len = e.length;
      continue;
    }
    // The entry may end before id: one starting at 5 with run length 3 covers 5 to 7, so 8 is a
    // tile the archive does not have.
    if (id >= e.tile_id + e.run_length) return std::nullopt;
    if (e.offset + e.length > header_.data_length) return std::nullopt;
    return bytes_.substr(header_.data_offset + e.offset, e.length);
  }
  return std::nullopt;
}

// A run stays one entry with its run_length, so the result can be shorter than the number of
// tiles. Leaves are followed one level down, and one that cannot be decoded adds nothing.
std::vector<Entry> Reader::all_entries() const {
  std::vector<Entry> out;
  auto root = directory(header_.root_offset, header_.root_length);
  if (!root) return out;
  for (const auto& e : *root) {
    if (e.run_length > 0) {
      out.push_back(e);
      continue;
    }
    auto leaf = directory(header_.leaf_offset + e.offset, e.length);
    if (leaf) out.insert(out.end(), leaf->begin(), leaf->end());
  }
  return out;
}

// Also 0 when the root cannot be read, not just when all entries fit into it.
size_t Reader::leaf_count() const {
  auto root = directory(header_.root_offset, header_.root_length);
  if (!root) return 0;
  return static_cast<size_t>(std::count_if(root->begin(), root->end(), [](const Entry& e) { return e.run_length == 0; }));
}

}  // namespace ordavia::pmtiles
