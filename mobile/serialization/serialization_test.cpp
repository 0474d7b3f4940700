/*
 * Pins the stored bytes of item, vault, folder and attachment records, and the errors given for
 * input that cannot be read or written. Most tests walk a table: a record is serialized and
 * compared as hex text, or hex text is turned into bytes, decoded and compared as a record. Bytes
 * are read tag by tag, so 0A 03 0A 01 61 is field 1, three bytes long, holding a field 1 with the
 * text "a". Single decodes yield the short context text, while list decodes collect successes and
 * indexed errors side by side. The tests share one constant object and no other state, so they can
 * run in any order.
 */
#include "mobile/serialization/serialization.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mobile/serialization/decode_many.h"
#include "types/models/testing/random_items.h"
#include "types/protos/test_bytes.h"

namespace mobile {
namespace {

using models::ItemData;
using protos::testing::bytes;
using protos::testing::hex;
using Bytes = MurvaneKeltoSerialization::Bytes;

const MurvaneKeltoSerialization kSerialization;

// Turns a result into text that can be compared or streamed into an assertion message. A success
// becomes "(succeeded)", so a test that expects an error text fails with a readable mismatch
// instead of reading an error that is not there.
template <class T>
std::string failure(const MurvaneKeltoSerialization::Result<T>& result) {
  if (result) return "(succeeded)";
  return base::message_of<models::ProtoSerializationError>(result.error());
}

// Leaves title, custom fields and platform data at their defaults, so that the expected bytes
// differ only in the content, field 2.
ItemData with_content(models::ItemContent content) {
  ItemData item;
  item.content = std::move(content);
  return item;
}

// Content is left at its default, which is a note: the trailing 12 02 12 00 in the expected bytes
// is content holding an empty note.
ItemData note_titled(std::string title) {
  ItemData item;
  item.title = std::move(title);
  return item;
}

// Records and their stored bytes, in both directions. `decoded`, when set, is what the bytes
// read back as, where the writer filled something in.
TEST(ItemSerialization, RecordsAndTheirBytes) {
  // An empty `decoded` means that the bytes must read back as `item` itself.
  struct Case {
    const char* name;
    ItemData item;
    const char* encoded;
    std::optional<ItemData> decoded = std::nullopt;
  };
  // An icon that is present but empty must stay distinct from an absent one. It is written as 22
  // 00 inside the metadata, which grows from 0A 00 to 0A 02 22 00.
  ItemData icon_empty;
  icon_empty.customIcon.emplace();
  ItemData icon_set;
  icon_set.customIcon = std::vector<std::uint8_t>{0x89, 0x50};
  ItemData android_empty;
  android_empty.platformSpecific.emplace().android.emplace();
  ItemData platform_only;
  platform_only.platformSpecific.emplace();
  // A negative number of seconds takes the full ten-byte varint, nine FF and a 01, so the
  // enclosing lengths grow to 0B, 0D and 12.
  ItemData before_epoch;
  before_epoch.extraFields = {{"t", models::ExtraFieldTimestamp{-1}}};
  // The floor is field 16, the first number whose tag needs two bytes: 16 * 8 + 2 = 130, written
  // 82 01.
  models::IdentityItem floor_only;
  floor_only.floor = "2";
  models::LoginItem two_urls;
  two_urls.urls = {"a", "b"};
  // With URLs but no rules, the writer adds one rule per URL. For "a" and "b" the login holds 1A
  // 01 61 1A 01 62 and then 3A 03 0A 01 61 3A 03 0A 01 62; the mode is case 0 and so is not
  // written.
  models::LoginItem two_urls_decoded = two_urls;
  two_urls_decoded.autofillUrls = {{"a", models::AutofillUrlMode::default_}, {"b", models::AutofillUrlMode::default_}};
  // One existing rule is enough to stop the filling in: three URLs and a rule for "x" are written
  // as they are, with no rules for "a", "b" or "c".
  models::LoginItem rule_and_urls;
  rule_and_urls.urls = {"a", "b", "c"};
  rule_and_urls.autofillUrls = {{"x", models::AutofillUrlMode::exact}};

  // Presence matters for messages but not for plain values: an empty metadata, section or platform
  // message still gets its tag and a zero length, while an empty text or a case 0 enumeration
  // writes nothing. That is why an unspecified card is 2A 00 and not 2A 02 10 00.
  const Case kCases[] = {
      {"note titled a", note_titled("a"), "0A 03 0A 01 61 12 02 12 00"},
      {"icon absent", ItemData{}, "0A 00 12 02 12 00"},
      {"icon present and empty", icon_empty, "0A 02 22 00 12 02 12 00"},
      {"icon present", icon_set, "0A 04 22 02 89 50 12 02 12 00"},
      {"alias", with_content(models::AliasItem{}), "0A 00 12 02 22 00"},
      {"login with two urls and no rules", with_content(two_urls),
       "0A 00 12 12 1A 10 1A 01 61 1A 01 62 3A 03 0A 01 61 3A 03 0A 01 62", with_content(two_urls_decoded)},
      {"login with one rule and three urls", with_content(rule_and_urls),
       "0A 00 12 12 1A 10 1A 01 61 1A 01 62 1A 01 63 3A 05 0A 01 78 10 01"},
      {"card with only its type", with_content(models::CreditCardItem{.cardType = models::CardType::visa}),
       "0A 00 12 04 2A 02 10 02"},
      {"card of unspecified type", with_content(models::CreditCardItem{}), "0A 00 12 02 2A 00"},
      {"wifi", with_content(models::WifiItem{.ssid = "n", .security = models::WifiSecurity::wpa3}),
       "0A 00 12 07 42 05 0A 01 6E 18 03"},
      {"identity with a floor", with_content(floor_only), "0A 00 12 06 32 04 82 01 01 32"},
      {"custom with one empty section", with_content(models::CustomItem{{{}}}), "0A 00 12 04 4A 02 0A 00"},
      {"timestamp before the epoch", before_epoch,
       "0A 00 12 02 12 00 22 12 0A 01 74 2A 0D 0A 0B 08 FF FF FF FF FF FF FF FF FF 01"},
      {"android present and empty", android_empty, "0A 00 12 02 12 00 1A 02 0A 00"},
      {"platform data without android", platform_only, "0A 00 12 02 12 00 1A 00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto encoded = kSerialization.item_data_serialize(c.item);
    ASSERT_TRUE(encoded.has_value()) << failure(encoded);
    EXPECT_EQ(hex(*encoded), c.encoded);
    // Decodes the literal bytes rather than the fresh output, so the reader is tested against the
    // table and not against whatever the writer produced.
    const auto decoded = kSerialization.item_data_deserialize(bytes(c.encoded));
    ASSERT_TRUE(decoded.has_value()) << failure(decoded);
    EXPECT_EQ(*decoded, c.decoded.value_or(c.item));
  }
}

// Bytes of another writer that read back as something they do not say literally.
TEST(ItemSerialization, ReadsWhatOtherWritersStore) {
  struct Case {
    const char* name;
    const char* stored;
    ItemData decoded;
  };
  // The stored time is 1 second and 500000000 nanoseconds, the varint 80 CA B5 EE 01. It reads as
  // 1, so the fraction is cut off and not rounded.
  ItemData half_second;
  half_second.extraFields = {{"", models::ExtraFieldTimestamp{1}}};
  ItemData no_time;
  no_time.extraFields = {{"", models::ExtraFieldTimestamp{0}}};
  ItemData name_only;
  name_only.extraFields = {{"n", models::ExtraFieldText{}}};
  // Serves two rows. Mode 9 falls back to the default mode, and a stored rule without any URL
  // leaves `urls` empty, because filling in runs from URLs to rules and not back.
  models::LoginItem unknown_mode;
  unknown_mode.autofillUrls = {{"a", models::AutofillUrlMode::default_}};

  // Missing or unlisted parts read as defaults here instead of failing: no metadata gives an empty
  // title, a custom field without a value becomes empty text, and unlisted card, rule and security
  // numbers become case 0.
  const Case kCases[] = {
      {"nanoseconds are dropped", "0A 00 12 02 12 00 22 0C 2A 0A 0A 08 08 01 10 80 CA B5 EE 01", half_second},
      {"a timestamp field without a time", "0A 00 12 02 12 00 22 02 2A 00", no_time},
      {"a custom field without a value", "0A 00 12 02 12 00 22 03 0A 01 6E", name_only},
      {"card type 7", "0A 00 12 04 2A 02 10 07", with_content(models::CreditCardItem{})},
      {"autofill mode 9", "0A 00 12 09 1A 07 3A 05 0A 01 61 10 09", with_content(unknown_mode)},
      {"negative wifi security", "0A 00 12 0D 42 0B 18 FF FF FF FF FF FF FF FF FF 01",
       with_content(models::WifiItem{})},
      {"no metadata", "12 02 12 00", ItemData{}},
      {"unknown fields in three messages", "0A 05 0A 01 61 28 01 12 04 12 00 50 01 48 07", note_titled("a")},
      {"rules kept as stored, urls not filled in", "12 07 1A 05 3A 03 0A 01 61", with_content(unknown_mode)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto decoded = kSerialization.item_data_deserialize(bytes(c.stored));
    ASSERT_TRUE(decoded.has_value()) << failure(decoded);
    EXPECT_EQ(*decoded, c.decoded);
  }
  // The unknown fields are not written back.
  const auto decoded = kSerialization.item_data_deserialize(bytes("0A 05 0A 01 61 28 01 12 04 12 00 50 01 48 07"));
  // Only the known fields survive decoding, so the metadata length falls from 05 to 03, the
  // content length from 04 to 02, and the trailing 48 07 is gone. Keeping such fields takes
  // item_data_perform_update, which is given the original bytes.
  EXPECT_EQ(hex(kSerialization.item_data_serialize(*decoded).value()), "0A 03 0A 01 61 12 02 12 00");
}

// Two failures are kept apart. Empty input is a well-formed message without fields, so it gets
// past decoding and fails for want of content; a cut-off length, a text that is not UTF-8 or an
// unfinished varint fails in decoding itself.
TEST(ItemSerialization, RefusesBytesWithoutAnItem) {
  struct Case {
    const char* stored;
    const char* message;
  };
  // Field 10 inside the content is no known case, whether it comes as a varint (50 01) or as an
  // empty message (52 00), so both count as missing content.
  const Case kCases[] = {
      {"", "Item content is missing or has an unknown content type"},
      {"0A 00", "Item content is missing or has an unknown content type"},
      {"12 00", "Item content is missing or has an unknown content type"},
      {"12 02 50 01", "Item content is missing or has an unknown content type"},  // an unknown case
      {"12 02 52 00", "Item content is missing or has an unknown content type"},
      {"0A 01", "Error decoding Item from proto"},
      {"0A 03 0A 01 FF 12 02 12 00", "Error decoding Item from proto"},
      {"FF", "Error decoding Item from proto"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    const auto decoded = kSerialization.item_data_deserialize(bytes(c.stored));
    EXPECT_EQ(failure(decoded), c.message);
  }
}

// Inputs 0 and 3 are good, 1 and 2 are bad. Successes keep the input order but lose their
// positions, so a caller finds the failed inputs through the index in the errors.
TEST(ItemSerialization, ListDecodingReportsEachFailureAndGoesOn) {
  const Bytes valid = bytes("0A 03 0A 01 61 12 02 12 00");
  const std::vector<Bytes> inputs = {valid, bytes("FF"), {}, bytes("0A 00 12 02 22 00")};
  const auto result = kSerialization.item_data_deserialize_many(inputs);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->successes, (std::vector<ItemData>{note_titled("a"), with_content(models::AliasItem{})}));
  ASSERT_EQ(result->errors.size(), 2u);
  EXPECT_EQ(result->errors[0].index, 1u);
  // A list error carries the cause and its offset as well, where the single decode gives just the
  // first line. The missing content error below has no cause underneath it, so its text is the
  // same in both.
  EXPECT_EQ(result->errors[0].error,
            "Error decoding Item from proto\n\nCaused by:\n    failed to decode murvane_kelto_item_v1.Item: input "
            "ends inside a varint at offset 0");
  EXPECT_EQ(result->errors[1], (models::ParseError{2, "Item content is missing or has an unknown content type"}));

  // An empty list is a valid request and gives an empty result, not an error.
  const auto none = kSerialization.item_data_deserialize_many({});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, models::ItemDataParseResult{});
}

TEST(ItemSerialization, ListDecodingRefusesMoreInputsThanItsIndexCounts) {
  // The count is 4294967296, one more than a 32-bit index can number. decode_many takes a count
  // and a callback, so no inputs have to exist, and the callback fails the test if the limit is
  // checked only after decoding has begun. The shift needs a 64-bit std::size_t.
  const auto result = serialization::decode_many<models::FolderData>(
      std::size_t{1} << 32, [](std::size_t) -> std::expected<models::FolderData, models::Error> {
        ADD_FAILURE() << "decoded an input";
        return models::FolderData{};
      });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "argument data: more than 4294967295 inputs");
}

TEST(ItemSerialization, GeneratedRecordsOfEveryKindComeBackEqual) {
  // Built once outside the loops; building it inside would start the rounds again from the same
  // argument.
  models::testing::RandomItems random(23);
  for (int round = 0; round < 40; ++round) {
    // The bound comes from the variant itself, so a new content alternative joins the test without
    // a change here.
    for (std::size_t kind = 0; kind < std::variant_size_v<models::ItemContent>; ++kind) {
      const ItemData item = random.item(kind);
      SCOPED_TRACE("round " + std::to_string(round) + ", kind " + std::to_string(kind));
      const auto encoded = kSerialization.item_data_serialize(item);
      ASSERT_TRUE(encoded.has_value()) << failure(encoded);
      const auto decoded = kSerialization.item_data_deserialize(*encoded);
      ASSERT_TRUE(decoded.has_value()) << failure(decoded);
      ItemData expected = item;
      // The one documented difference: a login without rules gets one default rule per URL.
      if (auto* login = std::get_if<models::LoginItem>(&expected.content); login && login->autofillUrls.empty()) {
        // Mirrors the writer's filling in: a login with the URLs "a" and "b" and no rules is
        // expected back with two default rules, in the order of the URLs.
        for (const auto& url : login->urls) login->autofillUrls.push_back({url, models::AutofillUrlMode::default_});
      }
      EXPECT_EQ(*decoded, expected);
      // Writing the decoded record must give the same bytes again. This holds for a login with
      // filled-in rules too, since those rules were already in the first bytes and are not added
      // twice.
      EXPECT_EQ(kSerialization.item_data_serialize(*decoded), encoded);
    }
  }
}

// Bytes that no reader accepts are never written: every text of a record is checked.
TEST(ItemSerialization, RefusesTextsThatAreNotUtf8) {
  // The byte FF cannot occur in UTF-8. The valid "a" before it means that a check of the first
  // byte alone would not find it.
  const std::string bad = "a\xFF";
  // The cases place the bad text at different depths: a direct field, an optional message inside a
  // list element, a field name within a section, a value inside a variant, and a nested list.
  std::vector<std::pair<const char*, ItemData>> cases;
  cases.emplace_back("title", note_titled(bad));
  {
    models::LoginItem login;
    login.passkeys.resize(1);
    login.passkeys[0].creationData = models::PasskeyCreationData{.deviceName = bad};
    cases.emplace_back("passkey creation data", with_content(login));
  }
  {
    models::WifiItem wifi;
    wifi.sections = {{"s", {{bad, models::ExtraFieldText{}}}}};
    cases.emplace_back("section field name", with_content(wifi));
  }
  {
    models::IdentityItem identity;
    identity.workEmail = bad;
    cases.emplace_back("identity text", with_content(identity));
  }
  {
    ItemData item;
    item.extraFields = {{"n", models::ExtraFieldHidden{bad}}};
    cases.emplace_back("hidden value", item);
  }
  {
    // The bad text is the second entry of its list, after the good "h", so the check has to go
    // past the first element.
    ItemData item;
    item.platformSpecific = models::PlatformSpecific{models::AndroidSpecific{{{"p", {"h", bad}, "n"}}}};
    cases.emplace_back("android hash", item);
  }
  for (const auto& [place, item] : cases) {
    SCOPED_TRACE(place);
    const auto encoded = kSerialization.item_data_serialize(item);
    ASSERT_FALSE(encoded.has_value());
    // std::get throws if the error holds the other alternative, so this line also proves that a
    // bad text is an internal error and not a ProtoSerializationError.
    EXPECT_EQ(std::get<base::InternalError>(encoded.error()).message, "argument item: not valid UTF-8");
    // The empty original is valid, so the failure can come only from the record. The message names
    // the parameter at fault, "updated" here and "item" above.
    const auto updated = kSerialization.item_data_perform_update({}, item);
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(std::get<base::InternalError>(updated.error()).message, "argument updated: not valid UTF-8");
  }
  // Surrogates and overlong forms are refused as the reader refuses them.
  EXPECT_FALSE(kSerialization.item_data_serialize(note_titled("\xED\xA0\x80")).has_value());
  // C0 AF is an overlong two-byte form of "/", which has to be written as the single byte 2F.
  EXPECT_FALSE(kSerialization.item_data_serialize(note_titled("\xC0\xAF")).has_value());
  // E2 opens a three-byte sequence, but the text ends after two of its bytes; the valid ASCII
  // before it must not hide that.
  EXPECT_FALSE(kSerialization.item_data_serialize(note_titled("an ASCII start\xE2\x82")).has_value());
  // A complete four-byte sequence, U+1F511, is accepted, so the refusals above are not simply a
  // ban on text outside ASCII.
  EXPECT_TRUE(kSerialization.item_data_serialize(note_titled("\xF0\x9F\x94\x91")).has_value());

  const auto vault = kSerialization.vault_data_serialize({"v", bad, {}});
  EXPECT_EQ(std::get<base::InternalError>(vault.error()).message, "argument vault: not valid UTF-8");
  const auto folder = kSerialization.folder_data_serialize({bad});
  EXPECT_EQ(std::get<base::InternalError>(folder.error()).message, "argument folder: not valid UTF-8");
  const auto attachment = kSerialization.item_attachment_content_serialize({"f", bad});
  EXPECT_EQ(std::get<base::InternalError>(attachment.error()).message, "argument content: not valid UTF-8");
}

// Reading and writing differ on purpose-built bad numbers: a stored unlisted number reads as case
// 0, but a record holding one is refused with the enumeration's name and the number.
TEST(ItemSerialization, RefusesEnumerationValuesOutsideTheirCases) {
  models::LoginItem login;
  // The first rule is valid and the second is not, so the modes are checked beyond the first
  // element.
  login.autofillUrls = {{"a", models::AutofillUrlMode::exactPath}, {"b", static_cast<models::AutofillUrlMode>(7)}};
  const auto rule = kSerialization.item_data_serialize(with_content(login));
  EXPECT_EQ(std::get<base::InternalError>(rule.error()).message,
            "argument item: Invalid AutofillUrlMode enum value: 7");
  const auto card = kSerialization.item_data_serialize(
      with_content(models::CreditCardItem{.cardType = static_cast<models::CardType>(-1)}));
  EXPECT_EQ(std::get<base::InternalError>(card.error()).message, "argument item: Invalid CardType enum value: -1");
  const auto wifi = kSerialization.item_data_perform_update(
      {}, with_content(models::WifiItem{.security = static_cast<models::WifiSecurity>(5)}));
  EXPECT_EQ(std::get<base::InternalError>(wifi.error()).message,
            "argument updated: Invalid WifiSecurity enum value: 5");
  // Icon 32 is the first number past the last case, as icon30 is stored as 31.
  const auto vault = kSerialization.vault_data_serialize({"v", "", {static_cast<models::VaultIcon>(32), {}}});
  EXPECT_EQ(std::get<base::InternalError>(vault.error()).message, "argument vault: Invalid VaultIcon enum value: 32");
}

TEST(VaultSerialization, RecordsAndTheirBytes) {
  using models::VaultColor;
  using models::VaultIcon;
  struct Case {
    models::VaultData vault;
    const char* encoded;
  };
  // Cases are stored one above the number in their name, since 0 is unspecified and 1 is custom:
  // icon1 is 02, color10 is 0B and icon30 is 1F. The display message, field 3, is written even
  // when it has nothing in it, so an empty vault is 1A 00 and not zero bytes.
  const Case kCases[] = {
      {{"abc", "", {VaultIcon::icon1, VaultColor::color10}}, "0A 03 61 62 63 1A 04 08 02 10 0B"},
      {{}, "1A 00"},
      {{"", "hi", {VaultIcon::custom, VaultColor::custom}}, "12 02 68 69 1A 04 08 01 10 01"},
      {{"", "", {VaultIcon::icon30, VaultColor::unspecified}}, "1A 02 08 1F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.encoded);
    const auto encoded = kSerialization.vault_data_serialize(c.vault);
    ASSERT_TRUE(encoded.has_value()) << failure(encoded);
    EXPECT_EQ(hex(*encoded), c.encoded);
    EXPECT_EQ(kSerialization.vault_data_deserialize(*encoded), c.vault);
  }
}

TEST(VaultSerialization, NumbersOutsideTheCasesReadAsUnspecified) {
  struct Case {
    const char* stored;
    models::VaultData decoded;
  };
  // A vault needs no field at all: empty input and a missing display both read as defaults. In the
  // last row 20 01 lies after the four bytes of the display, so it is an unknown field of the
  // vault itself and is skipped.
  const Case kCases[] = {
      {"", {}},
      {"0A 01 61", {"a", "", {}}},
      {"1A 02 08 28", {}},                             // icon 40
      {"1A 02 08 20", {}},                             // icon 32, one past the last
      {"1A 0B 10 FF FF FF FF FF FF FF FF FF 01", {}},  // color -1
      {"1A 02 10 0C", {}},                             // color 12
      {"1A 04 08 1F 10 0B 20 01", {"", "", {models::VaultIcon::icon30, models::VaultColor::color10}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(kSerialization.vault_data_deserialize(bytes(c.stored)), c.decoded);
  }
  // The varint is 2147483648, one more than a signed 32-bit number holds. That fails the decode,
  // unlike a number which fits but is not listed.
  EXPECT_EQ(failure(kSerialization.vault_data_deserialize(bytes("1A 06 08 80 80 80 80 08"))),
            "Error decoding Vault from proto");
  const auto many = kSerialization.vault_data_deserialize_many(std::vector<Bytes>{bytes("0A"), bytes("1A 00")});
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->successes, std::vector<models::VaultData>{models::VaultData{}});
  ASSERT_EQ(many->errors.size(), 1u);
  EXPECT_EQ(many->errors[0].index, 0u);
  // Compares just the start, so the test does not depend on the decoder's wording of the cause.
  EXPECT_TRUE(many->errors[0].error.starts_with("Error decoding Vault from proto\n\nCaused by:\n    failed"));
}

TEST(FolderSerialization, RecordsBytesAndErrors) {
  // A folder has no part that is written regardless, so an empty name gives no bytes at all.
  EXPECT_EQ(hex(kSerialization.folder_data_serialize({""}).value()), "");
  EXPECT_EQ(hex(kSerialization.folder_data_serialize({"x"}).value()), "0A 01 78");
  // The field 5 after the name is unknown to the folder and is dropped on reading.
  EXPECT_EQ(kSerialization.folder_data_deserialize(bytes("0A 01 78 2A 01 00")), models::FolderData{"x"});
  EXPECT_EQ(failure(kSerialization.folder_data_deserialize(bytes("0A 05 78"))), "Error decoding Folder from proto");

  const auto many = kSerialization.folder_data_deserialize_many(std::vector<Bytes>{bytes("0A 01 78"), bytes("FF")});
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->successes, std::vector<models::FolderData>{{"x"}});
  ASSERT_EQ(many->errors.size(), 1u);
  EXPECT_EQ(many->errors[0].index, 1u);
  EXPECT_TRUE(many->errors[0].error.starts_with("Error decoding Folder from proto\n\nCaused by:\n    "));
}

TEST(AttachmentSerialization, RecordsBytesAndErrors) {
  struct Case {
    const char* stored;
    models::ItemAttachmentContent decoded;
    const char* written;
  };
  // The rows show a read and rewrite settling on one form: an explicit empty text is left out, the
  // last of two names wins, and the fields come out in number order. Field 1 sent as a varint (08
  // 05) does not match its type and is skipped, not refused.
  const Case kCases[] = {
      {"0A 01 61 12 00", {"a", ""}, "0A 01 61"},
      {"0A 01 61 0A 01 62", {"b", ""}, "0A 01 62"},
      {"08 05", {"", ""}, ""},
      {"", {"", ""}, ""},
      {"12 01 78 0A 01 61", {"a", "x"}, "0A 01 61 12 01 78"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    const auto decoded = kSerialization.item_attachment_content_deserialize(bytes(c.stored));
    ASSERT_TRUE(decoded.has_value()) << failure(decoded);
    EXPECT_EQ(*decoded, c.decoded);
    EXPECT_EQ(hex(kSerialization.item_attachment_content_serialize(*decoded).value()), c.written);
  }
  EXPECT_EQ(failure(kSerialization.item_attachment_content_deserialize(bytes("0A 01"))),
            "Error decoding FileMetadata from proto");
  // 0B opens a group in field 1 that is never closed. The second input still decodes after this
  // failure.
  const auto many =
      kSerialization.item_attachment_content_deserialize_many(std::vector<Bytes>{bytes("0B"), bytes("12 01 78")});
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->successes, (std::vector<models::ItemAttachmentContent>{{"", "x"}}));
  ASSERT_EQ(many->errors.size(), 1u);
  EXPECT_EQ(many->errors[0].error,
            "Error decoding FileMetadata from proto\n\nCaused by:\n    failed to decode FileMetadata: input ends "
            "inside a group at offset 0");
}

}  // namespace
}  // namespace mobile
