/*
 * Compresses and decompresses whole in-memory buffers with zlib. Compression sizes its output up
 * front and finishes in one deflate call, while decompression, which does not know the final size,
 * collects fixed chunks until the last member ends.
 */
#include "basics/gzip.hpp"

#include <zlib.h>

namespace ordavia {

Expected<std::string> gzip(std::string_view data, int level) {
  z_stream z{};
  // windowBits 15 + 16: the gzip wrapper.
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Expected<std::string>::failure("gzip: cannot start");
  }
  // zlib keeps a pointer to this header, so it must stay alive until deflate has written it.
  gz_header header{};
  header.time = 0;
  header.os = 255;  // unknown: the bytes do not depend on the building system
  deflateSetHeader(&z, &header);
  std::string out;
  // Room for the whole result, because deflate is called just once; any outcome but Z_STREAM_END
  // is reported as a failure.
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return Expected<std::string>::failure("gzip: compression failed");
  return out;
}

Expected<std::string> gunzip(std::string_view compressed) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Expected<std::string>::failure("gzip: cannot start");
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  char chunk[1 << 16];
  int rc = Z_OK;
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      inflateReset(&z);  // another member follows
      continue;
    }
    if (rc != Z_OK) break;
    // The input is used up and the chunk still has room, so no output is pending; a full chunk
    // would need another pass first.
    if (z.avail_in == 0 && z.avail_out != 0) {
      rc = Z_DATA_ERROR;  // truncated stream
      break;
    }
  }
  std::string message = z.msg ? z.msg : "truncated or corrupt data";
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return Expected<std::string>::failure("gzip: " + message);
  return out;
}

}  // namespace ordavia
