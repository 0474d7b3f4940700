#include "common/compression/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "common/compression/zlib_stream.h"

namespace compression {
namespace {

constexpr int kLevel = 6;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

}  // namespace

std::expected<base::SecretBytes, std::string> deflate_raw(std::span<const std::uint8_t> input) try {
  internal::ZStream<deflateEnd> stream;
  z_stream& zs = stream.z();
  const int started =
      stream.started(deflateInit2(&zs, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY));
  if (started != Z_OK) return std::unexpected(internal::zlib_text(started, zs.msg));

  // deflateBound is exact enough that the buffer is allocated once; it still grows if not.
  base::SecretBytes out;
  out.resize(std::max<std::size_t>(deflateBound(&zs, input.size()), 64));
  std::size_t in_pos = 0, produced = 0;
  for (;;) {
    // The counters of z_stream are 32-bit: larger spans go in slices.
    const std::size_t in_left = input.size() - in_pos;
    zs.next_in = const_cast<Bytef*>(input.data() + in_pos);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
    const uInt avail_in = zs.avail_in, avail_out = zs.avail_out;
    const int flush = zs.avail_in == in_left ? Z_FINISH : Z_NO_FLUSH;

    const int rc = deflate(&zs, flush);
    in_pos += avail_in - zs.avail_in;
    produced += avail_out - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return std::unexpected(internal::zlib_text(rc, zs.msg));
    if (produced == out.size()) out.resize(out.size() * 2);  // the old buffer is wiped as it goes
  }
  out.resize(produced);
  return out;
} catch (const std::bad_alloc&) {
  return std::unexpected(std::string("out of memory"));
}

}  // namespace compression
