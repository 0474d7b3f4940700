/*
 * Exercises the export of an identity, first alone and then inside a whole item. The first test
 * runs a table of identities through identity_credentials, writes the credentials out as JSON and
 * compares that text and the warning messages with fixed strings. The comparison is by exact text,
 * so the order of credentials, of their members and of custom fields is part of what is checked.
 * The second test goes through the full export instead, because one-time codes are added there and
 * not by identity_credentials.
 */
#include "common/cxf/credentials/identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cxf/test_support.h"
#include "common/cxf/writer.h"

namespace cxf::exporting {
namespace {

using K = CxfCredentialKind;
using models::IdentityItem;

// Builds the JSON of a field that has no label, so f("date", "1990-12-31") gives
// {"fieldType":"date","value":"1990-12-31"}. Nothing is escaped: a value with a quote or backslash
// would give broken expected text.
std::string f(const char* type, const char* value) {
  return std::string(R"({"fieldType":")") + type + R"(","value":")" + value + "\"}";
}

TEST(IdentityExport, CredentialsOfAnIdentity) {
  // The licence does not take the gender, so this pair of values must yield two credentials.
  IdentityItem licence_and_gender;
  licence_and_gender.licenseNumber = "L1";
  licence_and_gender.gender = "F";

  // Licence and passport are both present, and both could carry the name and birth date. The
  // expected text has these on the licence and only the number on the passport, so each value is
  // written once.
  IdentityItem both;
  both.fullName = "Ann Lee";
  both.birthdate = "1990-12-31";
  both.gender = "F";
  both.licenseNumber = "L1";
  both.passportNumber = "P1";

  // There is no passportNumber here: the section is all that calls for a passport credential.
  IdentityItem passport_section;
  passport_section.fullName = "Ann Lee";
  passport_section.gender = "F";
  passport_section.extraSections = {{"Passport", {testing::text_field("passport_type", "P")}}};

  // 86400 seconds is 1970-01-02, yet the field's value reaches the date reader as the digits
  // "86400". The licence is still written, without the date.
  IdentityItem timestamp_date;
  timestamp_date.extraSections = {{"Driver's License", {testing::time_field("issue_date", 86400)}}};

  IdentityItem us_birthdate;
  us_birthdate.birthdate = "12/31/1990";

  // "title" occurs twice to show that the first one wins, "given_informal" is a hidden field to
  // show that hidden ones are read too, and "nickname" matches no member and must not appear.
  IdentityItem names;
  names.firstName = "Ann";
  names.lastName = "Lee";
  names.extraSections = {{"Person Name",
                          {testing::text_field("title", "Dr"), testing::hidden_field("given_informal", "Annie"),
                           testing::text_field("nickname", "A"), testing::text_field("title", "second title")}}};

  IdentityItem address;
  address.streetAddress = "1 Main St";
  address.stateOrProvince = "CA";
  address.countryOrRegion = "US";
  address.phoneNumber = "555";

  // Every list holds a different value, so the expected text shows the order: the fixed texts
  // first, then the personal details, then the work details, and "Hobbies" as a credential of its
  // own. The code field is absent from the expected text, since codes are added at the item level,
  // which the test below covers.
  IdentityItem rest;
  rest.email = "e@x.example";
  rest.xHandle = "@ann";
  rest.workEmail = "w@x.example";
  rest.extraPersonalDetails = {testing::text_field("pet", "cat"), testing::totp_field("code", "JBSWY3DP")};
  rest.extraWorkDetails = {testing::hidden_field("badge", "7")};
  rest.extraSections = {{"Identity Document", {testing::text_field("document_number", "D9")}},
                        {"Hobbies", {testing::text_field("sport", "tennis")}}};

  IdentityItem full_name_only;
  full_name_only.fullName = "Ann Lee";

  // An empty restriction means that every kind is allowed. The name is printed when a comparison
  // fails, so it should say what the case proves.
  struct Case {
    const char* name;
    IdentityItem identity;
    Restriction restriction;
    std::string credentials;
    std::vector<std::string> warnings;
  };
  const Case kCases[] = {
      {"e-mail only: an empty identity document and the e-mail field",
       IdentityItem{.email = "e@x.example"},
       std::nullopt,
       R"([{"type":"identity-document"},{"type":"custom-fields","fields":[)" +
           std::string(R"({"fieldType":"string","value":"e@x.example","label":"email"}]}])"),
       {}},
      {"licence and gender: the gender goes to the identity document",
       licence_and_gender,
       std::nullopt,
       R"([{"type":"drivers-license","licenseNumber":)" + f("string", "L1") +
           R"(},{"type":"identity-document","sex":)" + f("string", "F") + "}]",
       {}},
      {"licence and passport: the licence takes name and birth date, the gender goes to the document",
       both,
       std::nullopt,
       R"([{"type":"drivers-license","fullName":)" + f("string", "Ann Lee") + R"(,"birthDate":)" +
           f("date", "1990-12-31") + R"(,"licenseNumber":)" + f("string", "L1") +
           R"(},{"type":"passport","passportNumber":)" + f("string", "P1") + R"(},{"type":"identity-document","sex":)" +
           f("string", "F") + "}]",
       {}},
      {"a Passport section alone makes the passport present; it takes the personal members, the gender still makes a "
       "document",
       passport_section,
       std::nullopt,
       R"([{"type":"passport","passportType":)" + f("string", "P") + R"(,"fullName":)" + f("string", "Ann Lee") +
           R"(,"sex":)" + f("string", "F") + R"(},{"type":"identity-document"}])",
       {}},
      {"a timestamp read as a date fails the date reading",
       timestamp_date,
       std::nullopt,
       R"([{"type":"drivers-license"}])",
       {"Could not export date field '86400': expected format YYYY-MM-DD"}},
      {"a birth date that does not read warns once",
       us_birthdate,
       std::nullopt,
       R"([{"type":"identity-document"}])",
       {"Could not export date field '12/31/1990': expected format YYYY-MM-DD"}},
      {"person name: first section field of a name, other fields not exported",
       names,
       std::nullopt,
       R"([{"type":"person-name","title":)" + f("string", "Dr") + R"(,"given":)" + f("string", "Ann") +
           R"(,"givenInformal":)" + f("string", "Annie") + R"(,"surname":)" + f("string", "Lee") +
           R"(},{"type":"identity-document"}])",
       {}},
      {"address with its code types, texts unchecked",
       address,
       std::nullopt,
       R"([{"type":"address","streetAddress":)" + f("string", "1 Main St") + R"(,"territory":)" +
           f("subdivision-code", "CA") + R"(,"country":)" + f("country-code", "US") + R"(,"tel":)" +
           f("string", "555") + R"(},{"type":"identity-document"}])",
       {}},
      {"remaining texts, extra fields and sections",
       rest,
       std::nullopt,
       R"([{"type":"identity-document","documentNumber":)" + f("string", "D9") +
           R"(},{"type":"custom-fields","fields":[)"
           R"({"fieldType":"string","value":"e@x.example","label":"email"},)"
           R"({"fieldType":"string","value":"@ann","label":"x_handle"},)"
           R"({"fieldType":"string","value":"w@x.example","label":"work_email"},)"
           R"({"fieldType":"string","value":"cat","label":"pet"},)"
           R"({"fieldType":"concealed-string","value":"7","label":"badge"}]},)"
           R"({"type":"custom-fields","label":"Hobbies","fields":[{"fieldType":"string","value":"tennis","label":"sport"}]}])",
       {}},
      {"full name only: on the identity document",
       full_name_only,
       std::nullopt,
       R"([{"type":"identity-document","fullName":)" + f("string", "Ann Lee") + "}]",
       {}},
      {"restricted to two kinds: the others and the custom fields dropped, date warnings kept",
       [] {
         // The licence number causes a licence, which is not among the allowed kinds. The bad
         // birth date is therefore never written, but its warning must still come out.
         IdentityItem i;
         i.firstName = "Ann";
         i.city = "Paris";
         i.licenseNumber = "L1";
         i.birthdate = "bad";
         i.email = "e@x.example";
         return i;
       }(),
       std::vector<K>{K::personName, K::address},
       R"([{"type":"person-name","given":)" + f("string", "Ann") + R"(},{"type":"address","city":)" +
           f("string", "Paris") + "}]",
       {"Could not export date field 'bad': expected format YYYY-MM-DD"}},
  };
  // Each case gets a fresh warning list and credential list, so nothing carries over from one case
  // to the next. The checks are EXPECT ones, so a failing case does not stop the rest.
  for (const Case& c : kCases) {
    std::vector<CxfWarning> list;
    ItemWarnings warnings(list, "Id");
    std::vector<Credential> credentials;
    identity_credentials(c.identity, Allowed(c.restriction), warnings, credentials);
    SecretJson json = SecretJson::array();
    for (const Credential& credential : credentials) json.push_back(to_json(credential));
    EXPECT_EQ(std::string(base::view(json.dump())), c.credentials) << c.name;
    std::vector<std::string> messages;
    for (const CxfWarning& w : list) {
      EXPECT_EQ(w.itemTitle, "Id");
      EXPECT_EQ(w.kind, CxfWarningKind::malformedInput);
      messages.push_back(w.message);
    }
    // Comparing whole lists also checks the count, so a date reported twice would fail here even
    // with the right text.
    EXPECT_EQ(messages, c.warnings) << c.name;
  }
}

// Three codes sit in three different places: a section, a detail list and the item's own extra
// fields. The account names s, c and i in their otpauth links tell them apart after the export.
TEST(IdentityExport, FrameAddsTheCodesOfEveryListAndTheItemsOwnFields) {
  IdentityItem identity;
  identity.extraSections = {{"Passport", {testing::totp_field("a", "otpauth://totp/s?secret=AAAAAAAA")}}};
  identity.extraContactDetails = {testing::totp_field("b", "otpauth://totp/c?secret=BBBBBBBB")};
  models::ItemData item = testing::item("Id", identity, "note");
  item.extraFields = {testing::totp_field("c", "otpauth://totp/i?secret=CCCCCCCC"), testing::text_field("t", "v")};
  const auto items = testing::exported_items(testing::input({testing::entry(item)}), std::nullopt);
  std::vector<std::string> types, users;
  for (const auto& c : items[0]["credentials"]) {
    types.push_back(c["type"]);
    if (c["type"] == "totp") users.push_back(c["username"]);
  }
  // The codes stand between the identity's passport and the custom fields, and the note comes
  // last. The passport appears although its section holds nothing but a code.
  EXPECT_EQ(types, (std::vector<std::string>{"passport", "totp", "totp", "totp", "custom-fields", "note"}));
  // The item's own code comes first, then the section's, then the contact detail's, which is not
  // the order in which the test sets them.
  EXPECT_EQ(users, (std::vector<std::string>{"i", "s", "c"}));
}

}  // namespace
}  // namespace cxf::exporting
