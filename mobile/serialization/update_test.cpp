// Writing changed records over stored bytes that hold fields this schema does not know.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mobile/serialization/serialization.h"
#include "types/protos/test_bytes.h"

namespace mobile {
namespace {

using models::ItemData;
using protos::testing::bytes;
using protos::testing::hex;

const MurvaneKeltoSerialization kSerialization;

// Title and the other fields stay empty, so metadata and platform data in an expected result come
// from the original's unknown fields alone, apart from the empty 0A 00.
ItemData item_with(models::ItemContent content) {
  ItemData item;
  item.content = std::move(content);
  return item;
}

// The password is field 2 of the login: "q" gives 12 01 71, and an empty one writes nothing.
ItemData login_with_password(std::string password) {
  models::LoginItem login;
  login.password = std::move(password);
  return item_with(std::move(login));
}

template <class T>
std::string failure(const MurvaneKeltoSerialization::Result<T>& result) {
  if (result) return "(succeeded)";
  return base::message_of<models::ProtoSerializationError>(result.error());
}

// Unknown fields are carried message by message, and only where both the original and the updated
// record have that message. They follow the known fields of their own message, and the enclosing
// lengths are worked out again.
TEST(ItemUpdate, CarriesUnknownFieldsWhereTheMessagesLineUp) {
  struct Case {
    const char* name;
    const char* original;
    ItemData updated;
    const char* result;
  };
  ItemData titled_b;
  titled_b.title = "b";
  // This key and the custom field below have the same "k" and "n" as the stored elements. Even so,
  // the elements are not matched up and their unknown fields are lost.
  models::LoginItem with_key;
  with_key.passkeys.resize(1);
  with_key.passkeys[0].keyId = "k";
  ItemData with_field;
  with_field.extraFields = {{"n", models::ExtraFieldText{}}};
  ItemData android_empty;
  android_empty.platformSpecific.emplace().android.emplace();
  ItemData platform_only;
  platform_only.platformSpecific.emplace();

  // Known values never come back from the original: an emptied password leaves just 1A 02 40 01.
  // Matching goes by message and not by field number, so the note's 40 01 does not move into a
  // login. In the custom field row the length stays 05 by coincidence: 40 01 is gone and 1A 00,
  // the empty text value, takes its place.
  const Case kCases[] = {
      // Top level (varint field 9) and metadata (length-delimited field 50), after their known fields.
      {"item and metadata", "0A 07 0A 01 61 92 03 01 78 12 02 12 00 48 07", titled_b,
       "0A 07 0A 01 62 92 03 01 78 12 02 12 00 48 07"},
      {"login into login", "12 09 1A 05 12 01 70 40 01 50 01", login_with_password("q"),
       "0A 00 12 09 1A 05 12 01 71 40 01 50 01"},
      // The case changes: the login's own unknown field goes, the content's stays.
      {"login into note", "12 09 1A 05 12 01 70 40 01 50 01", ItemData{}, "0A 00 12 04 12 00 50 01"},
      {"note into login", "12 04 12 02 40 01", login_with_password("q"), "0A 00 12 05 1A 03 12 01 71"},
      // Known fields come from the updated record only.
      {"password emptied", "12 07 1A 05 12 01 70 40 01", login_with_password(""), "0A 00 12 04 1A 02 40 01"},
      {"icon removed", "0A 06 22 02 89 50 28 01 12 02 12 00", ItemData{}, "0A 02 28 01 12 02 12 00"},
      // List elements are written as built.
      {"extra field", "12 02 12 00 22 05 0A 01 6E 40 01", with_field, "0A 00 12 02 12 00 22 05 0A 01 6E 1A 00"},
      {"passkey", "12 09 1A 07 2A 05 0A 01 6B 78 01", item_with(with_key), "0A 00 12 07 1A 05 2A 03 0A 01 6B"},
      // Platform data and its android part, each when both sides have it.
      {"platform and android", "12 02 12 00 1A 06 0A 02 10 01 18 01", android_empty,
       "0A 00 12 02 12 00 1A 06 0A 02 10 01 18 01"},
      {"platform without android", "12 02 12 00 1A 06 0A 02 10 01 18 01", platform_only,
       "0A 00 12 02 12 00 1A 02 18 01"},
      {"no platform data", "12 02 12 00 1A 06 0A 02 10 01 18 01", ItemData{}, "0A 00 12 02 12 00"},
      // The decoder drops unknown groups, so there is none to carry.
      {"group", "12 02 12 00 4B 08 01 4C 50 01", ItemData{}, "0A 00 12 02 12 00 50 01"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto updated = kSerialization.item_data_perform_update(bytes(c.original), c.updated);
    ASSERT_TRUE(updated.has_value()) << failure(updated);
    EXPECT_EQ(hex(*updated), c.result);
  }
}

// Empty bytes decode as a message without fields, so there is nothing to carry. The original needs
// no content, although item_data_deserialize would refuse it. The URL without a rule makes the
// comparison cover the filled-in rule on both paths.
TEST(ItemUpdate, AnEmptyOriginalGivesTheSerializedRecord) {
  models::LoginItem login;
  login.username = "u";
  login.urls = {"https://a.example"};
  const ItemData item = item_with(login);
  EXPECT_EQ(kSerialization.item_data_perform_update({}, item), kSerialization.item_data_serialize(item));
}

// A number outside the listed cases was read as case 0, and case 0 is not written.
TEST(ItemUpdate, AnUnlistedEnumerationNumberIsWrittenBackAsCaseZero) {
  const auto original = bytes("0A 00 12 04 2A 02 10 07");
  auto item = kSerialization.item_data_deserialize(original).value();
  // The card type is a known field, even with the unlisted number 7, so the number is not carried
  // as an unknown one: 2A 02 10 07 shrinks to 2A 00.
  EXPECT_EQ(hex(kSerialization.item_data_perform_update(original, item).value()), "0A 00 12 02 2A 00");
  std::get<models::CreditCardItem>(item.content).cardType = models::CardType::visa;
  EXPECT_EQ(hex(kSerialization.item_data_perform_update(original, item).value()), "0A 00 12 04 2A 02 10 02");
}

TEST(VaultAndFolderUpdate, CarryTheirUnknownFields) {
  struct Case {
    const char* original;
    models::VaultData updated;
    const char* result;
  };
  // The second row carries at two levels: 18 05 stays inside the display, after the new icon, and
  // 20 01 stays after it in the vault. In the third row the stored name "a" disappears, because
  // the updated name is empty.
  const Case kCases[] = {
      {"20 01", {"v", "", {}}, "0A 01 76 1A 00 20 01"},  // no display in the original
      {"1A 02 18 05 20 01", {"", "", {models::VaultIcon::icon1, {}}}, "1A 04 08 02 18 05 20 01"},
      {"0A 01 61", {}, "1A 00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.original);
    const auto updated = kSerialization.vault_data_perform_update(bytes(c.original), c.updated);
    ASSERT_TRUE(updated.has_value()) << failure(updated);
    EXPECT_EQ(hex(*updated), c.result);
  }
  EXPECT_EQ(hex(kSerialization.folder_data_perform_update(bytes("0A 01 78 2A 01 00"), {"y"}).value()),
            "0A 01 79 2A 01 00");
}

// The three originals break in different ways: a length of five with one byte left, an unfinished
// varint and an unclosed group. The updated records are valid, and the error text speaks of the
// original without naming the kind of record.
TEST(Update, RefusesAnOriginalThatDoesNotDecode) {
  for (const char* original : {"0A 05 0A", "FF", "0B"}) {
    SCOPED_TRACE(original);
    EXPECT_EQ(failure(kSerialization.item_data_perform_update(bytes(original), ItemData{})),
              "Error decoding original message from proto");
    EXPECT_EQ(failure(kSerialization.vault_data_perform_update(bytes(original), {})),
              "Error decoding original message from proto");
    EXPECT_EQ(failure(kSerialization.folder_data_perform_update(bytes(original), {})),
              "Error decoding original message from proto");
  }
}

}  // namespace
}  // namespace mobile
