/*
 * Pins the alias values from three sides: equality with hashing, strict JSON decoding, and the
 * text for each refused prefix. The decoding tests share one valid document, kOptions: one test
 * decodes it whole, and the failure test derives several bad inputs by replacing a fragment of it,
 * so editing its spelling affects both. Failures are compared by error kind and coding path; the
 * error's message is only printed to help diagnosis.
 */
#include "AutoFillEngine/Screens/alias_records.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace AutoFillEngine {
namespace {

// Each suffix in the loop differs from `base` in exactly one field, so a field dropped from the
// comparison or from the hash makes its own entry fail. A copy must hash the same as its source.
TEST(AliasRecords, EqualityAndHashOverEveryFieldInOrder) {
  const Suffix base{"@alias.example.com", "alias.example.com", "signed", false};
  EXPECT_EQ(base, (Suffix{"@alias.example.com", "alias.example.com", "signed", false}));
  EXPECT_EQ(std::hash<Suffix>()(base), std::hash<Suffix>()(Suffix(base)));
  for (const Suffix& other : {Suffix{"@x.example.com", "alias.example.com", "signed", false},
                              Suffix{"@alias.example.com", "x.example.com", "signed", false},
                              Suffix{"@alias.example.com", "alias.example.com", "other", false},
                              Suffix{"@alias.example.com", "alias.example.com", "signed", true}}) {
    EXPECT_NE(base, other) << other.suffix << " " << other.domain << " " << other.signedSuffix << " " << other.isCustom;
    // Hashes of unequal values may collide in general, so this asks more than unordered containers
    // need. It holds for these fixed inputs as long as every field feeds the hash.
    EXPECT_NE(std::hash<Suffix>()(base), std::hash<Suffix>()(other)) << other.isCustom;
  }
  // Combined in order: the same texts in other fields are another suffix.
  EXPECT_NE(std::hash<Suffix>()(Suffix{"a", "b", "c", false}), std::hash<Suffix>()(Suffix{"b", "a", "c", false}));
  // The picker's identity is the hash: a repeated suffix gives two entries of one identity.
  std::unordered_set<std::size_t> identities{std::hash<Suffix>()(base), std::hash<Suffix>()(base)};
  EXPECT_EQ(identities.size(), 1u);

  const AliasLinkedMailbox mailbox{1, "a@example.com"};
  EXPECT_EQ(mailbox, (AliasLinkedMailbox{1, "a@example.com"}));
  EXPECT_NE(mailbox, (AliasLinkedMailbox{1, "b@example.com"}));  // the same id, another address
  EXPECT_NE(mailbox, (AliasLinkedMailbox{2, "a@example.com"}));
  EXPECT_EQ(std::hash<AliasLinkedMailbox>()(mailbox), std::hash<AliasLinkedMailbox>()(AliasLinkedMailbox{1, "a@example.com"}));
  // Here only the address differs, so hashing the id alone would fail.
  EXPECT_NE(std::hash<AliasLinkedMailbox>()(mailbox), std::hash<AliasLinkedMailbox>()(AliasLinkedMailbox{1, "b@example.com"}));
}

// The id 2.0 is a whole number written with a fraction and must decode to 2; "note" is a key no
// record has. The failure cases search this text literally, so spaces and commas count.
constexpr const char* kOptions = R"({
  "suffixes": [{"suffix": "@alias.example.com", "domain": "alias.example.com", "signedSuffix": "s1", "isCustom": false},
               {"suffix": "@custom.example.org", "domain": "custom.example.org", "signedSuffix": "s3", "isCustom": true}],
  "mailboxes": [{"id": 1, "email": "a@example.com"}, {"id": 2.0, "email": "b@example.net"}],
  "canCreateAlias": true,
  "note": "ignored"
})";

TEST(AliasRecords, DecodesOptionsIgnoringExtraKeys) {
  auto options = decodeAliasOptions(kOptions);
  ASSERT_TRUE(options) << options.error().message();
  EXPECT_EQ(options->suffixes,
            (std::vector<Suffix>{{"@alias.example.com", "alias.example.com", "s1", false},
                                 {"@custom.example.org", "custom.example.org", "s3", true}}));
  EXPECT_EQ(options->mailboxes, (std::vector<AliasLinkedMailbox>{{1, "a@example.com"}, {2, "b@example.net"}}));
  EXPECT_TRUE(options->canCreateAlias);

  // An empty signedSuffix is a value like any other: the key must be present, but its text may be
  // empty.
  auto suffix = decodeSuffix(R"({"suffix": "@e.example", "domain": "e.example", "signedSuffix": "", "isCustom": true, "x": 1})");
  ASSERT_TRUE(suffix) << suffix.error().message();
  EXPECT_EQ(*suffix, (Suffix{"@e.example", "e.example", "", true}));
  // Exponent form is accepted when the value is whole: -5e0 is -5. A negative id passes too, as
  // decoding sets no lower bound at zero.
  auto mailbox = decodeAliasLinkedMailbox(R"({"id": -5e0, "email": "m@example.com"})");
  ASSERT_TRUE(mailbox) << mailbox.error().message();
  EXPECT_EQ(*mailbox, (AliasLinkedMailbox{-5, "m@example.com"}));
}

TEST(AliasRecords, DecodingFailuresSayWhere) {
  struct Case {
    const char* name;
    std::string text;
    std::string kind;
    std::string path;
  };
  // Replaces the first match only, which decides the expected path: `"id": 1,` occurs in the first
  // mailbox, giving mailboxes[0].id, while `, "isCustom": true` occurs only in the second suffix,
  // giving suffixes[1]. A fragment that isn't found is reported here, and then replace throws,
  // because npos lies past the end of the text.
  auto options = [](std::string_view from, std::string_view to) {
    std::string text = kOptions;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // A missing key is reported at the object that lacks it, so the path is empty for the top level;
  // a bad value is reported at its own key. Forty nested arrays give dataCorrupted where plain
  // "[]" gives typeMismatch, so the depth limit acts before the shape is looked at.
  const Case kCases[] = {
      {"suffix without isCustom", options(R"(, "isCustom": true)", ""), "keyNotFound", "suffixes[1]"},
      {"mailbox id as a string", options(R"("id": 1,)", R"("id": "1",)"), "typeMismatch", "mailboxes[0].id"},
      {"mailbox id not whole", options(R"("id": 1,)", R"("id": 1.5,)"), "dataCorrupted", "mailboxes[0].id"},
      {"null email", options(R"("email": "a@example.com")", R"("email": null)"), "valueNotFound",
       "mailboxes[0].email"},
      {"canCreateAlias as a number", options(R"("canCreateAlias": true)", R"("canCreateAlias": 1)"), "typeMismatch",
       "canCreateAlias"},
      {"suffixes not an array", R"({"suffixes": {}, "mailboxes": [], "canCreateAlias": false})", "typeMismatch",
       "suffixes"},
      {"mailboxes missing", R"({"suffixes": [], "canCreateAlias": false})", "keyNotFound", ""},
      {"a suffix that is not an object", R"({"suffixes": [3], "mailboxes": [], "canCreateAlias": false})",
       "typeMismatch", "suffixes[0]"},
      {"not an object", "[]", "typeMismatch", ""},
      {"not JSON", "{", "dataCorrupted", ""},
      {"too deep", std::string(40, '[') + std::string(40, ']'), "dataCorrupted", ""},
      {"over 16 MiB", std::string(Core::kMaxJSONSize + 1, ' '), "dataCorrupted", ""},
  };
  // The assertion must stop the test on an unexpected success, because error() may not be read
  // while the result holds a value.
  for (const auto& c : kCases) {
    auto decoded = decodeAliasOptions(c.text);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().kind, c.kind) << c.name << ": " << decoded.error().message();
    EXPECT_EQ(decoded.error().codingPath, c.path) << c.name << ": " << decoded.error().message();
  }
  EXPECT_FALSE(decodeSuffix(R"({"suffix": "@e", "domain": "e", "signedSuffix": "s"})"));
  EXPECT_FALSE(decodeAliasLinkedMailbox(R"({"id": "1", "email": "m@example.com"})"));
  // This id is 2^63, one more than the largest 64-bit signed integer, so it has to be refused
  // rather than wrapped to a negative id.
  EXPECT_FALSE(decodeAliasLinkedMailbox(R"({"id": 9223372036854775808, "email": "m@example.com"})"));
}

TEST(AliasRecords, EachPrefixErrorHasItsText) {
  using C = AliasPrefixError::Case;
  const std::pair<C, const char*> kCases[] = {
      {C::emptyPrefix, "Prefix can not be empty"},
      {C::disallowedCharacters,
       "Prefix must contain only lowercase alphanumeric (a-z, 0-9), dot (.), hyphen (-) & underscore (_)"},
      {C::twoConsecutiveDots, "Prefix can not contain 2 consecutive dots (..)"},
      {C::dotAtTheEnd, "Alias can not contain 2 consecutive dots (..)"},
      {C::dotAtTheStart, "Alias can not start with a dot (.)"},
      {C::prefixToLong, "The alias prefix is too long"},
      {C::unknown, "Invalid prefix"},
  };
  // Comparing the sizes makes a newly added error case fail here until its text is listed.
  ASSERT_EQ(std::size(kCases), AliasPrefixError::allCases.size());
  for (const auto& [value, text] : kCases) EXPECT_EQ(message(value), text) << AliasPrefixError(value).what();
}

}  // namespace
}  // namespace AutoFillEngine
