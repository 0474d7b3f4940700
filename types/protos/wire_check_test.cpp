/*
 * Feeds raw encodings to the decoder and checks which are accepted, what is written back, and the
 * reason given for the others. Most inputs go through round_trip, which parses into a new message
 * and encodes it, so a table row holds only a type, bytes and an expected result. The remaining
 * tests call the schema directly for its error text, its group flag and the field forms it refuses
 * to build for. Helpers build the deeply nested inputs needed at the nesting limit.
 */
#include "types/protos/wire_check.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/message.h"
#include "types/protos/test_bytes.h"

namespace protos {
namespace {

using google::protobuf::Message;
using testing::bytes;
using testing::concat;
using testing::hex;
using testing::repeated;

// Writes the tag, the length as a varint and then `inner`. The length goes out seven bits at a
// time, lowest first, with the top bit set while more follows: 200 becomes C8 01. The do loop
// still writes one 00 byte for an empty `inner`.
std::vector<std::uint8_t> length_prefixed(const char* tag, std::vector<std::uint8_t> inner) {
  std::vector<std::uint8_t> out = bytes(tag);
  std::size_t n = inner.size();
  do {
    out.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
    n >>= 7;
  } while (n);
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}

// An item whose deepest path (content, identity, section, extra field, timestamp field,
// timestamp: six levels) holds `groups` nested unknown groups inside the timestamp.
std::vector<std::uint8_t> deepest_item(int groups) {
  // 1B opens and 1C closes a group of field 3; all are opened first and then closed, so each lies
  // inside the one before.
  auto inner = concat({repeated("1B", groups), repeated("1C", groups)});
  inner = length_prefixed("0A", std::move(inner));    // ExtraTimestampField.timestamp
  inner = length_prefixed("2A", std::move(inner));    // ExtraField.timestamp
  inner = length_prefixed("12", std::move(inner));    // CustomSection.section_fields
  // The tag takes two bytes because the field number is above 15: AA 02 is 298, field 37 with wire
  // type 2.
  inner = length_prefixed("AA 02", std::move(inner)); // ItemIdentity.extra_sections
  inner = length_prefixed("32", std::move(inner));    // Content.identity
  return length_prefixed("12", std::move(inner));     // Item.content
}

// The same nesting with field 5, directly in the top-level message, so the groups alone use up the
// levels.
std::vector<std::uint8_t> nested_groups(int groups) { return concat({repeated("2B", groups), repeated("2C", groups)}); }

// One row's input. `type` is a default instance that serves only as a prototype: round_trip gets
// the descriptor and a new empty message from it, so rows of different types share one table.
struct Input {
  const char* name;
  const Message& type;
  std::vector<std::uint8_t> bytes;
};

const Message& kItem = item_v1::Item::default_instance();
const Message& kMetadata = item_v1::Metadata::default_instance();
const Message& kUrl = item_v1::AutofillUrl::default_instance();
const Message& kPasskey = item_v1::Passkey::default_instance();
const Message& kLogin = item_v1::ItemLogin::default_instance();
const Message& kTimestampField = item_v1::ExtraTimestampField::default_instance();

// Returns the decode error, or the bytes that encoding the decoded message gives. Accepted input
// need not come back unchanged: groups are dropped, padded varints shortened and unknown fields
// moved behind the known ones.
std::expected<std::vector<std::uint8_t>, DecodeError> round_trip(const Input& input) {
  std::unique_ptr<Message> message(input.type.New());
  if (auto done = parse_into(wire_schema(input.type.GetDescriptor()), *message, input.bytes); !done) {
    return std::unexpected(done.error());
  }
  return encode(*message).value();
}

TEST(WireCheck, AcceptedInputsAndWhatIsWrittenBack) {
  struct Case {
    Input input;
    std::string written;
  };
  // The numeric rows sit on the edges of what is allowed: the int32 minimum sign-extended to ten
  // bytes, 2^32 - 1 for the unsigned time, and a tenth varint byte of 1, which is bit 64 of 64. In
  // the depth rows, six message levels plus 94 groups make exactly 100. A group inside an unknown
  // length-delimited field is plain payload, so 2A 02 2B 2C survives.
  const Case kCases[] = {
      {{"mode -1 in ten bytes", kUrl, bytes("10 FF FF FF FF FF FF FF FF FF 01")}, "10 FF FF FF FF FF FF FF FF FF 01"},
      {{"mode at the int32 minimum", kUrl, bytes("10 80 80 80 80 F8 FF FF FF FF 01")},
       "10 80 80 80 80 F8 FF FF FF FF 01"},
      {{"largest create time", kPasskey, bytes("48 FF FF FF FF 0F")}, "48 FF FF FF FF 0F"},
      {{"C3 28 in a bytes field", kPasskey, bytes("12 02 C3 28")}, "12 02 C3 28"},
      {{"unknown wire types 0 1 2 5 kept after the known fields", kItem,
        bytes("28 01 0A 00 31 01 02 03 04 05 06 07 08 3A 01 AA 3D 01 02 03 04")},
       "0A 00 28 01 31 01 02 03 04 05 06 07 08 3A 01 AA 3D 01 02 03 04"},
      {{"unknown ten-byte varint with tenth byte 1", kItem, bytes("28 FF FF FF FF FF FF FF FF FF 01")},
       "28 FF FF FF FF FF FF FF FF FF 01"},
      {{"item field 1 as a varint", kItem, bytes("08 05 12 00")}, "12 00 08 05"},
      {{"top-level group skipped", kItem, bytes("2B 08 01 2C 0A 00")}, "0A 00"},
      {{"group inside a sub-message skipped", kItem, bytes("0A 04 2B 08 01 2C")}, "0A 00"},
      {{"known number as a group skipped", kItem, bytes("0B 0A 00 0C")}, ""},
      {{"group bytes inside an unknown length-delimited field kept", kItem, bytes("2A 02 2B 2C")}, "2A 02 2B 2C"},
      {{"100 nested groups", kItem, nested_groups(100)}, ""},
      {{"deepest path with 94 groups", kItem, deepest_item(94)}, hex(deepest_item(0))},
      {{"tag padded to five bytes", kItem, bytes("AA 80 80 80 00 00")}, "2A 00"},
      {{"string length padded to five bytes", kMetadata, bytes("0A 81 80 80 80 00 61")}, "0A 01 61"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input.name);
    const auto written = round_trip(c.input);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(hex(*written), c.written);
  }
}

TEST(WireCheck, RefusedInputs) {
  struct Case {
    Input input;
    const char* reason;
  };
  // Several rows lie one step past an accepted one: 2147483648 for a signed field, 2^32 for the
  // create time, a tenth varint byte of 2, 101 groups, and 95 groups under six message levels. 2B
  // 34 opens group 5 and closes group 6. A string that overruns its sub-message fails even if the
  // outer input has enough bytes, because each level is bounded by its own end.
  const Case kCases[] = {
      {{"mode as five-byte 4294967295", kUrl, bytes("10 FF FF FF FF 0F")}, "AutofillUrl.mode is outside the 32-bit"},
      {{"mode 2147483648", kUrl, bytes("10 80 80 80 80 08")}, "outside the 32-bit signed range"},
      {{"nanos 2147483648", kTimestampField, bytes("0A 06 10 80 80 80 80 08")}, "Timestamp.nanos is outside"},
      {{"create time in six bytes", kPasskey, bytes("48 81 80 80 80 80 00")}, "create_time is not a 32-bit varint"},
      {{"create time 2^32", kPasskey, bytes("48 80 80 80 80 10")}, "create_time is not a 32-bit varint"},
      {{"C3 28 in a string", kMetadata, bytes("0A 02 C3 28")}, "invalid UTF-8 in murvane_kelto_item_v1.Metadata.name"},
      {{"invalid UTF-8 in a list element", kLogin, bytes("1A 00 1A 01 FF")}, "invalid UTF-8 in murvane_kelto_item_v1.ItemLogin.urls"},
      {{"invalid UTF-8 deep in an item", kItem, bytes("12 06 1A 04 12 02 C3 28")}, "ItemLogin.password"},
      {{"lone end-group", kItem, bytes("0C")}, "end-group tag closes no group"},
      {{"end-group inside a sub-message", kItem, bytes("0A 01 0C")}, "end-group tag closes no group"},
      {{"end-group of another number", kItem, bytes("2B 34")}, "does not match its group"},
      {{"unterminated group", kItem, bytes("2B 08 01")}, "input ends inside a group"},
      {{"wire type 6", kItem, bytes("0E")}, "invalid wire type 6"},
      {{"wire type 7", kItem, bytes("0F 00")}, "invalid wire type 7"},
      {{"field number 0 as a varint", kItem, bytes("00")}, "field number 0"},
      {{"field number 0 length-delimited", kItem, bytes("02 00")}, "field number 0"},
      {{"varint of eleven bytes", kItem, bytes("28 FF FF FF FF FF FF FF FF FF FF 01")}, "varint over ten bytes or beyond 64 bits"},
      {{"tenth varint byte above 1", kItem, bytes("28 FF FF FF FF FF FF FF FF FF 02")}, "varint over ten bytes or beyond 64 bits"},
      {{"tag in six bytes", kItem, bytes("8A 80 80 80 80 00 00")}, "tag is not a 32-bit varint"},
      {{"tag beyond 32 bits", kItem, bytes("FA FF FF FF 1F 00")}, "tag is not a 32-bit varint"},
      {{"string length in six bytes", kMetadata, bytes("0A 80 80 80 80 80 00")}, "length is not a 32-bit varint"},
      {{"unknown length in six bytes", kItem, bytes("2A 80 80 80 80 80 00")}, "length is not a 32-bit varint"},
      {{"string past the end", kMetadata, bytes("0A 05 61")}, "length runs past the end"},
      {{"sub-message past the end", kItem, bytes("0A 03 0A 01")}, "length runs past the end"},
      {{"string past its sub-message", kItem, bytes("0A 02 0A 05 61 61 61 61 61")}, "length runs past the end"},
      {{"input ends inside a varint", kItem, bytes("28 FF")}, "input ends inside a varint"},
      {{"input ends inside a fixed64", kItem, bytes("29 01 02")}, "inside a fixed64"},
      {{"input ends inside a fixed32", kItem, bytes("2D 01")}, "inside a fixed32"},
      {{"101 nested groups", kItem, nested_groups(101)}, "nesting deeper than 100 levels"},
      {{"deepest path with 95 groups", kItem, deepest_item(95)}, "nesting deeper than 100 levels"},
      // Known difference: any varint may give a sub-message's length, but libprotobuf refuses
      // one over five bytes. No writer emits such a length.
      {{"sub-message length in six bytes", kItem, bytes("0A 80 80 80 80 80 00")}, "refused by the protobuf parser"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input.name);
    const auto written = round_trip(c.input);
    ASSERT_FALSE(written.has_value()) << hex(*written);
    // Only a part of the message is compared, so the table does not depend on the common prefix or
    // the offset; the next test covers the full text.
    EXPECT_NE(written.error().message.find(c.reason), std::string::npos) << written.error().message;
  }
}

TEST(WireCheck, ErrorNamesTheTypeAndOffset) {
  // 0A 00 is a valid empty metadata at offsets 0 and 1; 0E at offset 2 is field 1 with wire type
  // 6.
  const auto checked = wire_schema(item_v1::Item::descriptor()).check(bytes("0A 00 0E"));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, "failed to decode murvane_kelto_item_v1.Item: invalid wire type 6 at offset 2");
}

TEST(WireCheck, ReportsWhetherAGroupWasSkipped) {
  struct Case {
    const char* hex;
    bool has_groups;
  };
  // The flag must rise for a group at the top level or in a known sub-message, but not for the
  // same two bytes as the payload of unknown field 5.
  const Case kCases[] = {{"0A 00", false}, {"2B 2C", true}, {"0A 02 2B 2C", true}, {"2A 02 2B 2C", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hex);
    const auto checked = wire_schema(item_v1::Item::descriptor()).check(bytes(c.hex));
    ASSERT_TRUE(checked.has_value()) << checked.error().message;
    EXPECT_EQ(checked->has_groups, c.has_groups);
  }
}

TEST(WireCheck, RefusesFieldFormsItDoesNotCheck) {
  // A packed list and a double would pass unchecked; a schema that gains one must fail loudly.
  EXPECT_THROW(WireSchema{google::protobuf::SourceCodeInfo::descriptor()}, std::logic_error);
  // Its one field is a double, which reaches the default branch of add_table.
  EXPECT_THROW(WireSchema{google::protobuf::DoubleValue::descriptor()}, std::logic_error);
}

}  // namespace
}  // namespace protos
