/*
 * Checks the writer's bytes against known encodings, then the order canonical_less gives to
 * encoded keys. The first test is a table of finished writers and expected hex, with values around
 * the points where the head changes width and at both ends of the integer range.
 */
#include "common/passkey/cbor/writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/encoding/hex.h"

namespace passkey::cbor {
namespace {

std::string hex(const Writer& w) { return encoding::hex_encode(w.data()); }

// Expected encodings from RFC 8949 Appendix A.
TEST(CborWriter, Rfc8949Examples) {
  struct Case {
    Writer w;
    const char* expected;
  };
  const std::vector<std::uint8_t> four = {1, 2, 3, 4};
  // Each chain returns a reference to its temporary Writer, so the table entry copies the buffer
  // before that temporary is gone.
  const Case kCases[] = {
      {Writer().integer(0), "00"},
      {Writer().integer(23), "17"},
      {Writer().integer(24), "1818"},
      {Writer().integer(100), "1864"},
      {Writer().integer(1000), "1903e8"},
      {Writer().integer(1000000), "1a000f4240"},
      {Writer().unsigned_integer(18446744073709551615ull), "1bffffffffffffffff"},
      {Writer().integer(-1), "20"},
      {Writer().integer(-100), "3863"},
      {Writer().integer(-1000), "3903e7"},
      {Writer().integer(std::numeric_limits<std::int64_t>::min()), "3b7fffffffffffffff"},
      {Writer().float64(1.1), "fb3ff199999999999a"},
      {Writer().boolean(false), "f4"},
      {Writer().boolean(true), "f5"},
      {Writer().null(), "f6"},
      {Writer().bytes(four), "4401020304"},
      {Writer().text(""), "60"},
      {Writer().text("IETF"), "6449455446"},
      {Writer().array(3).integer(1).integer(2).integer(3), "83010203"},
      {Writer().map(2).integer(1).integer(2).integer(3).integer(4), "a201020304"},
      {Writer().tag(1).integer(1363896240), "c11a514b67b0"},
  };
  for (const Case& c : kCases) EXPECT_EQ(hex(c.w), c.expected);
}

TEST(CborWriter, CanonicalKeyOrder) {
  // CTAP2: 1, 3, -1, -2, -3 for COSE keys; "fmt", "attStmt", "authData" for attestation objects.
  EXPECT_TRUE(canonical_less(encoded_integer(3), encoded_integer(-1)));
  // Both keys are one byte, 20 and 21, so the byte value decides.
  EXPECT_TRUE(canonical_less(encoded_integer(-1), encoded_integer(-2)));
  EXPECT_TRUE(canonical_less(encoded_integer(-3), encoded_integer(-24)));  // 22 vs 37
  EXPECT_TRUE(canonical_less(encoded_integer(23), encoded_integer(-25)));           // 17 vs 3818
  // With the head byte, fmt takes 4 bytes and attStmt 8, so length wins although a sorts before f.
  EXPECT_TRUE(canonical_less(encoded_text("fmt"), encoded_text("attStmt")));
  // Here it is 8 bytes against 9.
  EXPECT_TRUE(canonical_less(encoded_text("attStmt"), encoded_text("authData")));
}

}  // namespace
}  // namespace passkey::cbor
