// The capped inflater on hostile streams. The first byte picks the framing (low bit) and the cap
// (0 to 8 KiB); the rest is the stream. Both output forms must agree, never exceed the cap, and
// always say why they failed; a raw stream that inflates comes back through deflate_raw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <span>

#include "common/compression/deflate.h"
#include "common/compression/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace compression;
  const Framing framing = data[0] & 1 ? Framing::gzip : Framing::raw_deflate;
  const std::size_t cap = static_cast<std::size_t>(data[0] >> 1) * 64;
  const std::span<const std::uint8_t> input(data + 1, size - 1);

  const auto plain = inflate_capped(input, framing, cap);
  const auto secret = inflate_capped_secret(input, framing, cap);
  if (plain.has_value() != secret.has_value()) std::abort();
  if (!plain) {
    if (!(plain.error() == secret.error())) std::abort();
    if (plain.error().kind == InflateError::corrupt && plain.error().text.empty()) std::abort();
    return 0;
  }
  if (plain->size() > cap || !std::equal(plain->begin(), plain->end(), secret->begin(), secret->end())) std::abort();
  if (framing == Framing::raw_deflate) {
    const auto again = deflate_raw(*plain);
    if (!again) std::abort();
    const auto back = inflate_capped(*again, Framing::raw_deflate, cap);
    if (!back || *back != *plain) std::abort();
  }
  return 0;
}
