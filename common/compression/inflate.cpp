#include "common/compression/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <utility>

#include "common/compression/zlib_stream.h"

namespace compression {
namespace {

constexpr std::size_t kMinGrowth = 64 * 1024;

InflateError corrupt(std::string text) { return {InflateError::corrupt, std::move(text)}; }

InflateError zlib_error(int rc, const char* msg) { return corrupt(internal::zlib_text(rc, msg)); }

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Resizes to exactly `size` bytes of storage: reserve() allocates what is asked, where a plain
// resize() could take twice the old capacity and hold more than the limit.
template <class Buffer>
void grow_to(Buffer& buffer, std::size_t size) {
  buffer.reserve(size);
  buffer.resize(size);
}

template <class Buffer>
std::expected<Buffer, InflateError> inflate_into(std::span<const std::uint8_t> input, Framing framing,
                                                 std::size_t cap, std::size_t first_size) try {
  const std::size_t limit = cap == std::numeric_limits<std::size_t>::max() ? cap : cap + 1;
  const auto too_big = [] { return std::unexpected(InflateError{InflateError::too_big, {}}); };

  internal::ZStream<inflateEnd> stream;
  z_stream& zs = stream.z();
  // 15 + 16: gzip only (32 would also accept zlib); -15: raw DEFLATE.
  const int started = stream.started(inflateInit2(&zs, framing == Framing::gzip ? 15 + 16 : -15));
  if (started != Z_OK) return std::unexpected(zlib_error(started, zs.msg));

  Buffer out;
  // Never empty: zlib refuses a null output pointer even when there is no room to write.
  grow_to(out, std::clamp<std::size_t>(first_size, 1, limit));
  std::size_t in_pos = 0;
  std::size_t produced = 0;
  for (;;) {
    const std::size_t in_left = input.size() - in_pos;
    const std::size_t out_left = out.size() - produced;
    // Both counters of z_stream are 32-bit: larger spans go in slices.
    zs.next_in = const_cast<Bytef*>(input.data() + in_pos);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out_left, UINT_MAX));
    const uInt avail_in = zs.avail_in, avail_out = zs.avail_out;

    const int rc = inflate(&zs, Z_NO_FLUSH);
    in_pos += avail_in - zs.avail_in;
    produced += avail_out - zs.avail_out;
    // cap + 1 bytes are more than the cap, whatever the rest of the stream holds.
    if (produced == limit && limit > cap) return too_big();

    if (rc == Z_STREAM_END) {
      const auto rest = input.subspan(in_pos);
      if (framing == Framing::raw_deflate) {
        if (!rest.empty()) return std::unexpected(corrupt("trailing data after the deflate stream"));
        break;
      }
      if (all_zero(rest)) break;
      inflateReset(&zs);  // the next member, which must have its own gzip header
      continue;
    }
    if (rc == Z_OK) continue;  // progress was made
    if (rc == Z_BUF_ERROR) {   // no progress possible: the output is full or the input ran out
      if (produced < out.size()) return std::unexpected(corrupt("unexpected end of data"));
      if (out.size() == limit) return too_big();
      grow_to(out, std::min(limit, std::max(out.size() * 2, kMinGrowth)));
      continue;
    }
    return std::unexpected(zlib_error(rc, zs.msg));
  }
  out.resize(produced);
  return out;
} catch (const std::bad_alloc&) {
  return std::unexpected(corrupt("out of memory"));
}

// ISIZE, the input size modulo 2^32 of the last member, little-endian in the last four bytes.
std::size_t gzip_size_hint(std::span<const std::uint8_t> input) {
  if (input.size() < 4) return 0;
  const auto* p = input.data() + input.size() - 4;
  return std::size_t{p[0]} | std::size_t{p[1]} << 8 | std::size_t{p[2]} << 16 | std::size_t{p[3]} << 24;
}

std::size_t multiple_of_input(std::span<const std::uint8_t> input) {
  return input.size() > std::numeric_limits<std::size_t>::max() / 4 ? input.size() : input.size() * 4;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, InflateError> inflate_capped(std::span<const std::uint8_t> input,
                                                                      Framing framing, std::size_t cap) {
  const std::size_t hint = framing == Framing::gzip ? gzip_size_hint(input) : multiple_of_input(input);
  return inflate_into<std::vector<std::uint8_t>>(input, framing, cap, hint);
}

std::expected<base::SecretBytes, InflateError> inflate_capped_secret(std::span<const std::uint8_t> input,
                                                                     Framing framing, std::size_t cap) {
  return inflate_into<base::SecretBytes>(input, framing, cap, multiple_of_input(input));
}

}  // namespace compression
