#include "common/encoding/hex.h"

#include <gtest/gtest.h>

namespace encoding {
namespace {

TEST(Hex, RoundTripAndRefusals) {
  const std::vector<std::uint8_t> bytes{0x00, 0x7f, 0xab, 0xff};
  EXPECT_EQ(hex_encode(bytes), "007fabff");
  EXPECT_EQ(hex_decode("007FabfF"), bytes);
  EXPECT_EQ(hex_decode(""), std::vector<std::uint8_t>{});
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
  EXPECT_FALSE(hex_decode("0x"));
}

}  // namespace
}  // namespace encoding
