/*
 * Checks the CXF writer by comparing its text with literal JSON: one large document for order and
 * omissions, one for kept JSON, and one for encoding failures. The helpers build fields and reduce
 * a result to a plain string that can be compared.
 */
#include "common/cxf/writer.h"

#include <gtest/gtest.h>

#include <string>

namespace cxf {
namespace {

// Folds success and failure into one string, so an unexpected error shows up in the comparison
// message instead of being dereferenced.
std::string written(const Header& header) {
  auto text = write_payload(header);
  if (!text) return "error: " + text.error().text;
  return std::string(base::view(*text));
}

// Leaves the id unset, which is why no field in the expected texts has an "id".
EditableField field(FieldType type, FieldValue value, std::optional<std::string> label = {}) {
  EditableField f;
  f.fieldType = type;
  f.value = std::move(value);
  f.label = std::move(label);
  return f;
}

TEST(Writer, MembersInTheStandardsOrderAbsentOnesLeftOut) {
  Item item;
  // These bits split into 62, 63 and 60, that is '-', '_' and '8', so both characters peculiar to
  // the URL-safe alphabet are exercised.
  item.id = {0xfb, 0xff};
  item.creationAt = 1;
  item.title = "T";
  item.favorite = true;
  // The second list is empty on purpose: the key must still appear, as "androidApps":[].
  item.scope = CredentialScope{{"https://a.example"}, {}};
  SshKeyCredential ssh;
  ssh.keyType = "ssh-ed25519";
  // Two bytes would need one '=' of padding; the expected "MC4" shows that it is left out.
  ssh.privateKey = base::secret_bytes(std::vector<std::uint8_t>{0x30, 0x2e});
  ssh.keyComment = "c";
  EditableField unknown = field(FieldType::Unknown, base::secret_string("v"));
  unknown.unknownType = "x-type";
  // Covers the special cases of the value texts: the year 987 is padded to "0987-03", the boolean
  // false becomes a string, and the missing TOTP issuer leaves no key.
  item.credentials = {
      TotpCredential{base::secret_bytes(std::vector<std::uint8_t>{'H', 'i'}), 30, 6, "alice", "sha1", std::nullopt},
      CreditCardCredential{.number = field(FieldType::ConcealedString, base::secret_string("4111")),
                           .expiryDate = field(FieldType::YearMonth, YearMonth{987, 3})},
      WifiCredential{.networkSecurityType = field(FieldType::WifiNetworkSecurityType,
                                                  WifiNetworkSecurity{WifiNetworkSecurity::Wpa2Personal, {}}),
                     .hidden = field(FieldType::Boolean, false)},
      CustomFieldsCredential{std::nullopt, "S", {field(FieldType::Date, date::year{1969} / 12 / 31, "d"), unknown}, {}},
      std::move(ssh),
      FileCredential{},
  };
  Account account;
  // A single zero byte encodes as "AA", and the 1 used for the collection as "AQ".
  account.id = {0};
  account.items.push_back(std::move(item));
  account.collections.push_back(Collection{.id = {1}, .title = "V", .items = {LinkedItem{{0xfb, 0xff}, std::nullopt}}});
  // The version is not set, so the expected 1 and 0 come from the defaults of the model.
  Header header;
  header.exporterRpId = "rp";
  header.exporterDisplayName = "N";
  header.timestamp = 9;
  header.accounts.push_back(std::move(account));
  // Comparing the whole text pins member order, omissions and compact spacing at once.
  EXPECT_EQ(
      written(header),
      R"({"version":{"major":1,"minor":0},"exporterRpId":"rp","exporterDisplayName":"N","timestamp":9,)"
      R"("accounts":[{"id":"AA","username":"","email":"","collections":[{"id":"AQ","title":"V","items":[{"item":"-_8"}]}],)"
      R"("items":[{"id":"-_8","creationAt":1,"title":"T","favorite":true,"scope":{"urls":["https://a.example"],"androidApps":[]},)"
      R"("credentials":[{"type":"totp","secret":"JBUQ","period":30,"digits":6,"username":"alice","algorithm":"sha1"},)"
      R"({"type":"credit-card","number":{"fieldType":"concealed-string","value":"4111"},"expiryDate":{"fieldType":"year-month","value":"0987-03"}},)"
      R"({"type":"wifi","networkSecurityType":{"fieldType":"wifi-network-security-type","value":"wpa2-personal"},"hidden":{"fieldType":"boolean","value":"false"}},)"
      R"({"type":"custom-fields","label":"S","fields":[{"fieldType":"date","value":"1969-12-31","label":"d"},{"fieldType":"x-type","value":"v"}]},)"
      R"({"type":"ssh-key","keyType":"ssh-ed25519","privateKey":"MC4","keyComment":"c"},{"type":"file"}]}]}]})");
}

TEST(Writer, KeptJsonIsWrittenBack) {
  Item item;
  // The uneven spacing is deliberate: it must vanish, while the order of the members stays.
  item.credentials = {UnknownCredential{"x-secret", base::secret_string(R"({ "type" : "x-secret", "n": [1, 2] })")}};
  item.extensions = std::vector<Extension>{{"ext", base::secret_string(R"({"name":"ext","v":true})")}};
  Header header;
  header.accounts.push_back(Account{.items = {std::move(item)}});
  // Searches for a fragment, since the surrounding header is not the subject here.
  EXPECT_NE(
      written(header).find(R"("credentials":[{"type":"x-secret","n":[1,2]}],"extensions":[{"name":"ext","v":true}])"),
      std::string::npos)
      << written(header);
}

TEST(Writer, TextThatIsNotUtf8IsASerializationError) {
  Header header;
  header.exporterRpId = "\xFF";
  auto text = write_payload(header);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), CxfError::serialization("invalid UTF-8 byte at index 0: 0xFF"));

  // Repairs the first text so that the second failure can come only from the note.
  header.exporterRpId = "ok";
  Item item;
  // 0xC3 opens a two-byte sequence that the string never completes, so the message says
  // "incomplete" rather than "invalid".
  item.credentials = {NoteCredential{field(FieldType::String, base::secret_string("caf\xC3"))}};
  header.accounts.push_back(Account{.items = {std::move(item)}});
  text = write_payload(header);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text, "incomplete UTF-8 string; last byte: 0xC3");
}

}  // namespace
}  // namespace cxf
