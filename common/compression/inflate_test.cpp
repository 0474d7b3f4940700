/*
 * Feeds gzip, zlib and raw DEFLATE streams made by zlib itself to inflate_capped and
 * inflate_capped_secret, and compares the output or the exact error. The helpers build repeatable
 * content, join members and turn wiped results into plain ones, so that one expected value can
 * serve both functions. Broken inputs come from damaging a good stream at known header or trailer
 * bytes. Beyond the results, the tests check buffer capacity, because the promise to hold at most
 * cap + 1 bytes doesn't show in the output.
 */
#include "common/compression/inflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/compression/testing/zlib_deflate.h"

namespace compression {
namespace {

using Bytes = std::vector<std::uint8_t>;

using compression::testing::gzip;
using compression::testing::zlib_deflate;

// Repeatable hex digits: the index steps by 7 and shifts by one more every 13 bytes, so text(3) is
// "07e". A shorter text is a prefix of a longer one.
Bytes text(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>("0123456789abcdef"[(i * 7 + i / 13) % 16]);
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// SecretBytes has another allocator and so is another vector type, which doesn't compare with
// Bytes; the copy lets both inflaters share one expected value.
std::expected<Bytes, InflateError> plain(std::expected<base::SecretBytes, InflateError> secret) {
  if (!secret) return std::unexpected(secret.error());
  return Bytes(secret->begin(), secret->end());
}

InflateError corrupt(std::string text) { return {InflateError::corrupt, std::move(text)}; }
// The text must stay empty, since InflateError's equality compares it as well as the kind.
const InflateError kTooBig{InflateError::too_big, {}};

TEST(InflateCapped, GzipResultsAndFailures) {
  const Bytes content = text(5000);
  const Bytes one = gzip(content);
  Bytes bad_crc = one;
  // A gzip member ends in eight bytes, the CRC-32 and then the length, so size - 8 is the first
  // checksum byte and size - 4 the lowest length byte.
  bad_crc[bad_crc.size() - 8] ^= 1;
  Bytes bad_length = one;
  bad_length[bad_length.size() - 4] ^= 1;
  // The cut also shifts the size hint: the length bytes 88 13 00 00 (5000) move up by one, giving
  // a hint of at least 1,280,000, which is clamped to 10,001.
  const Bytes truncated(one.begin(), one.end() - 1);
  Bytes unknown_method = one;
  // Byte 2 of the header is the compression method; gzip defines 8, deflate.
  unknown_method[2] = 7;

  struct Case {
    const char* name;
    Bytes input;
    std::expected<Bytes, InflateError> want;
  };
  const Case cases[] = {
      {"one member", one, content},
      {"empty content", gzip({}), Bytes{}},
      {"two members, the cap counting across both", concat(one, gzip(text(3))), concat(content, text(3))},
      {"zero bytes after the last member", concat(one, Bytes(9, 0)), content},
      {"garbage after the last member", concat(one, Bytes{0x00, 0x01}), std::unexpected(corrupt("incorrect header check"))},
      {"a cut-off second member", concat(one, Bytes{0x1f, 0x8b, 0x08}), std::unexpected(corrupt("unexpected end of data"))},
      {"last byte cut off", truncated, std::unexpected(corrupt("unexpected end of data"))},
      {"empty input", {}, std::unexpected(corrupt("unexpected end of data"))},
      {"wrong CRC-32", bad_crc, std::unexpected(corrupt("incorrect data check"))},
      {"wrong length", bad_length, std::unexpected(corrupt("incorrect length check"))},
      {"unknown method", unknown_method, std::unexpected(corrupt("unknown compression method"))},
      {"zlib stream", zlib_deflate(content, 15), std::unexpected(corrupt("incorrect header check"))},
      {"raw stream", zlib_deflate(content, -15), std::unexpected(corrupt("incorrect header check"))},
      {"plain text", text(100), std::unexpected(corrupt("incorrect header check"))},
  };
  // Both functions must agree although they size the first buffer differently, one from the gzip
  // trailer and the other as four times the input.
  for (const auto& c : cases) {
    EXPECT_EQ(inflate_capped(c.input, Framing::gzip, 10000), c.want) << c.name;
    EXPECT_EQ(plain(inflate_capped_secret(c.input, Framing::gzip, 10000)), c.want) << c.name;
  }
}

TEST(InflateCapped, CapCountsInflatedBytes) {
  const Bytes at_cap = gzip(text(1000));
  const Bytes over_cap = gzip(text(1001));
  EXPECT_EQ(inflate_capped(at_cap, Framing::gzip, 1000), text(1000));
  EXPECT_EQ(inflate_capped(over_cap, Framing::gzip, 1000), std::unexpected(kTooBig));
  // Each member fits the cap alone; together they give 1001 bytes, which reaches the limit of cap
  // + 1.
  EXPECT_EQ(inflate_capped(concat(at_cap, gzip(text(1))), Framing::gzip, 1000), std::unexpected(kTooBig));
  EXPECT_EQ(inflate_capped(zlib_deflate(text(1001), -15), Framing::raw_deflate, 1000), std::unexpected(kTooBig));
  EXPECT_EQ(inflate_capped_secret(zlib_deflate(text(1000), -15), Framing::raw_deflate, 1000), base::secret_bytes(text(1000)));

  // Past cap + 1 bytes nothing is read: a broken trailer there goes unseen.
  Bytes over_bad_crc = over_cap;
  over_bad_crc[over_bad_crc.size() - 8] ^= 1;
  // The inflater compares the bytes produced with its limit before it looks at zlib's return code,
  // so too_big wins over a checksum error.
  EXPECT_EQ(inflate_capped(over_bad_crc, Framing::gzip, 1000), std::unexpected(kTooBig));
}

TEST(InflateCapped, SizeHintsThatLieNeverHoldMoreThanCapPlusOne) {
  const Bytes content = text(300000);
  Bytes claims_zero = gzip(content);
  Bytes claims_huge = claims_zero;
  // Only the four length bytes change. The CRC-32 stays right, so the failure expected below is
  // the length check.
  for (int i = 1; i <= 4; ++i) claims_zero[claims_zero.size() - i] = 0, claims_huge[claims_huge.size() - i] = 0xff;

  // The hint only sizes the buffer; the trailer check still fails on the false length.
  EXPECT_EQ(inflate_capped(claims_zero, Framing::gzip, 1 << 20), std::unexpected(corrupt("incorrect length check")));
  // The claimed 4,294,967,295 bytes are clamped to 200,001 before anything is allocated.
  EXPECT_EQ(inflate_capped(claims_huge, Framing::gzip, 200000), std::unexpected(kTooBig));

  // Growth from a small first size (a multiple of a highly compressible input) and from a
  // hint past the cap both stay within cap + 1 bytes of storage.
  const Bytes zeros(1 << 20, 0);
  // A mebibyte of zeros shrinks to about 1 KiB, so the first buffer is about 4 KiB and must grow
  // several times.
  auto secret = inflate_capped_secret(zlib_deflate(zeros, -15), Framing::raw_deflate, zeros.size());
  ASSERT_TRUE(secret.has_value());
  EXPECT_EQ(secret->size(), zeros.size());
  EXPECT_LE(secret->capacity(), zeros.size() + 1);
  // Two members: the last one's ISIZE (3) is far below the whole.
  const Bytes two = concat(gzip(content), gzip(text(3)));
  // The buffer goes from 3 bytes to 65,536, 131,072 and 262,144; the next doubling would be
  // 524,288 but is clamped to 300,004.
  auto grown = inflate_capped(two, Framing::gzip, content.size() + 3);
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(*grown, concat(content, text(3)));
  EXPECT_LE(grown->capacity(), content.size() + 4);
}

TEST(InflateCapped, RawDeflate) {
  const Bytes content = text(70000);
  const Bytes raw = zlib_deflate(content, -15);
  EXPECT_EQ(inflate_capped(raw, Framing::raw_deflate, 1 << 20), content);
  // Even a zero byte is refused here, whereas gzip framing ignores zeros after the last member.
  EXPECT_EQ(inflate_capped(concat(raw, Bytes{0}), Framing::raw_deflate, 1 << 20),
            std::unexpected(corrupt("trailing data after the deflate stream")));
  EXPECT_EQ(inflate_capped(Bytes(raw.begin(), raw.end() - 1), Framing::raw_deflate, 1 << 20),
            std::unexpected(corrupt("unexpected end of data")));
  // The low three bits of 0xff mark a final block of type 3, which DEFLATE reserves. A gzip
  // header's first byte, 0x1f, has the same low bits, hence the same error below.
  EXPECT_EQ(inflate_capped(Bytes{0xff, 0xff}, Framing::raw_deflate, 100), std::unexpected(corrupt("invalid block type")));
  EXPECT_EQ(inflate_capped(gzip(content), Framing::raw_deflate, 1 << 20), std::unexpected(corrupt("invalid block type")));
}

}  // namespace
}  // namespace compression
