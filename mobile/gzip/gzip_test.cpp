/*
 * Drives KeltoGzip with streams built by the zlib test helpers and compares each outcome as one
 * string, so that sizes and error messages fit in the same table.
 */
#include "mobile/gzip/gzip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/compression/testing/zlib_deflate.h"

namespace mobile {
namespace {

using Bytes = std::vector<std::uint8_t>;

using compression::testing::gzip;
using compression::testing::zlib_deflate;

// The message of a failure, or "ok <size>" for a result.
std::string outcome(const base::ApiResult<Bytes, GunzipError>& r) {
  return r ? "ok " + std::to_string(r->size()) : base::message_of(r.error());
}

TEST(KeltoGzip, Outcomes) {
  const Bytes cap_bytes(kGunzipMaxOutput, 'a');
  Bytes over = cap_bytes;
  // One byte past the cap: 10485760 must pass and 10485761 must fail.
  over.push_back('a');
  const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
  const Bytes one = gzip(hello);
  Bytes bad_crc = one;
  // A gzip member ends with four bytes of CRC-32 and four of length, so the sixth byte from the
  // end belongs to the checksum; flipping one bit there leaves the compressed data intact.
  bad_crc[bad_crc.size() - 6] ^= 0x40;
  Bytes two = one;
  const Bytes second = gzip({'!'});
  two.insert(two.end(), second.begin(), second.end());

  struct Case {
    const char* name;
    Bytes input;
    std::string want;
  };
  // The cut-off case loses only a byte of the length field, yet must fail although the data is
  // complete. Window bits of 15 write a zlib header and -15 none, and neither is accepted as gzip.
  const Case cases[] = {
      {"exactly 10485760 bytes", gzip(cap_bytes), "ok 10485760"},
      {"10485761 bytes", gzip(over), "OutputTooBig"},
      {"empty content", gzip({}), "ok 0"},
      {"two members appended", two, "ok 6"},
      {"last byte cut off", Bytes(one.begin(), one.end() - 1), "Decompress(\"unexpected end of data\")"},
      {"wrong CRC-32", bad_crc, "Decompress(\"incorrect data check\")"},
      {"zlib stream", zlib_deflate(hello, 15), "Decompress(\"incorrect header check\")"},
      {"raw deflate stream", zlib_deflate(hello, -15), "Decompress(\"incorrect header check\")"},
      {"plain text", hello, "Decompress(\"incorrect header check\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(KeltoGzip().gunzip(c.input)), c.want) << c.name;

  // The table compares only the size, 5 + 1 = 6; this checks the bytes and their order.
  EXPECT_EQ(*KeltoGzip().gunzip(two), (Bytes{'h', 'e', 'l', 'l', 'o', '!'}));
}

}  // namespace
}  // namespace mobile
