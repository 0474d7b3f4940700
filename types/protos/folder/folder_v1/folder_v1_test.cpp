/*
 * Checks the folder message against exact bytes in both directions: records built into messages
 * and encoded, and bytes parsed, inspected and encoded again.
 */
#include "types/protos/folder/folder_v1/folder_v1.h"

#include <gtest/gtest.h>

#include "types/protos/message.h"
#include "types/protos/test_bytes.h"

namespace folder_v1 {
namespace {

using protos::testing::bytes;
using protos::testing::hex;

TEST(FolderV1, BuilderEncodings) {
  struct Case {
    const char* name;
    const char* hex;
  };
  // An empty name leaves no bytes at all; "seven b" is tag 0A, length 07 and its seven characters.
  const Case kCases[] = {
      {"", ""},
      {"seven b", "0A 07 73 65 76 65 6E 20 62"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer;
    ASSERT_TRUE(protos::encode_into(folder_from_data({c.name}), buffer).has_value());
    EXPECT_EQ(hex(buffer), c.hex);
  }
}

TEST(FolderV1, Readings) {
  struct Case {
    const char* input;
    const char* name;
    bool has_unknown;
  };
  // 2A is field 5, length-delimited (5 * 8 + 2), with the single byte 00, which Folder keeps as an
  // unknown field.
  const Case kCases[] = {
      {"", "", false},
      {"0A 01 78", "x", false},
      {"0A 01 78 2A 01 00", "x", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const auto folder = protos::parse<Folder>(bytes(c.input));
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    EXPECT_EQ(folder->name(), c.name);
    EXPECT_EQ(folder->GetReflection()->GetUnknownFields(*folder).empty(), !c.has_unknown);
    // Encoding again must give the input back, so unknown fields survive a read and a write.
    EXPECT_EQ(hex(protos::encode(*folder).value()), c.input);
  }
}

}  // namespace
}  // namespace folder_v1
