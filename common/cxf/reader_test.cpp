/*
 * Checks the strict CXF reader from JSON text to model and back. Small helpers wrap an item or
 * credential fragment in a fixed payload, so a test spells out only the part it is about, and
 * `failure` turns the outcome into one string to compare. The table pins exact messages and
 * columns. The other tests cover secrecy of messages, the depth and length limits, the typing of
 * field values, and reading what the export writes. Expected columns depend on the exact helper
 * text, so changing a helper moves them.
 */
#include "common/cxf/reader.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cxf/export.h"
#include "common/cxf/test_support.h"
#include "common/cxf/writer.h"

namespace cxf {
namespace {

// Stops right after `"accounts":`, so the caller must append the accounts array and the closing
// brace. It is 104 characters long, so whatever is appended starts at column 105.
const std::string kHead =
    R"({"version":{"major":1,"minor":0},"exporterRpId":"rp","exporterDisplayName":"N","timestamp":1,"accounts":)";

// A payload with one account holding `items` (a JSON array text).
std::string with_items(const std::string& items, const std::string& collections = "[]") {
  // The tail closes the account, the accounts array and the payload, in that order. With the
  // default empty collections, the items array starts at column 167 and its first item at column
  // 168. A longer `collections` argument shifts both.
  return kHead + R"([{"id":"AA","username":"","email":"","collections":)" + collections + R"(,"items":)" + items +
         "}]}";
}
// A payload whose one item holds `credentials`.
std::string with_credentials(const std::string& credentials) {
  // Only the item, its array and the outer wrapping are added here; the argument must bring its
  // own square brackets. That lets a test pass several credentials, or an array with spacing of
  // its own.
  return with_items(R"([{"id":"AQ","title":"T","credentials":)" + credentials + "}]");
}
// The single credential opens at column 206, so a column inside it is 205 plus the place in the
// fragment. In the TOTP period case, 300 ends at place 47 of the fragment, which gives column 252.
std::string with_credential(const std::string& credential) { return with_credentials("[" + credential + "]"); }

// Success gives the plain word "read", so one string comparison covers both outcomes. The error
// kind is checked here, for each failing text, with a non-fatal expectation that still lets the
// message be compared.
std::string failure(const std::string& text) {
  auto read = read_payload(text);
  if (read) return "read";
  EXPECT_EQ(read.error().kind, CxfError::DeserializationError);
  return read.error().text;
}

// Each case differs from a readable payload in one respect, so the message can only come from that
// respect. Cases that read mark the other side of a rule: padding, lower case, nulls in optional
// members, and repeated members the model does not define.
TEST(CxfReader, RefusesWhatDoesNotMatchTheModel) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // "read" when it reads
  };
  // Columns point at the last character of the thing at fault: a wrong value ends there, a
  // repeated member's name ends there, and a missing field is reported at the closing brace of its
  // object. For the repeated timestamp, the 104 characters of the head, `[],` and the 11
  // characters of the quoted name give column 118. The timestamp -5 starts at column 89 and is
  // reported at 90.
  const Case kCases[] = {
      {"white space around", " \n\t" + with_items("[]") + "\r\n ", "read"},
      {"a character after", with_items("[]") + " x",
       "parse error at line 1, column 173: syntax error while parsing value - invalid literal; expected end of input"},
      {"header without exporterDisplayName",
       R"({"version":{"major":1,"minor":0},"exporterRpId":"rp","timestamp":1,"accounts":[]})",
       "missing field `exporterDisplayName` at line 1, column 81"},
      {"header member twice", kHead + R"([],"timestamp":2})", "duplicate field `timestamp` at line 1, column 118"},
      {"unknown members ignored, even twice", kHead + R"([],"x":{"y":[1]},"x":null})", "read"},
      {"timestamp negative",
       R"({"version":{"major":1,"minor":0},"exporterRpId":"","exporterDisplayName":"","timestamp":-5,"accounts":[]})",
       "timestamp: expected an unsigned 64-bit integer, found a negative number at line 1, column 90"},
      {"timestamp fraction",
       R"({"version":{"major":1,"minor":0},"exporterRpId":"","exporterDisplayName":"","timestamp":1.0,"accounts":[]})",
       "timestamp: expected an unsigned 64-bit integer, found a fraction at line 1, column 91"},
      {"timestamp exponent",
       R"({"version":{"major":1,"minor":0},"exporterRpId":"","exporterDisplayName":"","timestamp":1e3,"accounts":[]})",
       "timestamp: expected an unsigned 64-bit integer, found a fraction at line 1, column 91"},
      {"version out of u8",
       R"({"version":{"major":256,"minor":0},"exporterRpId":"","exporterDisplayName":"","timestamp":1,"accounts":[]})",
       "version.major: expected an unsigned 8-bit integer, found a number out of range at line 1, column 23"},
      {"identifier not base64url", with_items(R"([{"id":"a+b","title":"","credentials":[]}])"),
       "accounts[0].items[0].id: expected base64url text, found a string that is not base64url at line 1, column 178"},
      {"identifier padded", with_items(R"([{"id":"AQ==","title":"","credentials":[]}])"), "read"},
      {"title a number", with_items(R"([{"id":"AQ","title":7,"credentials":[]}])"),
       "accounts[0].items[0].title: expected a string, found a number at line 1, column 187"},
      {"item without credentials", with_items(R"([{"id":"AQ","title":""}])"),
       "accounts[0].items[0]: missing field `credentials` at line 1, column 189"},
      {"credential without type", with_credential(R"({"username":{"fieldType":"string","value":"a"}})"),
       "accounts[0].items[0].credentials[0]: missing field `type` at line 1, column 252"},
      {"TOTP period of 300",
       with_credential(R"({"type":"totp","secret":"JBSWY3DP","period":300,"digits":6,"algorithm":"sha1"})"),
       "accounts[0].items[0].credentials[0].period: expected an unsigned 8-bit integer, found a number out of range at "
       "line 1, column 252"},
      {"TOTP secret not Base32",
       with_credential(R"({"type":"totp","secret":"JBSW1","period":30,"digits":6,"algorithm":"sha1"})"),
       "accounts[0].items[0].credentials[0].secret: expected Base32 text, found a string that is not Base32 at line 1, "
       "column 236"},
      {"TOTP secret lower case and padded",
       with_credential(R"({"type":"totp","secret":"jbswy3dpeb======","period":30,"digits":6,"algorithm":"sha1"})"),
       "read"},
      {"TOTP without algorithm", with_credential(R"({"type":"totp","secret":"JBSWY3DP","period":30,"digits":6})"),
       "accounts[0].items[0].credentials[0]: missing field `algorithm` at line 1, column 263"},
      {"field value not a string", with_credential(R"({"type":"note","content":{"fieldType":"string","value":true}})"),
       "accounts[0].items[0].credentials[0].content.value: expected a string, found a boolean at line 1, column 264"},
      {"field without value", with_credential(R"({"type":"note","content":{"fieldType":"string"}})"),
       "accounts[0].items[0].credentials[0].content: missing field `value` at line 1, column 252"},
      {"optional nulls read as absent",
       with_credential(
           R"({"type":"basic-auth","username":null,"password":{"id":null,"fieldType":"concealed-string","value":"p","label":null,"extensions":null}})"),
       "read"},
      {"file and item-reference by their type alone",
       with_credentials(R"([{"type":"file","id":5},{"type":"item-reference"}])"), "read"},
      {"passkey key not base64url",
       with_credential(
           R"({"type":"passkey","credentialId":"AA","rpId":"r","username":"u","userDisplayName":"d","userHandle":"AA","key":"%%"})"),
       "accounts[0].items[0].credentials[0].key: expected base64url text, found a string that is not base64url at line "
       "1, column 319"},
      {"hmac secrets both required",
       with_credential(
           R"({"type":"passkey","credentialId":"AA","rpId":"r","username":"u","userDisplayName":"d","userHandle":"AA","key":"AA",)"
           R"("fido2Extensions":{"hmacCredentials":{"algorithm":"hmac-sha256","credWithUV":"AA"}}})"),
       "accounts[0].items[0].credentials[0].fido2Extensions.hmacCredentials: missing field `credWithoutUV` at line 1, "
       "column 402"},
  };
  // The case name goes into the output because the compared strings alone may not tell which case
  // failed. A mismatch does not stop the loop, so one run shows all the wrong messages.
  for (const Case& c : kCases) EXPECT_EQ(failure(c.text), c.error) << c.name;
}

TEST(CxfReader, FailuresNeverQuoteThePayload) {
  // The value has no closing quote, so the brackets the helpers append become part of the string
  // and the text ends inside it. The fault is therefore found while the reader is in the middle of
  // the secret.
  const std::string truncated =
      with_credential(R"({"type":"basic-auth","password":{"fieldType":"concealed-string","value":"hunter2)");
  const std::string error = failure(truncated);
  EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  // Also proves that the text really failed for the intended reason: the word "read" would pass
  // the check above but not this one.
  EXPECT_NE(error.find("missing closing quote"), std::string::npos) << error;
  // The secret stands in a different place each time: in an ignored member, as a value of the
  // wrong type, inside an array, in a key with a character outside base64url, beside a duplicate
  // member, and as a bare word that is not JSON.
  for (const std::string& text :
       {with_credential(
            R"({"type":"wifi","ssid":{"fieldType":"string","value":"s3cr3t","x":"s3cr3t"},"hidden":"s3cr3t"})"),
        with_credential(R"({"type":"generated-password","password":["s3cr3t"]})"),
        with_credential(R"({"type":"ssh-key","keyType":"s3cr3t","privateKey":"s3cr3t!"})"),
        with_credential(R"({"type":"note","content":{"fieldType":"string","value":"s3cr3t"},"content":1})"),
        with_credential(R"({"type":"note","content":{"fieldType":"string","value":s3cr3t}})")}) {
    const std::string e = failure(text);
    // Without this, a text that reads would pass the next check, since "read" does not contain the
    // secret either.
    EXPECT_NE(e, "read") << text;
    EXPECT_EQ(e.find("s3cr3t"), std::string::npos) << e;
  }
}

// Pins the depth limit from both sides, so a change in how levels are counted shows up as well as
// a change of the limit.
TEST(CxfReader, SubCollectionsNestOnlyAsDeepAsTheReaderAllows) {
  const auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      // Each round opens two levels, the collection object and its `subCollections` array. The
      // empty `items` array sits no deeper than that second level, so it does not affect the
      // maximum.
      open += R"({"id":"AA","title":"","items":[],"subCollections":[)";
      close += "]}";
    }
    return with_items("[]", "[" + open + close + "]");
  };
  // Four levels come first: the payload, the accounts array, the account and the collections
  // array. With 62 collections the depth is 4 + 2 * 62 = 128, which is still allowed; the object
  // of the 63rd would be level 129.
  EXPECT_EQ(failure(nested(62)), "read");
  EXPECT_NE(failure(nested(63)).find("nesting deeper than 128 levels at line 1, column "), std::string::npos);
}

TEST(CxfReader, TooLongIsRefusedBeforeReading) {
  const char byte = '{';
  // The view claims one byte more than the maximum, but only one byte backs it. The length must
  // therefore be refused before the text is touched. The braces also make this test need a 64-bit
  // `std::size_t`, since the number would not fit a narrower one.
  const std::string_view huge(&byte, std::size_t{4294967296});  // never read
  auto read = read_payload(huge);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "CXF payload is 4294967296 bytes, maximum is 4294967295");
}

// A value that does not fit its declared field type is not an error: it stays as text, so nothing
// is lost. Unknown field types, extensions and unknown credentials are kept too.
TEST(CxfReader, TypesValuesAfterTheirFieldTypeAndKeepsTheRest) {
  const auto read = read_payload(with_credentials(
      R"([{"type":"custom-fields","id":"AQ","fields":[)"
      R"({"fieldType":"boolean","value":"true"},{"fieldType":"boolean","value":"yes"},)"
      R"({"fieldType":"date","value":"2025-02-28"},{"fieldType":"date","value":"2025-02-29"},)"
      R"({"fieldType":"year-month","value":"0987-03"},{"fieldType":"wifi-network-security-type","value":"wep"},)"
      R"({"fieldType":"wifi-network-security-type","value":"owe"},{"fieldType":"x-new","value":"v","label":"l"}],)"
      R"("extensions":[{"name":"e","n":1}]},{ "type" : "x-secret", "data": [1, 2] }])"));
  ASSERT_TRUE(read) << read.error().text;
  // Refers into `read`, which must outlive it and everything taken from it below.
  const auto& credentials = read->header.accounts[0].items[0].credentials;
  ASSERT_EQ(credentials.size(), 2u);
  // The two size checks guard the indexing that follows, and `std::get` throws if the credential
  // was read as another kind.
  const auto& fields = std::get<CustomFieldsCredential>(credentials[0]).fields;
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[0].value, FieldValue(true));
  EXPECT_EQ(fields[1].value, FieldValue(base::secret_string("yes")));
  EXPECT_EQ(fields[2].value, FieldValue(date::year{2025} / 2 / 28));
  // 2025 is not a leap year, so 29 February is no date and the text is kept, while 28 February
  // above becomes one.
  EXPECT_EQ(fields[3].value, FieldValue(base::secret_string("2025-02-29")));
  EXPECT_EQ(fields[4].value, FieldValue(YearMonth{987, 3}));
  EXPECT_EQ(fields[5].value, FieldValue(WifiNetworkSecurity{WifiNetworkSecurity::Wep, {}}));
  // A security type outside the known names becomes `Other` and carries its own text, unlike "wep"
  // above, whose text stays empty.
  EXPECT_EQ(fields[6].value, FieldValue(WifiNetworkSecurity{WifiNetworkSecurity::Other, "owe"}));
  EXPECT_EQ(fields[7].fieldType, FieldType::Unknown);
  // The type name is kept beside `Unknown`, as the enumerator alone could not give it back.
  EXPECT_EQ(fields[7].unknownType, "x-new");
  EXPECT_EQ(std::get<CustomFieldsCredential>(credentials[0]).extensions->at(0),
            (Extension{"e", base::secret_string(R"({"name":"e","n":1})")}));
  // The raw text runs from brace to brace with its inner spacing unchanged; the space before the
  // opening brace belongs to the array and is not included.
  EXPECT_EQ(std::get<UnknownCredential>(credentials[1]),
            (UnknownCredential{"x-secret", base::secret_string(R"({ "type" : "x-secret", "data": [1, 2] })")}));
}

TEST(CxfReader, ReadsBackWhatTheExportWrites) {
  // Every kind of item, written, read and written again: the same text.
  models::ItemData login =
      testing::item("L", models::LoginItem{.email = "a@b.example",
                                           .password = "p",
                                           .urls = {"https://a.example"},
                                           .totpUri = "otpauth://totp/x?secret=JBSWY3DP&algorithm=SHA256",
                                           .passkeys = {testing::passkey_record(testing::stored_key(-7).content)}});
  models::IdentityItem identity{.fullName = "F", .birthdate = "1990-01-02", .licenseNumber = "L"};
  // One vault becomes one account, which is why the item sizes are looked up at index 0 below and
  // number four, one for each entry.
  CxfExportInput in = testing::input(
      {testing::entry(login), testing::entry(testing::item("I", identity, "note")),
       testing::entry(testing::item("C", models::CreditCardItem{.number = "4", .expirationDate = "2030-01"})),
       testing::entry(testing::item("W", models::WifiItem{"s", "p", models::WifiSecurity::wpa2, {}}))});
  auto exported = exporting::export_payload(in, std::nullopt, testing::counting_random());
  ASSERT_TRUE(exported);
  auto read = read_payload(base::view(exported->payload));
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->itemSizes[0].size(), 4u);
  // The writer gets the header alone and no random source, so the identifiers in the second text
  // must be those that were read. Comparing whole texts then catches a member that is lost,
  // reordered or formatted differently.
  auto again = write_payload(read->header);
  ASSERT_TRUE(again);
  EXPECT_EQ(base::view(*again), base::view(exported->payload));
}

}  // namespace
}  // namespace cxf
