/*
 * Checks the descriptor helpers and the reflection behaviour their callers lean on against the
 * folder, vault and item schemas. The stored file descriptors are compared with expectations
 * written out by hand, as bytes, as text format or as compact field signatures, so that a schema
 * change shows up as a readable difference. Later tests cover lookup and enum helpers, field
 * presence, oneofs, unknown fields, the type-erased operations and sharing between threads. The
 * tests keep no common state, and tables of cases use SCOPED_TRACE to name the row that failed.
 */
#include "types/protos/descriptors.h"

#include <functional>
#include <map>
#include <string>
#include <thread>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "types/protos/folder/folder_v1/folder_v1.h"
#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/message.h"
#include "types/protos/test_bytes.h"
#include "types/protos/vault/vault_v1/vault_v1.h"

namespace protos {
namespace {

using google::protobuf::FieldDescriptorProto;
using google::protobuf::FileDescriptorProto;
using testing::bytes;
using testing::hex;

// Decodes a stored descriptor for the tests below and checks on the way that it is canonical.
// EXPECT is used because the function returns a value, and gtest's ASSERT macros work only in
// functions returning void.
FileDescriptorProto decoded(const std::vector<std::uint8_t>& stored) {
  FileDescriptorProto proto;
  EXPECT_TRUE(proto.ParseFromArray(stored.data(), static_cast<int>(stored.size())));
  // Canonical: field-number order, shortest lengths; re-encoding gives the same bytes.
  EXPECT_EQ(hex(encode(proto).value()), hex(stored));
  return proto;
}

TEST(StoredDescriptor, FolderFileIsThe80Bytes) {
  // The bytes are spelt out instead of being produced by encode(), so the expectation does not
  // depend on the encoder. The spaces at the joins matter: hex() separates bytes by one space and
  // adds none at either end.
  const std::string expected =
      "0A 0F " + hex(std::vector<std::uint8_t>{'f', 'o', 'l', 'd', 'e', 'r', '_', 'v', '1', '.', 'p', 'r', 'o', 't', 'o'}) +
      " 12 17 " + hex(bytes("6D 75 72 76 61 6E 65 5F 6B 65 6C 74 6F 5F 66 6F 6C 64 65 72 5F 76 31")) +
      " 22 1C 0A 06 46 6F 6C 64 65 72 12 12 0A 04 6E 61 6D 65 18 01 20 01 28 09 52 04 6E 61 6D 65 62 06 70 72 6F 74 6F 33";
  EXPECT_EQ(folder_v1::stored_descriptor().size(), 80u);
  EXPECT_EQ(hex(folder_v1::stored_descriptor()), expected);
}

TEST(StoredDescriptor, VaultFileHasExactlyTheSchemaContent) {
  // The raw string stops inside the VaultIcon block; the loop below adds the numbered values and
  // the line after it closes the block. Every field carries its json_name, since the stored form
  // includes them.
  std::string text = R"pb(
    name: "vault_v1.proto"
    package: "murvane_kelto_vault_v1"
    message_type {
      name: "VaultDisplayPreferences"
      field { name: "icon" number: 1 label: LABEL_OPTIONAL type: TYPE_ENUM
              type_name: ".murvane_kelto_vault_v1.VaultIcon" json_name: "icon" }
      field { name: "color" number: 2 label: LABEL_OPTIONAL type: TYPE_ENUM
              type_name: ".murvane_kelto_vault_v1.VaultColor" json_name: "color" }
    }
    message_type {
      name: "Vault"
      field { name: "name" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING json_name: "name" }
      field { name: "description" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING json_name: "description" }
      field { name: "display" number: 3 label: LABEL_OPTIONAL type: TYPE_MESSAGE
              type_name: ".murvane_kelto_vault_v1.VaultDisplayPreferences" json_name: "display" }
    }
    enum_type { name: "VaultIcon" value { name: "ICON_UNSPECIFIED" number: 0 } value { name: "ICON_CUSTOM" number: 1 }
  )pb";
  // Two values come first, so numbers run one ahead of names: n = 1 gives ICON1 = 2 and n = 30
  // gives ICON30 = 31, which makes 32 values in all.
  for (int n = 1; n <= 30; ++n) text += " value { name: \"ICON" + std::to_string(n) + "\" number: " + std::to_string(n + 1) + " }";
  text += " } enum_type { name: \"VaultColor\" value { name: \"COLOR_UNSPECIFIED\" number: 0 }";
  text += " value { name: \"COLOR_CUSTOM\" number: 1 }";
  // The same shift as for the icons: COLOR1 is 2 and COLOR10 is 11.
  for (int n = 1; n <= 10; ++n) text += " value { name: \"COLOR" + std::to_string(n) + "\" number: " + std::to_string(n + 1) + " }";
  text += " } syntax: \"proto3\"";
  FileDescriptorProto expected;
  // Without a parsed expectation the comparisons below would mean nothing, so a mistake in the
  // text ends the test here.
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &expected));
  const FileDescriptorProto stored = decoded(vault_v1::stored_descriptor());
  // Compares by content first, with the whole descriptor printed on a mismatch; the byte
  // comparison after it also pins the encoding.
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(stored, expected)) << stored.DebugString();
  EXPECT_EQ(hex(vault_v1::stored_descriptor()), hex(encode(expected).value()));
}

// One field of a stored DescriptorProto: "name[/json] number [+]type [|oneof] [?]", where + marks a
// list, |x membership of oneof x and ? the proto3-optional flag; item types lose their package.
std::string signature(const google::protobuf::DescriptorProto& message, const FieldDescriptorProto& field) {
  std::string out = field.name();
  // Every field must carry a JSON name, even where it equals the field name and is left out of the
  // signature. So \"content 2 bytes\" has one as well, while os_name shows up as
  // \"os_name/osName\".
  EXPECT_TRUE(field.has_json_name()) << field.name();
  if (field.json_name() != field.name()) out += "/" + field.json_name();
  out += " " + std::to_string(field.number()) + " ";
  if (field.label() == FieldDescriptorProto::LABEL_REPEATED) out += "+";
  switch (field.type()) {
    case FieldDescriptorProto::TYPE_STRING: out += "string"; break;
    case FieldDescriptorProto::TYPE_BYTES: out += "bytes"; break;
    case FieldDescriptorProto::TYPE_UINT32: out += "uint32"; break;
    case FieldDescriptorProto::TYPE_ENUM:
    case FieldDescriptorProto::TYPE_MESSAGE: {
      // Type names are stored fully qualified with a leading dot. Only this package's prefix is
      // cut, so \"Passkey\" comes out short while \".google.protobuf.Timestamp\" stays whole and
      // shows that it belongs to another file.
      std::string type = field.type_name();
      const std::string own = ".murvane_kelto_item_v1.";
      if (type.starts_with(own)) type = type.substr(own.size());
      out += (field.type() == FieldDescriptorProto::TYPE_ENUM ? "enum " : "") + type;
      break;
    }
    // A type the table does not use prints a marker with its number, so the signature differs from
    // the expected one instead of passing unnoticed.
    default: out += "?type" + std::to_string(field.type());
  }
  // A proto3 optional field sits in a oneof made for it alone, so custom_icon gets both marks:
  // \"|_custom_icon ?\".
  if (field.has_oneof_index()) out += " |" + message.oneof_decl(field.oneof_index()).name();
  if (field.proto3_optional()) out += " ?";
  return out;
}

TEST(StoredDescriptor, ItemFileMessagesAndFields) {
  // Rows stand in declaration order, because the loop below pairs row i with the file's message i.
  // Moving a message in the schema fails the test even when its fields are unchanged.
  const std::pair<const char*, const char*> kMessages[] = {
      {"ItemNote", ""},
      {"PasskeyCreationData", "os_name/osName 1 string; os_version/osVersion 2 string; device_name/deviceName 3 string; "
                              "app_version/appVersion 4 string"},
      {"Passkey", "key_id/keyId 1 string; content 2 bytes; domain 3 string; rp_id/rpId 4 string; rp_name/rpName 5 string; "
                  "user_name/userName 6 string; user_display_name/userDisplayName 7 string; user_id/userId 8 bytes; "
                  "create_time/createTime 9 uint32; note 10 string; credential_id/credentialId 11 bytes; "
                  "user_handle/userHandle 12 bytes; creation_data/creationData 13 PasskeyCreationData"},
      {"AutofillUrl", "url 1 string; mode 2 enum AutofillUrl.Mode"},
      {"ItemLogin", "item_email/itemEmail 1 string; password 2 string; urls 3 +string; totp_uri/totpUri 4 string; "
                    "passkeys 5 +Passkey; item_username/itemUsername 6 string; autofill_urls/autofillUrls 7 +AutofillUrl"},
      {"ItemAlias", ""},
      {"CustomSection", "section_name/sectionName 1 string; section_fields/sectionFields 2 +ExtraField"},
      {"ItemCustom", "sections 1 +CustomSection"},
      {"ItemSSHKey", "private_key/privateKey 1 string; public_key/publicKey 2 string; sections 3 +CustomSection"},
      {"ItemWifi", "ssid 1 string; password 2 string; security 3 enum WifiSecurity; sections 4 +CustomSection"},
      {"ItemCreditCard", "cardholder_name/cardholderName 1 string; card_type/cardType 2 enum CardType; number 3 string; "
                         "verification_number/verificationNumber 4 string; expiration_date/expirationDate 5 string; "
                         "pin 6 string"},
      {"ItemIdentity",
       "full_name/fullName 1 string; email 2 string; phone_number/phoneNumber 3 string; first_name/firstName 4 string; "
       "middle_name/middleName 5 string; last_name/lastName 6 string; birthdate 7 string; gender 8 string; "
       "extra_personal_details/extraPersonalDetails 9 +ExtraField; organization 10 string; "
       "street_address/streetAddress 11 string; zip_or_postal_code/zipOrPostalCode 12 string; city 13 string; "
       "state_or_province/stateOrProvince 14 string; country_or_region/countryOrRegion 15 string; floor 16 string; "
       "county 17 string; extra_address_details/extraAddressDetails 18 +ExtraField; "
       "social_security_number/socialSecurityNumber 19 string; passport_number/passportNumber 20 string; "
       "license_number/licenseNumber 21 string; website 22 string; x_handle/xHandle 23 string; "
       "second_phone_number/secondPhoneNumber 24 string; linkedin 25 string; reddit 26 string; facebook 27 string; "
       "yahoo 28 string; instagram 29 string; extra_contact_details/extraContactDetails 30 +ExtraField; "
       "company 31 string; job_title/jobTitle 32 string; personal_website/personalWebsite 33 string; "
       "work_phone_number/workPhoneNumber 34 string; work_email/workEmail 35 string; "
       "extra_work_details/extraWorkDetails 36 +ExtraField; extra_sections/extraSections 37 +CustomSection"},
      {"AllowedAndroidApp", "package_name/packageName 1 string; hashes 2 +string; app_name/appName 3 string"},
      {"AndroidSpecific", "allowed_apps/allowedApps 1 +AllowedAndroidApp"},
      {"PlatformSpecific", "android 1 AndroidSpecific"},
      {"ExtraTotp", "totp_uri/totpUri 1 string"},
      {"ExtraTextField", "content 1 string"},
      {"ExtraHiddenField", "content 1 string"},
      {"ExtraTimestampField", "timestamp 1 .google.protobuf.Timestamp"},
      {"ExtraField", "field_name/fieldName 1 string; totp 2 ExtraTotp |content; text 3 ExtraTextField |content; "
                     "hidden 4 ExtraHiddenField |content; timestamp 5 ExtraTimestampField |content"},
      {"Metadata", "name 1 string; note 2 string; item_uuid/itemUuid 3 string; custom_icon/customIcon 4 bytes |_custom_icon ?"},
      {"Content", "note 2 ItemNote |content; login 3 ItemLogin |content; alias 4 ItemAlias |content; "
                  "credit_card/creditCard 5 ItemCreditCard |content; identity 6 ItemIdentity |content; "
                  "ssh_key/sshKey 7 ItemSSHKey |content; wifi 8 ItemWifi |content; custom 9 ItemCustom |content"},
      {"Item", "metadata 1 Metadata; content 2 Content; platform_specific/platformSpecific 3 PlatformSpecific; "
               "extra_fields/extraFields 4 +ExtraField"},
  };
  const FileDescriptorProto file = decoded(item_v1::stored_descriptor());
  // Guards the loop as well as the schema: kMessages has 23 rows, and a larger count would read
  // past its end.
  ASSERT_EQ(file.message_type_size(), 23);
  for (int i = 0; i < file.message_type_size(); ++i) {
    const auto& message = file.message_type(i);
    SCOPED_TRACE(message.name());
    EXPECT_EQ(message.name(), kMessages[i].first);
    std::string fields;
    // Joins the signatures in declaration order with \"; \" between them, the form used in the
    // table; a message without fields gives the empty text.
    for (const auto& field : message.field()) fields += (fields.empty() ? "" : "; ") + signature(message, field);
    EXPECT_EQ(fields, kMessages[i].second);
    // None of these counts can be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(message.nested_type_size() + message.extension_size() + message.reserved_range_size(), 0);
    EXPECT_FALSE(message.has_options());
    // Mode inside AutofillUrl is the only enum declared within a message of this file.
    EXPECT_EQ(message.enum_type_size(), message.name() == "AutofillUrl" ? 1 : 0);
  }
}

TEST(StoredDescriptor, ItemFileTotalsAndFileFields) {
  // A second view of the item file: totals that catch a field added, removed or retyped, and the
  // file-level settings that the message table leaves out.
  const FileDescriptorProto file = decoded(item_v1::stored_descriptor());
  EXPECT_EQ(file.name(), "item_v1.proto");
  EXPECT_EQ(file.package(), "murvane_kelto_item_v1");
  ASSERT_EQ(file.dependency_size(), 1);
  EXPECT_EQ(file.dependency(0), "google/protobuf/timestamp.proto");
  EXPECT_EQ(file.syntax(), "proto3");
  EXPECT_FALSE(file.has_options());
  EXPECT_FALSE(file.has_source_code_info());
  // As the counts cannot cancel out, one comparison shows that the file has no services, public or
  // weak dependencies, or extensions.
  EXPECT_EQ(file.service_size() + file.public_dependency_size() + file.weak_dependency_size() + file.extension_size(), 0);

  std::map<std::string, int> count;
  std::string oneofs;
  for (const auto& message : file.message_type()) {
    for (const auto& decl : message.oneof_decl()) oneofs += message.name() + "." + decl.name() + " ";
    for (const auto& field : message.field()) {
      // operator[] creates an entry on first use, so a field type that is missing from the
      // expected map adds a key and makes the two maps differ.
      ++count["fields"];
      ++count[field.label() == FieldDescriptorProto::LABEL_REPEATED ? "repeated" : "singular"];
      ++count[FieldDescriptorProto::Type_Name(field.type())];
      if (field.has_oneof_index()) {
        ++count["oneof members"];
        // An index of 0 throughout means that no field belongs to a second oneof of its message.
        EXPECT_EQ(field.oneof_index(), 0) << field.name();
      }
      if (field.proto3_optional()) ++count["proto3 optional"];
    }
  }
  // The numbers cross-check: 94 singular and 15 repeated make 109, as do 69 + 5 + 1 + 3 + 31 over
  // the types. The 13 oneof members are 4 in ExtraField, 8 in Content and the optional
  // custom_icon.
  const std::map<std::string, int> expected = {
      {"fields", 109},      {"singular", 94},    {"repeated", 15},    {"TYPE_STRING", 69},    {"TYPE_BYTES", 5},
      {"TYPE_UINT32", 1},   {"TYPE_ENUM", 3},    {"TYPE_MESSAGE", 31}, {"oneof members", 13}, {"proto3 optional", 1},
  };
  EXPECT_EQ(count, expected);
  // Metadata is listed because the oneof behind an optional field is stored like a declared one.
  EXPECT_EQ(oneofs, "ExtraField.content Metadata._custom_icon Content.content ");

  std::string enums;
  for (const auto& e : file.enum_type()) {
    enums += e.name() + ":";
    for (const auto& v : e.value()) enums += " " + v.name() + "=" + std::to_string(v.number());
    enums += "; ";
  }
  // Message 3 is AutofillUrl, the fourth row of the message table above. Its enum is not in the
  // file's top-level list, so its values are added here, without a name in front.
  for (const auto& v : file.message_type(3).enum_type(0).value()) enums += v.name() + "=" + std::to_string(v.number()) + " ";
  EXPECT_EQ(enums,
            "WifiSecurity: UnspecifiedWifiSecurity=0 WPA=1 WPA2=2 WPA3=3 WEP=4; "
            "CardType: Unspecified=0 Other=1 Visa=2 Mastercard=3 AmericanExpress=4; "
            "Default=0 Exact=1 Never=2 StartWith=3 Pattern=4 RegularExpression=5 ExactPath=6 ");
  // The zero numbers are written, not left implicit.
  EXPECT_TRUE(file.enum_type(0).value(0).has_number());
}

TEST(Descriptors, LookupByPackageRelativeName) {
  struct Case {
    const google::protobuf::FileDescriptor* file;
    const char* name;
    bool is_enum;
    int index;  // -1: not found
  };
  // The misses matter as much as the hits. A nested enum needs its outer message's name, so
  // \"Mode\" alone fails; a message is not found as an enum, nor an enum as a message; another
  // file's \"Vault\" is not found; and a name that already has its package gets the package twice.
  // AutofillUrl.Mode has index 2 because WifiSecurity and CardType, at the top level, take 0 and
  // 1.
  const Case kCases[] = {
      {item_v1::file_descriptor(), "AutofillUrl.Mode", true, 2},
      {item_v1::file_descriptor(), "WifiSecurity", true, 0},
      {item_v1::file_descriptor(), "CardType", true, 1},
      {item_v1::file_descriptor(), "Mode", true, -1},
      {item_v1::file_descriptor(), "ItemLogin", true, -1},
      {vault_v1::file_descriptor(), "VaultIcon", true, 0},
      {vault_v1::file_descriptor(), "VaultColor", true, 1},
      {item_v1::file_descriptor(), "ItemLogin", false, 4},
      {item_v1::file_descriptor(), "Item", false, 22},
      {item_v1::file_descriptor(), "Vault", false, -1},
      {item_v1::file_descriptor(), "murvane_kelto_item_v1.Item", false, -1},
      {item_v1::file_descriptor(), "AutofillUrl.Mode", false, -1},
      {vault_v1::file_descriptor(), "Vault", false, 1},
      {vault_v1::file_descriptor(), "VaultDisplayPreferences", false, 0},
      {folder_v1::file_descriptor(), "Folder", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file->name()) + " " + c.name);
    // Stays -1 when the lookup returns nullptr, which is how the table marks a name that must not
    // be found.
    int index = -1;
    if (c.is_enum) {
      if (const auto* e = find_enum(c.file, c.name)) index = enum_index(e);
    } else if (const auto* m = find_message(c.file, c.name)) {
      // The message rows name top-level messages, for which index() is the position in the file:
      // ItemLogin is 4 and Item, the last of 23, is 22.
      index = m->index();
      EXPECT_EQ(m->file(), c.file);
    }
    EXPECT_EQ(index, c.index);
  }
  // Compares addresses: the lookup has to return the very descriptor that the generated code uses,
  // not an equal one.
  EXPECT_EQ(find_enum(item_v1::file_descriptor(), "AutofillUrl.Mode"), item_v1::AutofillUrl::Mode_descriptor());
}

TEST(Descriptors, GeneratedTypesFindTheirOwnDescriptors) {
  const item_v1::Item item;
  // Descriptors are compared by address here, the same identity that the type check in
  // copy_message and equal_as depends on.
  EXPECT_EQ(item.GetDescriptor(), item_v1::Item::descriptor());
  EXPECT_EQ(item_v1::Item::descriptor()->full_name(), "murvane_kelto_item_v1.Item");
  EXPECT_EQ(item_v1::Item::descriptor()->file(), item_v1::file_descriptor());
  EXPECT_EQ(item_v1::file_descriptor()->name(), "item_v1.proto");
  EXPECT_EQ(vault_v1::file_descriptor()->name(), "vault_v1.proto");
  EXPECT_EQ(folder_v1::file_descriptor()->name(), "folder_v1.proto");
  EXPECT_EQ(item_v1::AutofillUrl::Mode_descriptor()->full_name(), "murvane_kelto_item_v1.AutofillUrl.Mode");
  const auto* field = item_v1::Metadata::descriptor()->FindFieldByName("custom_icon");
  // The lines below dereference field, so a failed lookup has to end the test.
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->json_name(), "customIcon");
  // Being optional gives the field presence through a oneof of its own. containing_oneof() reports
  // that oneof, while real_containing_oneof() returns null because the schema declares none.
  EXPECT_TRUE(field->has_presence());
  ASSERT_NE(field->containing_oneof(), nullptr);
  EXPECT_EQ(field->containing_oneof()->name(), "_custom_icon");
  EXPECT_EQ(field->real_containing_oneof(), nullptr);
  // The members of Content start at number 2, so number 1 finds nothing.
  EXPECT_EQ(item_v1::Content::descriptor()->FindFieldByNumber(1), nullptr);
}

TEST(Descriptors, EnumValues) {
  EXPECT_EQ(enum_from_number<item_v1::AutofillUrl::Mode>(6), item_v1::AutofillUrl::ExactPath);
  // 9 is past the last listed mode, 6, so the result is empty and not an enum value without a
  // name.
  EXPECT_EQ(enum_from_number<item_v1::AutofillUrl::Mode>(9), std::nullopt);
  EXPECT_EQ(enum_from_name<vault_v1::VaultIcon>("ICON7"), vault_v1::VaultIcon::ICON7);
  // Names match exactly, case included.
  EXPECT_EQ(enum_from_name<vault_v1::VaultIcon>("icon7"), std::nullopt);
  const auto icons = enum_values<vault_v1::VaultIcon>();
  // front() and back() on an empty vector are undefined, so the size is asserted first.
  ASSERT_EQ(icons.size(), 32u);
  EXPECT_EQ(icons.front(), vault_v1::VaultIcon::ICON_UNSPECIFIED);
  EXPECT_EQ(icons.back(), vault_v1::VaultIcon::ICON30);
}

TEST(Reflection, HasFieldByFieldForm) {
  // Each row holds a function that builds its message, so the table can mix message types and a
  // message exists only while its row is checked.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<google::protobuf::Message>()> message;
    const char* field;
    bool has;
  };
  // Returns a builder and does not parse yet. The builder keeps only the pointer, which is enough
  // because the rows pass string literals.
  const auto vault = [](const char* spaced_hex) {
    return [spaced_hex] {
      return std::unique_ptr<google::protobuf::Message>(new vault_v1::Vault(parse<vault_v1::Vault>(bytes(spaced_hex)).value()));
    };
  };
  // Takes a function that returns some message by value and wraps it for the table.
  // decltype(message) keeps the concrete type, so the heap object is a Metadata or an ItemLogin
  // that is then held through the base class.
  const auto item_part = [](auto fill) {
    return [fill] {
      auto message = fill();
      return std::unique_ptr<google::protobuf::Message>(new decltype(message)(std::move(message)));
    };
  };
  // The rows show where presence and value part ways. A sub-message and an optional field are
  // present once set, even when empty; a plain string or number is present only when it differs
  // from its default; a list counts as present once it has an element, even an empty one.
  const Case kCases[] = {
      {"display of a parsed 1A 00", vault("1A 00"), "display", true},
      {"display of a default vault", vault(""), "display", false},
      {"empty name", vault("1A 00"), "name", false},
      {"non-empty name", vault("0A 01 61"), "name", true},
      {"custom icon present and empty", item_part([] { item_v1::Metadata m; m.set_custom_icon(""); return m; }),
       "custom_icon", true},
      {"custom icon absent", item_part([] { return item_v1::Metadata(); }), "custom_icon", false},
      {"create time 0", item_part([] { return item_v1::Passkey(); }), "create_time", false},
      {"empty url list", item_part([] { return item_v1::ItemLogin(); }), "urls", false},
      {"url list of one empty text", item_part([] { item_v1::ItemLogin m; m.add_urls(""); return m; }), "urls", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto message = c.message();
    const auto* field = message->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // HasField is valid only for singular fields, so a list is judged by its size.
    EXPECT_EQ(field->is_repeated() ? message->GetReflection()->FieldSize(*message, field) > 0
                                   : message->GetReflection()->HasField(*message, field),
              c.has);
  }
}

TEST(Reflection, OneofMembersAndSubMessages) {
  item_v1::Content content;
  content.mutable_login()->set_password("p");
  const auto* reflection = content.GetReflection();
  // Names are appended without a separator, so a second member reported as present would make the
  // text differ from \"login\".
  std::string present;
  for (int i = 0; i < item_v1::Content::descriptor()->field_count(); ++i) {
    const auto* field = item_v1::Content::descriptor()->field(i);
    if (reflection->HasField(content, field)) present += field->name();
  }
  EXPECT_EQ(present, "login");

  const auto* login = item_v1::Content::descriptor()->FindFieldByName("login");
  const auto* note = item_v1::Content::descriptor()->FindFieldByName("note");
  // Reading a member that is not set returns that type's default instance and leaves the oneof as
  // it is.
  EXPECT_EQ(&reflection->GetMessage(content, note), &item_v1::ItemNote::default_instance());
  // Both calls return the same object, as login is already the active member; its password
  // survives, which the next line confirms.
  EXPECT_EQ(reflection->MutableMessage(&content, login), content.mutable_login());
  EXPECT_EQ(content.login().password(), "p");

  // The in-place update replaces a built message's unknown fields with a stored one's.
  const auto stored = parse<item_v1::Content>(bytes("1A 00 0A 01 78 28 05")).value();
  item_v1::Content built;
  auto* unknown = built.GetReflection()->MutableUnknownFields(&built);
  // Gives the built message an unknown field of its own, so the final comparison also proves that
  // Clear removed it. Without Clear, MergeFrom would append to it.
  unknown->AddVarint(9, 9);
  unknown->Clear();
  unknown->MergeFrom(stored.GetReflection()->GetUnknownFields(stored));
  // Unknown fields are encoded after the known ones, so setting login last still puts its bytes in
  // front.
  built.mutable_login();
  EXPECT_EQ(hex(encode(built).value()), "1A 00 0A 01 78 28 05");
}

TEST(Reflection, TypeErasedForms) {
  // Metadata is the type used throughout; below, an Item serves as the wrong one.
  const auto* type = item_v1::Metadata::descriptor();
  const auto fresh = new_message(type);
  EXPECT_TRUE(equal_as(type, *fresh, default_instance(type)));
  // The factory's prototype and the generated default instance are one object, so their addresses
  // match.
  EXPECT_EQ(&default_instance(type), &item_v1::Metadata::default_instance());
  item_v1::Metadata metadata;
  // Setting the optional field makes it present, which is enough to set this message apart from a
  // fresh one and to show that the copy keeps presence.
  metadata.set_custom_icon("");
  const auto copy = copy_message(type, metadata);
  EXPECT_TRUE(equal_as(type, *copy, metadata));
  EXPECT_FALSE(equal_as(type, *copy, *fresh));

  const item_v1::Item item;
  // In the last call the two messages agree with each other but not with `type`, so a check of one
  // against the other would not be enough. copy_message and equal_as must both refuse before they
  // touch the contents.
  for (const auto& call : std::initializer_list<std::function<void()>>{
           [&] { copy_message(type, item); },
           [&] { equal_as(type, metadata, item); },
           [&] { equal_as(type, item, item); },
       }) {
    try {
      call();
      // Reached only when the call returns normally, so a missing exception is reported as a
      // failure.
      ADD_FAILURE() << "no invariant failure";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "wrong message type");
    }
  }
}

TEST(Descriptors, ConcurrentFirstUsersShareOneResult) {
  // One slot per thread: each thread writes only its own element and needs no lock.
  const google::protobuf::FileDescriptor* seen[4] = {};
  const std::vector<std::uint8_t>* stored[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // `i` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      seen[i] = vault_v1::Vault::descriptor()->file();
      // Keeps the address, not a copy of the bytes, so the comparison below shows whether the
      // threads share one vector.
      stored[i] = &vault_v1::stored_descriptor();
    });
  }
  // Joining makes the writes visible to this thread, so the slots may be read only after this
  // loop.
  for (auto& t : threads) t.join();
  // Starts at 1 because slot 0 is the reference for the others.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(stored[i], stored[0]);
  }
  EXPECT_EQ(seen[0], vault_v1::file_descriptor());
}

}  // namespace
}  // namespace protos
