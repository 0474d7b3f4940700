/*
 * Pins the wire form of the item messages with two tables that pair a message builder with hex
 * text. Fixtures run both ways: the built message is encoded and compared with the hex, then the
 * same hex is decoded and compared with the message. Readings start from input that may be laid
 * out differently from what the encoder writes, and check both the decoded message and the bytes
 * written back. Both loops build the expected message first, because decode_as takes the type to
 * decode from it. The last two tests cover the item_v1 wrappers.
 */
#include "types/protos/item/item_v1/item_v1.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <google/protobuf/unknown_field_set.h>

#include "types/protos/message.h"
#include "types/protos/test_bytes.h"

namespace item_v1 {
namespace {

using google::protobuf::Message;
using protos::testing::bytes;
using protos::testing::hex;

using Build = std::function<std::unique_ptr<Message>()>;

// Hides the concrete type M behind Message so that one table can hold builders for different
// messages. Each call of the returned function fills a new message, so runs share no state.
template <class M>
Build make(std::function<void(M&)> fill) {
  return [fill] {
    auto message = std::make_unique<M>();
    fill(*message);
    return std::unique_ptr<Message>(std::move(message));
  };
}

// Decodes into an empty message of the prototype's type; the prototype's own contents are not
// used. A refusal returns null and sets the text in `error` if one was given, which stays
// untouched on success.
std::unique_ptr<Message> decode_as(const Message& prototype, const std::vector<std::uint8_t>& data,
                                   std::string* error = nullptr) {
  std::unique_ptr<Message> out(prototype.New());
  auto done = protos::parse_into(protos::wire_schema(prototype.GetDescriptor()), *out, data);
  if (!done) {
    if (error) *error = done.error().message;
    return nullptr;
  }
  return out;
}

// Each message encodes to exactly these bytes, and the bytes decode to an equal message.
struct Fixture {
  const char* name;
  Build build;
  // Compared as text with the output of hex(), so the upper case and single spaces matter; a
  // message of no bytes is the empty string.
  const char* hex;
};

// A tag is field number * 8 + wire type: 0A is field 1 with a length, 10 is field 2 as a varint. A
// field without presence writes nothing at its default, as with create time 0, while a present
// empty one still writes tag and length, as in 22 00 for the empty custom icon. A negative
// enumeration number is widened to 64 bits, so mode -1 takes ten varint bytes: nine FF with seven
// bits each, then 01 for the last bit.
const Fixture kFixtures[] = {
    // Envelope, metadata and content.
    {"note item titled a", make<Item>([](Item& m) {
       // The name gives 0A 01 61, three bytes, so the metadata is 0A 03 followed by them. Content
       // is 12 02 around 12 00, the empty note.
       m.mutable_metadata()->set_name("a");
       m.mutable_content()->mutable_note();
     }),
     "0A 03 0A 01 61 12 02 12 00"},
    {"present empty metadata", make<Item>([](Item& m) { m.mutable_metadata(); }), "0A 00"},
    {"absent metadata", make<Item>([](Item&) {}), ""},
    {"custom icon present and empty", make<Metadata>([](Metadata& m) { m.set_custom_icon(""); }), "22 00"},
    {"custom icon absent", make<Metadata>([](Metadata&) {}), ""},
    {"metadata fields in number order", make<Metadata>([](Metadata& m) {
       // Set in reverse on purpose of the check: the bytes must follow field numbers 1 to 4, not
       // the order of the calls.
       m.set_custom_icon("\x01");
       m.set_item_uuid("u");
       m.set_note("n");
       m.set_name("t");
     }),
     "0A 01 74 12 01 6E 1A 01 75 22 01 01"},
    {"content alias", make<Content>([](Content& m) { m.mutable_alias(); }), "22 00"},
    {"content note", make<Content>([](Content& m) { m.mutable_note(); }), "12 00"},
    {"content custom", make<Content>([](Content& m) { m.mutable_custom(); }), "4A 00"},
    {"item envelope order", make<Item>([](Item& m) {
       m.add_extra_fields();
       m.mutable_platform_specific();
       m.mutable_content();
       m.mutable_metadata();
       m.add_extra_fields();
     }),
     "0A 00 12 00 1A 00 22 00 22 00"},
    // Login and passkeys.
    {"login with user name only", make<ItemLogin>([](ItemLogin& m) { m.set_item_username("u"); }), "32 01 75"},
    {"login with one empty url", make<ItemLogin>([](ItemLogin& m) { m.add_urls(""); }), "1A 00"},
    {"login with every field twice", make<ItemLogin>([](ItemLogin& m) {
       m.set_item_email("e");
       m.set_password("p");
       // Repeated fields write one tag per entry, in the order added: 1A 01 61, then 1A 01 62.
       m.add_urls("a");
       m.add_urls("b");
       m.set_totp_uri("t");
       m.add_passkeys();
       m.add_passkeys();
       m.set_item_username("u");
       m.add_autofill_urls();
       m.add_autofill_urls();
     }),
     "0A 01 65 12 01 70 1A 01 61 1A 01 62 22 01 74 2A 00 2A 00 32 01 75 3A 00 3A 00"},
    {"autofill url never", make<AutofillUrl>([](AutofillUrl& m) { m.set_mode(AutofillUrl::Never); }), "10 02"},
    {"autofill url default", make<AutofillUrl>([](AutofillUrl& m) { m.set_mode(AutofillUrl::Default); }), ""},
    {"autofill url unnamed mode 9",
     make<AutofillUrl>([](AutofillUrl& m) { m.set_mode(static_cast<AutofillUrl::Mode>(9)); }), "10 09"},
    {"autofill url mode -1",
     make<AutofillUrl>([](AutofillUrl& m) { m.set_mode(static_cast<AutofillUrl::Mode>(-1)); }),
     "10 FF FF FF FF FF FF FF FF FF 01"},
    {"passkey create time 0", make<Passkey>([](Passkey& m) { m.set_create_time(0); }), ""},
    {"passkey largest create time", make<Passkey>([](Passkey& m) { m.set_create_time(0xFFFFFFFFu); }),
     "48 FF FF FF FF 0F"},
    {"passkey empty creation data after field 12", make<Passkey>([](Passkey& m) {
       // Creation data is field 13 and the user handle field 12, so 6A 00 comes after 62 01 07
       // although it is set first.
       m.mutable_creation_data();
       m.set_user_handle("\x07");
     }),
     "62 01 07 6A 00"},
    {"passkey every field", make<Passkey>([](Passkey& m) {
       m.set_key_id("k");
       // The explicit length 2 keeps the leading zero byte; built from the bare literal, the
       // string would end there and be empty.
       m.set_content(std::string("\x00\xFF", 2));
       m.set_domain("d");
       m.set_rp_id("r");
       m.set_rp_name("n");
       m.set_user_name("u");
       m.set_user_display_name("v");
       m.set_user_id("\x01");
       m.set_create_time(1);
       m.set_note("o");
       m.set_credential_id("\x02");
       m.set_user_handle("\x03");
       m.mutable_creation_data()->set_app_version("1");
     }),
     "0A 01 6B 12 02 00 FF 1A 01 64 22 01 72 2A 01 6E 32 01 75 3A 01 76 42 01 01 48 01 52 01 6F 5A 01 02 62 01 03 "
     "6A 03 22 01 31"},
    {"passkey creation data fields", make<PasskeyCreationData>([](PasskeyCreationData& m) {
       m.set_os_name("a");
       m.set_os_version("b");
       m.set_device_name("c");
       m.set_app_version("d");
     }),
     "0A 01 61 12 01 62 1A 01 63 22 01 64"},
    // Other content kinds.
    {"credit card visa", make<ItemCreditCard>([](ItemCreditCard& m) { m.set_card_type(CardType::Visa); }), "10 02"},
    {"credit card unspecified", make<ItemCreditCard>([](ItemCreditCard& m) { m.set_card_type(CardType::Unspecified); }),
     ""},
    {"credit card every field", make<ItemCreditCard>([](ItemCreditCard& m) {
       m.set_cardholder_name("a");
       m.set_card_type(CardType::AmericanExpress);
       m.set_number("1");
       m.set_verification_number("2");
       m.set_expiration_date("3");
       m.set_pin("4");
     }),
     "0A 01 61 10 04 1A 01 31 22 01 32 2A 01 33 32 01 34"},
    {"identity floor 2", make<ItemIdentity>([](ItemIdentity& m) { m.set_floor("2"); }), "82 01 01 32"},
    {"identity first and last lists", make<ItemIdentity>([](ItemIdentity& m) {
       // Field numbers from 16 up need a tag of two bytes. AA 02 is 42 + 2 * 128 = 298 = 37 * 8 +
       // 2, so the last list is field 37, while 4A is field 9 in one byte.
       m.add_extra_personal_details();
       m.add_extra_sections();
     }),
     "4A 00 AA 02 00"},
    {"identity lists where their numbers fall", make<ItemIdentity>([](ItemIdentity& m) {
       // Lists are written among the single fields by number, not grouped: gender 8, county 17,
       // address details 18, instagram 29, contact details 30, company 31, work email 35, work
       // details 36.
       m.add_extra_work_details();
       m.set_work_email("w");
       m.add_extra_contact_details();
       m.set_instagram("i");
       m.add_extra_address_details();
       m.set_county("c");
       m.set_gender("g");
       m.set_company("o");
     }),
     "42 01 67 8A 01 01 63 92 01 00 EA 01 01 69 F2 01 00 FA 01 01 6F 9A 02 01 77 A2 02 00"},
    {"wifi unnamed security 7", make<ItemWifi>([](ItemWifi& m) { m.set_security(static_cast<WifiSecurity>(7)); }),
     "18 07"},
    {"wifi every field", make<ItemWifi>([](ItemWifi& m) {
       m.set_ssid("s");
       m.set_password("p");
       m.set_security(WifiSecurity::WPA3);
       m.add_sections();
     }),
     "0A 01 73 12 01 70 18 03 22 00"},
    {"ssh key every field", make<ItemSSHKey>([](ItemSSHKey& m) {
       m.set_private_key("k");
       m.set_public_key("p");
       m.add_sections()->set_section_name("s");
     }),
     "0A 01 6B 12 01 70 1A 03 0A 01 73"},
    {"custom with one empty section", make<ItemCustom>([](ItemCustom& m) { m.add_sections(); }), "0A 00"},
    {"section with a field", make<CustomSection>([](CustomSection& m) {
       m.set_section_name("s");
       m.add_section_fields()->set_field_name("f");
     }),
     "0A 01 73 12 03 0A 01 66"},
    // Extra fields and platform data.
    {"extra field n with empty text", make<ExtraField>([](ExtraField& m) {
       m.set_field_name("n");
       // Calling the mutable accessor is enough to select the text case, stored as 1A 00. Without
       // it only the name would be written, as in the next entry.
       m.mutable_text();
     }),
     "0A 01 6E 1A 00"},
    {"extra field without value", make<ExtraField>([](ExtraField& m) { m.set_field_name("n"); }), "0A 01 6E"},
    {"extra totp", make<ExtraField>([](ExtraField& m) { m.mutable_totp()->set_totp_uri("t"); }), "12 03 0A 01 74"},
    {"extra hidden", make<ExtraField>([](ExtraField& m) { m.mutable_hidden()->set_content("h"); }),
     "22 03 0A 01 68"},
    {"timestamp absent", make<ExtraTimestampField>([](ExtraTimestampField&) {}), ""},
    {"timestamp present and zero", make<ExtraTimestampField>([](ExtraTimestampField& m) { m.mutable_timestamp(); }),
     "0A 00"},
    {"timestamp of -1 second",
     make<ExtraTimestampField>([](ExtraTimestampField& m) { m.mutable_timestamp()->set_seconds(-1); }),
     "0A 0B 08 FF FF FF FF FF FF FF FF FF 01"},
    {"timestamp with nanos", make<ExtraField>([](ExtraField& m) {
       // Two levels deep: 2A 06 is the extra field's timestamp value, 0A 04 the timestamp message
       // inside it, then 08 01 for seconds and 10 02 for nanos.
       auto* t = m.mutable_timestamp()->mutable_timestamp();
       t->set_seconds(1);
       t->set_nanos(2);
     }),
     "2A 06 0A 04 08 01 10 02"},
    {"android app hashes empty then x", make<AllowedAndroidApp>([](AllowedAndroidApp& m) {
       // Unlike a single string without presence, an empty list entry is written, as 12 00, so the
       // count and positions survive.
       m.add_hashes("");
       m.add_hashes("x");
     }),
     "12 00 12 01 78"},
    {"android app every field", make<AllowedAndroidApp>([](AllowedAndroidApp& m) {
       m.set_package_name("p");
       m.add_hashes("h");
       m.set_app_name("a");
     }),
     "0A 01 70 12 01 68 1A 01 61"},
    {"platform data with empty android", make<PlatformSpecific>([](PlatformSpecific& m) { m.mutable_android(); }),
     "0A 00"},
    {"item holding empty android data",
     make<Item>([](Item& m) { m.mutable_platform_specific()->mutable_android(); }), "1A 02 0A 00"},
    {"android allowed apps", make<AndroidSpecific>([](AndroidSpecific& m) {
       m.add_allowed_apps();
       m.add_allowed_apps()->set_app_name("a");
     }),
     "0A 00 0A 03 1A 01 61"},
};

TEST(ItemV1, FixturesEncodeAndDecode) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const auto message = fixture.build();
    const auto encoded = protos::encode(*message);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(hex(*encoded), fixture.hex);
    std::string error;
    // Decodes the expected hex rather than `encoded`, so a wrong encoder cannot hide a decoding
    // fault by agreeing with itself.
    const auto decoded = decode_as(*message, bytes(fixture.hex), &error);
    // Must stop the test here, since the next line dereferences the pointer.
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_TRUE(protos::equal(*decoded, *message)) << protos::text_form(*decoded);
  }
}

// Gives access to fields the schema has no setter for, so an expected message can hold what the
// decoder should have kept as unknown.
template <class M>
google::protobuf::UnknownFieldSet& unknown_of(M& message) {
  return *message.GetReflection()->MutableUnknownFields(&message);
}

// Input that is read into a given message and written back in the writer's own order.
struct Reading {
  const char* name;
  // Also supplies the message type that `input` is decoded as.
  Build expected;
  const char* input;
  const char* written;
};

// Rules shown by the entries: a later single string replaces the earlier one, repeated occurrences
// of a single message merge, and a different oneof case replaces the previous case. A known number
// with the wrong wire type is kept as unknown, as with 08 05 for the metadata name. Nanos are not
// range checked: -1 comes back unchanged, its tag and ten varint bytes making the length 0B.
const Reading kReadings[] = {
    {"unknown varint in metadata goes after field 4", make<Metadata>([](Metadata& m) {
       m.set_name("a");
       m.set_custom_icon("");
       // Field 5 as a varint is 28 01. It arrives between fields 1 and 4 but is written after
       // both, because unknown fields follow the known ones.
       unknown_of(m).AddVarint(5, 1);
     }),
     "0A 01 61 28 01 22 00", "0A 01 61 22 00 28 01"},
    {"metadata name as a varint is unknown", make<Metadata>([](Metadata& m) { unknown_of(m).AddVarint(1, 5); }),
     "08 05", "08 05"},
    {"unused content number 1 kept after the member", make<Content>([](Content& m) {
       // Login is field 3, yet the unknown field 1 is written after it: the lower number does not
       // move it forward.
       m.mutable_login();
       unknown_of(m).AddLengthDelimited(1, "");
     }),
     "0A 00 1A 00", "1A 00 0A 00"},
    {"content note then login reads as login", make<Content>([](Content& m) { m.mutable_login(); }), "12 00 1A 00",
     "1A 00"},
    {"content login twice merges the lists", make<Content>([](Content& m) {
       // Both calls return the same login. In the input it arrives as two messages of 3 bytes,
       // each with one URL, and is written as one of 6 bytes.
       m.mutable_login()->add_urls("a");
       m.mutable_login()->add_urls("b");
     }),
     "1A 03 1A 01 61 1A 03 1A 01 62", "1A 06 1A 01 61 1A 01 62"},
    {"field sent to a note is its unknown field", make<Content>([](Content& m) {
       // The unknown field belongs to the note, not to the content around it, so 08 01 must stay
       // inside the note's two bytes.
       unknown_of(*m.mutable_note()).AddVarint(1, 1);
     }),
     "12 02 08 01", "12 02 08 01"},
    {"extra text then hidden reads as hidden",
     make<ExtraField>([](ExtraField& m) { m.mutable_hidden()->set_content("h"); }), "1A 00 22 03 0A 01 68",
     "22 03 0A 01 68"},
    {"second creation data merges", make<Passkey>([](Passkey& m) {
       m.mutable_creation_data()->set_os_name("a");
       m.mutable_creation_data()->set_os_version("b");
     }),
     "6A 03 0A 01 61 6A 03 12 01 62", "6A 06 0A 01 61 12 01 62"},
    {"last password wins", make<ItemLogin>([](ItemLogin& m) { m.set_password("b"); }), "12 01 61 12 01 62",
     "12 01 62"},
    {"second timestamp merges", make<ExtraTimestampField>([](ExtraTimestampField& m) {
       m.mutable_timestamp()->set_seconds(1);
       m.mutable_timestamp()->set_nanos(2);
     }),
     "0A 02 08 01 0A 02 10 02", "0A 04 08 01 10 02"},
    {"negative and whole-second nanos are kept",
     make<ExtraTimestampField>([](ExtraTimestampField& m) { m.mutable_timestamp()->set_nanos(-1); }),
     "0A 0B 10 FF FF FF FF FF FF FF FF FF 01", "0A 0B 10 FF FF FF FF FF FF FF FF FF 01"},
};

TEST(ItemV1, ReadingsDecodeAndWriteBack) {
  for (const Reading& reading : kReadings) {
    SCOPED_TRACE(reading.name);
    const auto expected = reading.expected();
    std::string error;
    const auto decoded = decode_as(*expected, bytes(reading.input), &error);
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_TRUE(protos::equal(*decoded, *expected)) << protos::text_form(*decoded);
    // Encodes the decoded message rather than the expected one, so this covers what decoding
    // really kept, unknown fields included.
    const auto written = protos::encode(*decoded);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(hex(*written), reading.written);
  }
}

// The bytes equal those of the first fixture, so nothing such as a length prefix is put around the
// message.
TEST(ItemV1, WriteItemBytesIsTheStoredFormAlone) {
  Item item;
  item.mutable_metadata()->set_name("a");
  item.mutable_content()->mutable_note();
  EXPECT_EQ(hex(write_item_bytes(item).value()), "0A 03 0A 01 61 12 02 12 00");
}

TEST(ItemV1, SerializeErrorCarriesTheFailureText) {
  // The error holds only a size, so a value above the limit can be tested without building a
  // message that large.
  const models::Error error = serialize_error(protos::EncodeError{3000000000});
  EXPECT_EQ(error.text(),
            "Error serializing item to proto: message of 3000000000 bytes exceeds the limit of 2147483647 bytes");
  EXPECT_TRUE(error.causes().empty());
  // Converting to the specific error type must leave the text as it was, with no added prefix.
  EXPECT_EQ(models::ProtoSerializationError::from(error).message(), error.text());
}

}  // namespace
}  // namespace item_v1
