/*
 * Runs the message operations on short hand-written encodings and compares the results with exact
 * bytes, strings or a second message. A fixture goes from spaced hex through bytes() and parse()
 * into a typed message; encode() and hex() bring it back for comparison. Each test builds its own
 * messages.
 */
#include "types/protos/message.h"

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "types/protos/folder/folder_v1/folder_v1.h"
#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/test_bytes.h"
#include "types/protos/vault/vault_v1/vault_v1.h"

namespace protos {
namespace {

using item_v1::AutofillUrl;
using item_v1::ExtraField;
using item_v1::Item;
using item_v1::Metadata;
using testing::bytes;
using testing::hex;

// Throws when a fixture does not decode, so a mistyped one ends the test with the decoder's
// reason.
template <class M>
M parsed(const char* spaced_hex) {
  auto message = parse<M>(bytes(spaced_hex));
  if (!message) throw std::runtime_error(message.error().message);
  return std::move(*message);
}

TEST(MessageOps, EmptyInputIsTheDefaultMessage) {
  EXPECT_TRUE(equal(parsed<Item>(""), Item::default_instance()));
  EXPECT_TRUE(equal(parsed<vault_v1::Vault>(""), vault_v1::Vault::default_instance()));
  EXPECT_TRUE(equal(parsed<folder_v1::Folder>(""), folder_v1::Folder::default_instance()));
}

TEST(MessageOps, PresentEmptyContentIsNotTheDefault) {
  const Item item = parsed<Item>("12 00");
  EXPECT_TRUE(item.has_content());
  EXPECT_EQ(item.content().content_case(), item_v1::Content::CONTENT_NOT_SET);
  EXPECT_FALSE(equal(item, Item::default_instance()));
  EXPECT_EQ(hex(encode(item).value()), "12 00");
}

TEST(MessageOps, LaterOccurrencesMerge) {
  // The first metadata has name a and note n, the second only name b: the name is replaced and the
  // note stays.
  const Item item = parsed<Item>("0A 06 0A 01 61 12 01 6E 0A 03 0A 01 62");
  EXPECT_EQ(item.metadata().name(), "b");
  EXPECT_EQ(item.metadata().note(), "n");

  const ExtraField switched = parsed<ExtraField>("12 03 0A 01 74 1A 03 0A 01 78");
  EXPECT_EQ(switched.content_case(), ExtraField::kText);
  EXPECT_EQ(switched.text().content(), "x");

  // The second text member merges into the first: its set field replaces, its unknown field adds.
  const ExtraField merged = parsed<ExtraField>("1A 03 0A 01 61 1A 02 10 01");
  EXPECT_EQ(merged.text().content(), "a");
  EXPECT_EQ(hex(encode(merged).value()), "1A 05 0A 01 61 10 01");
}

TEST(MessageOps, Equality) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
  };
  // 0x28 is field 5 as a varint, 0x30 field 6 as a varint, 0x2D field 5 as a fixed32. Order counts
  // only between unknown values that share number and wire type, so the second case differs and
  // the third does not.
  const Case kCases[] = {
      {"same unknowns, numbers in another order", "28 01 30 02", "30 02 28 01", true},
      {"same number and wire type in another order", "28 01 28 02", "28 02 28 01", false},
      {"one number, two wire types in another order", "28 01 2D 01 02 03 04", "2D 01 02 03 04 28 01", true},
      {"an unknown field against none", "28 01", "", false},
      {"present empty content against absent", "12 00", "", false},
      {"custom icon present empty against absent", "0A 02 22 00", "0A 00", false},
      {"different content members", "12 02 12 00", "12 02 22 00", false},
      {"unknown field in a sub-message", "0A 02 28 01", "0A 00", false},
      {"mode 9 against mode 0", "12 06 1A 04 3A 02 10 09", "12 04 1A 02 3A 00", false},
      {"same fields written as two occurrences", "0A 03 0A 01 61 0A 03 12 01 62", "0A 06 0A 01 61 12 01 62", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both directions run, since a comparison that walks only its first argument's fields would
    // miss one set only in the second.
    EXPECT_EQ(equal(parsed<Item>(c.a), parsed<Item>(c.b)), c.equal);
    EXPECT_EQ(equal(parsed<Item>(c.b), parsed<Item>(c.a)), c.equal);
  }
  EXPECT_THROW(equal(Item(), Metadata()), std::logic_error);
}

TEST(MessageOps, CopyAndSizeComputationKeepEquality) {
  Item item = parsed<Item>("0A 05 0A 01 61 28 01 12 02 1A 00 38 07");
  const Item copy = item;
  EXPECT_TRUE(equal(item, copy));
  EXPECT_TRUE(equal(item, item));
  // ByteSizeLong stores its result in the message as the cached size; equality must ignore that,
  // so the copy is compared again. The 13 bytes are 7 of metadata, 4 of content and 2 of an
  // unknown field.
  EXPECT_EQ(item.ByteSizeLong(), 13u);
  EXPECT_TRUE(equal(item, copy));
  item.mutable_metadata()->set_name("b");
  EXPECT_FALSE(equal(item, copy));
  EXPECT_EQ(copy.metadata().name(), "a");
}

TEST(MessageOps, EncodedSizeLimit) {
  struct Case {
    std::uint64_t size;
    bool fits;
  };
  // The limit itself fits and one more does not; 4294967296 is 2^32, which would look like 0 if
  // the size were cut to 32 bits.
  const Case kCases[] = {{0, true}, {2147483647, true}, {2147483648, false}, {4294967296, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    const auto checked = check_encoded_size(c.size);
    EXPECT_EQ(checked.has_value(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(checked.error().size, c.size);
      EXPECT_NE(checked.error().message().find(std::to_string(c.size)), std::string::npos);
    }
  }
}

TEST(MessageOps, BothEncodeFormsWriteTheSameBytes) {
  const Item item = parsed<Item>("0A 03 0A 01 61 12 02 12 00 18 01");
  const auto bytes_form = encode(item).value();
  std::vector<std::uint8_t> buffer = {0xEE};
  ASSERT_TRUE(encode_into(item, buffer).has_value());
  EXPECT_EQ(buffer.front(), 0xEE);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 1, buffer.end()), bytes_form);
  EXPECT_EQ(hex(bytes_form), "0A 03 0A 01 61 12 02 12 00 18 01");
}

TEST(MessageOps, MergeAppliesLaterOccurrencesOrLeavesTheMessage) {
  Item item = parsed<Item>("0A 03 0A 01 61");
  // 2B 2C is an empty unknown group of field 5, which the merge has to drop.
  ASSERT_TRUE(merge(item, bytes("0A 03 12 01 6E 2B 2C")).has_value());
  EXPECT_EQ(item.metadata().name(), "a");
  EXPECT_EQ(item.metadata().note(), "n");
  EXPECT_TRUE(item.GetReflection()->GetUnknownFields(item).empty());

  const Item before = item;
  // Both inputs begin with a valid name b, so merging straight into the item would leave it
  // changed. The first then fails the wire check on wire type 6; the second passes it and is
  // refused by libprotobuf for a six-byte length.
  EXPECT_FALSE(merge(item, bytes("0A 03 0A 01 62 0E")).has_value());
  EXPECT_FALSE(merge(item, bytes("0A 03 0A 01 62 0A 80 80 80 80 80 00")).has_value());
  EXPECT_TRUE(equal(item, before));
}

TEST(MessageOps, TextForms) {
  const Item item = parsed<Item>("0A 03 0A 01 61 28 07");
  EXPECT_EQ(text_form(item), "metadata { name: \"a\" } 5: 7");
  EXPECT_EQ(text_form(item, TextLayout::kIndented), "metadata {\n  name: \"a\"\n}\n5: 7\n");
  const Metadata metadata = parsed<Metadata>("0A 01 61");
  // Unset fields are listed here, unlike in text_form; cached_size is 0 because no size was
  // computed since the decode.
  EXPECT_EQ(debug_form(metadata),
            "Metadata { name: \"a\" note: \"\" item_uuid: \"\" custom_icon: none unknown_fields { } cached_size: 0 }");
}

}  // namespace
}  // namespace protos
