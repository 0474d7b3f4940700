#include "common/compression/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/compression/inflate.h"

namespace compression {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sample(std::size_t size, bool random) {
  Bytes out(size);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    out[i] = random ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>("{\"title\":\"login\"}, "[i % 19]);
  }
  return out;
}

// A zlib stream at level 6 (compress2: 32 KiB window, memory level 8, default strategy) is a
// two-byte header, our raw stream, and a four-byte checksum.
TEST(DeflateRaw, IsTheZlibStreamAtLevelSixWithoutItsFraming) {
  for (const Bytes& input : {Bytes{}, sample(1, false), sample(100000, false), sample(70000, true)}) {
    SCOPED_TRACE(input.size());
    const auto raw = deflate_raw(input);
    ASSERT_TRUE(raw) << raw.error();
    Bytes framed(compressBound(input.size()));
    uLongf framed_size = framed.size();
    ASSERT_EQ(compress2(framed.data(), &framed_size, input.data(), input.size(), 6), Z_OK);
    framed.resize(framed_size);
    EXPECT_EQ(Bytes(raw->begin(), raw->end()), Bytes(framed.begin() + 2, framed.end() - 4));

    const auto back = inflate_capped(*raw, Framing::raw_deflate, input.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, input);
  }
}

}  // namespace
}  // namespace compression
