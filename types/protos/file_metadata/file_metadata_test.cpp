/*
 * Checks decode and encode against tables of hex bytes: accepted inputs with the record they give,
 * malformed inputs with the full error text, and records with their exact encoding. Separate cases
 * cover the group nesting limit and a name long enough for a two-byte length.
 */
#include "types/protos/file_metadata/file_metadata.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "types/protos/test_bytes.h"

namespace file_metadata {
namespace {

using models::ItemAttachmentContent;
using protos::testing::bytes;
using protos::testing::hex;

TEST(FileMetadata, DecodesFieldsByTagAndSkipsTheRest) {
  struct Case {
    const char* input;
    ItemAttachmentContent expected;
  };
  // The low three bits of a tag are the wire type. 08 and 10 are fields 1 and 2 as varints, 0B
  // opens a group numbered 1 and 0C closes it, so the 08 01 inside that group must not reach the
  // name.
  const Case kCases[] = {
      {"", {}},
      {"0A 01 61 12 00", {"a", ""}},
      {"12 0A 74 65 78 74 2F 70 6C 61 69 6E 0A 01 61", {"a", "text/plain"}},
      {"0A 01 61 0A 01 62", {"b", ""}},                                     // the last occurrence wins
      {"08 05", {"", ""}},                                                  // field 1 as a varint is skipped
      {"0A 01 61 10 07", {"a", ""}},                                        // so is field 2 as a varint
      {"0A 01 61 0A 00", {"", ""}},                                         // a later empty value replaces
      {"18 01 21 01 02 03 04 05 06 07 08 25 01 02 03 04 2A 00", {"", ""}},  // other wire types
      {"0B 08 01 0C 0A 01 61", {"a", ""}},                                  // a group, even under a known number
      {"1B 23 24 1C 12 01 78", {"", "x"}},                                  // nested groups
      {"0A 02 C3 A9", {"\xC3\xA9", ""}},
  };
  for (const Case& c : kCases) {
    // Names the failing row's input in the test output, since all rows share the same assertions.
    SCOPED_TRACE(c.input);
    const auto decoded = decode(bytes(c.input));
    // Stops the test before the dereference below, which needs a value.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, c.expected);
  }
}

TEST(FileMetadata, RefusesMalformedInput) {
  struct Case {
    const char* input;
    const char* message;
  };
  // The offsets are part of the comparison. In 0A 02 61 the length 2 has one byte left, and the
  // error points at the length, offset 1; for bad UTF-8 it points at the field's tag instead. In
  // 0B 14 a group of field 1 meets the end tag of field 2 (2 * 8 + 4 = 0x14).
  const Case kCases[] = {
      {"0A", "failed to decode FileMetadata: input ends inside a varint at offset 1"},
      {"0A 02 61", "failed to decode FileMetadata: length runs past the end of its input at offset 1"},
      {"0A 01 FF", "failed to decode FileMetadata: invalid UTF-8 in the file name at offset 0"},
      {"12 01 C3", "failed to decode FileMetadata: invalid UTF-8 in the MIME type at offset 0"},
      {"08 80 80 80 80 80 80 80 80 80 02",
       "failed to decode FileMetadata: varint over ten bytes or beyond 64 bits at offset 1"},
      {"80 80 80 80 80 01", "failed to decode FileMetadata: tag is not a 32-bit varint at offset 0"},
      {"00", "failed to decode FileMetadata: field number 0 at offset 0"},
      {"0F", "failed to decode FileMetadata: invalid wire type 7 at offset 0"},
      {"0B 0A 01 61", "failed to decode FileMetadata: input ends inside a group at offset 0"},
      {"0B 14", "failed to decode FileMetadata: end-group tag does not match its group at offset 1"},
      {"0C", "failed to decode FileMetadata: end-group tag closes no group at offset 0"},
      {"21 01 02", "failed to decode FileMetadata: input ends inside a fixed64 field at offset 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const auto decoded = decode(bytes(c.input));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message, c.message);
  }
}

TEST(FileMetadata, GroupsNestAtMostOneHundredLevels) {
  // 1B opens a group of field 3 (3 * 8 + 3) and 1C closes it, so this gives the opening tags
  // followed by as many closing ones.
  const auto nested = [](int levels) {
    return protos::testing::concat({protos::testing::repeated("1B", levels), protos::testing::repeated("1C", levels)});
  };
  EXPECT_TRUE(decode(nested(100)).has_value());
  const auto deeper = decode(nested(101));
  ASSERT_FALSE(deeper.has_value());
  // One-byte tags put the 101st opening tag at offset 100, the first one over the limit.
  EXPECT_EQ(deeper.error().message, "failed to decode FileMetadata: nesting deeper than 100 levels at offset 100");
}

TEST(FileMetadata, WritesNonEmptyFieldsInNumberOrder) {
  struct Case {
    ItemAttachmentContent content;
    const char* encoded;
  };
  const Case kCases[] = {
      {{"", ""}, ""},
      {{"a", ""}, "0A 01 61"},
      {{"", "x"}, "12 01 78"},
      {{"a", "text/plain"}, "0A 01 61 12 0A 74 65 78 74 2F 70 6C 61 69 6E"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.encoded);
    const auto encoded = encode(c.content);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(hex(*encoded), c.encoded);
    // Comparing the std::expected with a plain record also fails when decode returned an error.
    EXPECT_EQ(decode(*encoded), c.content);
  }
  // A length that needs two varint bytes.
  const auto long_name = encode({std::string(200, 'n'), ""});
  ASSERT_TRUE(long_name.has_value());
  // 200 is 1 * 128 + 0x48: the low part is written first as 0x48 | 0x80 = C8, then 01.
  EXPECT_EQ(hex({long_name->begin(), long_name->begin() + 3}), "0A C8 01");
  // One tag byte, two length bytes and 200 bytes of text.
  EXPECT_EQ(long_name->size(), 203u);
}

}  // namespace
}  // namespace file_metadata
