/*
 * Tests the records from JSON text to finished values. login_json supplies one valid login and can
 * drop or replace a single key, so a table case differs from a decodable text in one respect. The
 * other tests cover the mode helpers, the redacted printing and the key order of the passkey
 * encoding. Failures are checked by result, and in two cases also by error kind or path.
 */
#include "Core/records.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Core {
namespace {

// With no arguments this gives the valid login. A key with an empty second argument is removed; a
// key with a non-empty one gets that argument as raw JSON, so "null" means the null value and
// "\"5\"" a string.
std::string login_json(const std::string& replace_key = "", const std::string& with = "") {
  nlohmann::ordered_json j = {
      {"shareId", "S"}, {"itemId", "I"}, {"title", "Mail"}, {"emailOrUsername", "ada@example.com"},
      {"hasTotp", true}, {"shared", false},
      {"autofillUrls", {{{"url", "https://a"}, {"mode", 0}}, {{"url", "https://b"}, {"mode", 1}},
                        {{"url", "https://c"}, {"mode", 6}}, {{"url", "https://d"}, {"mode", -1}}}},
      {"passkeys", {{{"keyId", "k"}, {"rpId", "example.com"}, {"userName", "ada"}, {"userHandle", "aGk="},
                     {"credentialId", "Y2k="}, {"domain", "example.com"}, {"createTime", 1700000000},
                     {"deviceName", "Mac"}, {"appVersion", "1.0"}}}},
      {"createTime", 1}, {"modifyTime", 2}, {"lastUseTime", 3}};
  if (!replace_key.empty()) {
    if (with.empty()) {
      j.erase(replace_key);
    } else {
      // Assigning the argument directly would store it as a quoted string. A placeholder is dumped
      // instead and then swapped out together with its quotes: nine characters plus two quotes
      // make the 11 replaced below.
      j[replace_key] = "@@VALUE@@";
    }
  }
  std::string text = j.dump();
  // The raw value text goes in as written, so that number forms such as 5e0 reach the decoder.
  if (auto at = text.find("\"@@VALUE@@\""); at != std::string::npos) text.replace(at, 11, with);
  return text;
}

TEST(BridgedLogin, DecodesAndDerivesIdAndQuickTypeUrls) {
  auto logins = decodeBridgedLogins("[" + login_json() + "]");
  ASSERT_TRUE(logins) << logins.error().message();
  ASSERT_EQ(logins->size(), 1u);
  const auto& l = (*logins)[0];
  EXPECT_EQ(l.id(), "S::I");
  // The four entries have modes 0, 1, 6 and -1; 1 and 6 are named special modes and drop out,
  // while 0 and the unknown -1 stay, in order.
  EXPECT_EQ(l.quickTypeUrls(), (std::vector<std::string>{"https://a", "https://d"}));
  EXPECT_EQ(l.passkeys.at(0).id(), "k");
  EXPECT_EQ(l.passkeys.at(0).createTime, 1700000000);
  EXPECT_EQ(l.lastUseTime, 3);
  // The same login is decoded by two routes, as an array element and as a single object; equal
  // records must give equal hashes.
  EXPECT_EQ(std::hash<BridgedLogin>()(l), std::hash<BridgedLogin>()(*decodeBridgedLogin(login_json())));
  EXPECT_TRUE(decodeBridgedLogins("[]")->empty());
}

TEST(BridgedLogin, StrictDecodingTable) {
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  auto one = [](const std::string& key, const std::string& value) { return "[" + login_json(key, value) + "]"; };
  // The integer cases take different routes. 5 and int64 max parse as unsigned, int64 min as
  // signed, and 5.0, 5e0, -0.0 and 1e300 as doubles. 9223372036854775808 still fits an unsigned
  // 64-bit number, so the reader's own limit has to reject it.
  const Case kCases[] = {
      {"missing lastUseTime fails the array", one("lastUseTime", ""), false},
      {"null title", one("title", "null"), false},
      {"number as text", one("title", "5"), false},
      {"flag as number", one("hasTotp", "1"), false},
      {"extra key ignored", "[" + login_json().insert(1, "\"note\":\"x\",") + "]", true},
      {"integer 5", one("createTime", "5"), true},
      {"integer 5.0", one("createTime", "5.0"), true},
      {"integer 5e0", one("createTime", "5e0"), true},
      {"integer -0.0", one("createTime", "-0.0"), true},
      {"int64 max", one("createTime", "9223372036854775807"), true},
      {"int64 min", one("createTime", "-9223372036854775808"), true},
      {"fraction 5.5", one("createTime", "5.5"), false},
      {"text \"5\"", one("createTime", "\"5\""), false},
      {"true", one("createTime", "true"), false},
      {"past int64", one("createTime", "9223372036854775808"), false},
      {"far past int64", one("createTime", "1e300"), false},
      {"url mode 9 decodes", one("autofillUrls", "[{\"url\":\"u\",\"mode\":9}]"), true},
      {"url without mode", one("autofillUrls", "[{\"url\":\"u\"}]"), false},
      {"passkeys not an array", one("passkeys", "{}"), false},
      {"second element bad", "[" + login_json() + "," + login_json("itemId", "null") + "]", false},
      {"top level object", login_json(), false},
      {"not JSON", "[{", false},
      {"nested too deeply", std::string(200, '[') + std::string(200, ']'), false},
      {"element not an object", "[1]", false},
  };
  for (const auto& c : kCases) {
    auto result = decodeBridgedLogins(c.text);
    // error() may be read only when there is no value, so the message is added just for failed
    // results.
    EXPECT_EQ(result.has_value(), c.decodes) << c.name << (result ? "" : ": " + result.error().message());
  }
  auto missing = decodeBridgedLogins(one("lastUseTime", ""));
  // A missing key is reported at the object that lacks it, so the path stops at [0]; the key's
  // name is in the description. A value of the wrong type is reported at its own full path, as in
  // the check further down.
  EXPECT_EQ(missing.error().kind, "keyNotFound");
  EXPECT_EQ(missing.error().codingPath, "[0]");
  auto mistyped = decodeBridgedLogins(one("autofillUrls", "[{\"url\":\"u\",\"mode\":\"x\"}]"));
  EXPECT_EQ(mistyped.error().codingPath, "[0].autofillUrls[0].mode");
}

TEST(BridgedAutofillUrl, ModesAndKnownMode) {
  using Mode = BridgedAutofillUrl::Mode;
  EXPECT_EQ(BridgedAutofillUrl::modeFromRawValue(7), std::nullopt);
  EXPECT_EQ(BridgedAutofillUrl::modeFromRawValue(-1), std::nullopt);
  EXPECT_EQ(BridgedAutofillUrl::modeFromRawValue(5), Mode::regularExpression);
  ASSERT_EQ(BridgedAutofillUrl::allModes().size(), 7u);
  for (std::int64_t i = 0; i < 7; ++i) EXPECT_EQ(static_cast<std::int64_t>(BridgedAutofillUrl::allModes()[i]), i);
  EXPECT_EQ((BridgedAutofillUrl{"u", 9}.knownMode()), std::nullopt);
  BridgedLogin login;
  login.autofillUrls = {{"nine", 9}, {"two", 2}};
  // Mode 9 has no name and is kept, while mode 2 is never and is left out.
  EXPECT_EQ(login.quickTypeUrls(), std::vector<std::string>{"nine"});
}

TEST(BridgedCredentials, DecodesStrictlyAndNeverPrintsSecrets) {
  // The unlisted key "extra" must not stop the decoding.
  std::string text = R"({"password":"hunter2","totpUri":"otpauth://totp/x?secret=JBSWY3DP","passkeys":[
      {"keyId":"k","rpId":"example.com","userName":"ada","userHandle":"aA==","credentialId":"Yw==","content":"U0VDUkVU"}],
      "extra":1})";
  auto credentials = decodeBridgedCredentials(text);
  ASSERT_TRUE(credentials) << credentials.error().message();
  EXPECT_EQ(credentials->password, "hunter2");
  EXPECT_EQ(credentials->passkeys.at(0).content, "U0VDUkVU");
  std::ostringstream printed;
  // One stream takes both kinds of passkey, the one nested in the credentials and Core's own
  // Passkey, so each of the three operators is exercised. The second initializer of Passkey is
  // content.
  printed << *credentials << Passkey{"k", "U0VDUkVU", "d", "rp", "n", "u", "U", "id", "c", "h"};
  for (const char* secret : {"hunter2", "JBSWY3DP", "U0VDUkVU"}) {
    EXPECT_EQ(printed.str().find(secret), std::string::npos) << secret;
  }
  // These fail for a missing passkeys key, a null password and a top level that is not an object.
  EXPECT_FALSE(decodeBridgedCredentials(R"({"password":"p","totpUri":"t"})"));
  EXPECT_FALSE(decodeBridgedCredentials(R"({"password":null,"totpUri":"t","passkeys":[]})"));
  EXPECT_FALSE(decodeBridgedCredentials("[]"));
}

TEST(Passkey, KeyedEncodingKeepsTheFieldOrder) {
  // Ten distinct values filled in by position tie each key to its member, so swapping two members
  // or two assignments shows up in the text.
  auto encoded = encodePasskey(Passkey{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  EXPECT_EQ(encoded.dump(),
            R"({"keyId":"1","content":"2","domain":"3","rpId":"4","rpName":"5","userName":"6","userDisplayName":"7",)"
            R"("userId":"8","credentialId":"9","userHandle":"10"})");
}

}  // namespace
}  // namespace Core
