/*
 * Runs validate_alias_prefix over one table of prefixes. Many rows break several rules at once, so
 * they fix the order of the tests as well as the rules themselves: ".A." has a leading dot, a
 * trailing dot and a capital, and must report the first.
 */
#include "common/validation/alias_prefix.h"

#include <gtest/gtest.h>

#include <string>

namespace validation {
namespace {

TEST(AliasPrefix, FirstFailingTestDecides) {
  std::string twenty_two_byte_chars;
  // Each round appends one two-byte character, so 20 characters make 40 bytes, one over the limit.
  for (int i = 0; i < 20; ++i) twenty_two_byte_chars += "\xc3\xa9";
  struct Case {
    std::string prefix;
    std::string expected;  // empty: valid
  };
  const Case kCases[] = {
      {"a", ""},
      {"john.doe_1-x", ""},
      {std::string(39, 'a'), ""},
      {"", "PrefixEmpty"},
      {std::string(40, 'a'), "PrefixTooLong"},
      {twenty_two_byte_chars, "PrefixTooLong"},  // 40 bytes: length counts bytes and comes first
      {"..", "TwoConsecutiveDots"},               // before the leading-dot test
      {"a..b", "TwoConsecutiveDots"},
      {".", "DotAtTheBeginning"},
      {".a", "DotAtTheBeginning"},
      {"a.", "DotAtTheEnd"},
      {".A.", "DotAtTheBeginning"},
      {"Abc", "InvalidCharacter"},
      {"a b", "InvalidCharacter"},
      {"a+b", "InvalidCharacter"},
      {"caf\xc3\xa9", "InvalidCharacter"},
      {std::string("a\0b", 3), "InvalidCharacter"},
  };
  for (const auto& c : kCases) {
    const auto result = validate_alias_prefix(c.prefix);
    // Success is mapped to an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(result ? std::string() : result.error().message(), c.expected) << c.prefix;
  }
}

}  // namespace
}  // namespace validation
