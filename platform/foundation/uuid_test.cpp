/*
 * Checks the text form of 64 random UUIDs and of one built from fixed bytes.
 */
#include "platform/foundation/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace foundation {
namespace {

TEST(UUID, TextFormIsUpperCaseVersion4) {
  auto well_formed = [](const std::string& t) {
    // Index 14 holds the high digit of byte 6 and index 19 that of byte 8, where the version and
    // variant bits sit.
    if (t.size() != 36 || t[14] != '4' || std::string_view("89AB").find(t[19]) == std::string_view::npos) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash != (t[i] == '-')) return false;
      if (!dash && std::string_view("0123456789ABCDEF").find(t[i]) == std::string_view::npos) return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto text = UUID().uuidString();
    EXPECT_TRUE(well_formed(text)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
  // The version digit here is 1, so the text also shows that given bytes are kept unchanged.
  std::array<std::uint8_t, 16> bytes{0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3, 0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
  EXPECT_EQ(UUID(bytes).uuidString(), "123E4567-E89B-12D3-A456-426614174000");
}

}  // namespace
}  // namespace foundation
