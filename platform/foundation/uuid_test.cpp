#include "platform/foundation/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace foundation {
namespace {

TEST(UUID, TextFormIsUpperCaseVersion4) {
  const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto text = UUID().uuidString();
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
  std::array<std::uint8_t, 16> bytes{0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3, 0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
  EXPECT_EQ(UUID(bytes).uuidString(), "123E4567-E89B-12D3-A456-426614174000");
}

}  // namespace
}  // namespace foundation
