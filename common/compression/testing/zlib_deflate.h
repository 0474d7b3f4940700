#pragma once

// Streams made by zlib itself at level 6 (32 KiB window, memory level 8, default strategy), for
// tests and benchmarks of the inflater that need input from code other than ours. Link zlib.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace compression::testing {

// `window_bits`: 15 + 16 gzip, 15 zlib, -15 raw DEFLATE. Throws where zlib fails.
inline std::vector<std::uint8_t> zlib_deflate(const std::vector<std::uint8_t>& data, int window_bits) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::vector<std::uint8_t> out(deflateBound(&zs, data.size()) + 32);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish the stream");
  return out;
}

inline std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) { return zlib_deflate(data, 15 + 16); }

}  // namespace compression::testing
