/*
 * Checks the separator and capitalising functions against tables of inputs and expected results. A
 * scripted random source stands in for the real one, which makes the drawn characters predictable
 * and lets the tests compare the bounds that were asked for. Values just outside the enumeration
 * cover the two ways of refusing: an error result and an exception.
 */
#include "common/string_modifiers/string_modifiers.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/csprng/scripted_random_source.h"

namespace string_modifiers {
namespace {

TEST(SeparatorText, FixedTextsAndDrawnCharacters) {
  struct Case {
    WordSeparator separator;
    // The draws to hand out; empty for the fixed separators, which must not draw.
    std::vector<std::uint32_t> script;
    std::string expected;
    // The bounds the call must ask for, which pins both the number of draws and the size of the
    // alphabet.
    std::vector<std::uint32_t> bounds;
  };
  const Case kCases[] = {
      {WordSeparator::hyphens, {}, "-", {}},
      {WordSeparator::spaces, {}, " ", {}},
      {WordSeparator::periods, {}, ".", {}},
      {WordSeparator::commas, {}, ",", {}},
      {WordSeparator::underscores, {}, "_", {}},
      {WordSeparator::numbers, {0}, "0", {10}},
      {WordSeparator::numbers, {9}, "9", {10}},
      {WordSeparator::numbersAndSymbols, {9}, "9", {18}},
      {WordSeparator::numbersAndSymbols, {10}, "!", {18}},
      {WordSeparator::numbersAndSymbols, {17}, "*", {18}},
  };
  for (const auto& c : kCases) {
    csprng::ScriptedRandomSource random(c.script);
    EXPECT_EQ(separator_text(random, c.separator), c.expected) << static_cast<int>(c.separator);
    EXPECT_EQ(random.bounds(), c.bounds) << static_cast<int>(c.separator);
  }
  csprng::ScriptedRandomSource random({});
  // Seven is one past the last enumerator; the enum's fixed underlying type makes the cast well
  // defined.
  EXPECT_THROW(separator_text(random, static_cast<WordSeparator>(7)), std::logic_error);
}

TEST(ReadWordSeparator, AcceptsTheSevenCasesOnly) {
  EXPECT_EQ(read_word_separator("config", 0), WordSeparator::hyphens);
  EXPECT_EQ(read_word_separator("config", 6), WordSeparator::numbersAndSymbols);
  EXPECT_EQ(read_word_separator("config", 7).error().message,
            "argument config: Invalid WordSeparator enum value: 7");
  // A negative value must be refused too, and appear with its sign in the message.
  EXPECT_EQ(read_word_separator("config", -1).error().message,
            "argument config: Invalid WordSeparator enum value: -1");
}

TEST(CapitaliseWord, UpperCasesOnlyTheFirstCharacterByFullMapping) {
  struct Case {
    std::string_view word;
    std::string_view expected;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\xc7\x86a"
  // would read the "a" as part of the escape. The Deseret row needs a surrogate pair in UTF-16, so
  // it covers the two-unit path in both directions.
  const Case kCases[] = {
      {"", ""},
      {"apple", "Apple"},
      {"Apple", "Apple"},
      {"t-shirt", "T-shirt"},
      {"1st", "1st"},
      {"\xc3\x9f" "ig", "SSig"},                 // ß -> SS
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},  // été -> Été: only the first letter
      {"\xc7\x86" "a", "\xc7\x84" "a"},            // dž -> DŽ (upper case, not title case)
      {"\xef\xac\x81le", "FIle"},                  // the ligature ﬁ maps to two letters
      {"\xf0\x90\x90\xa8x", "\xf0\x90\x90\x80x"},  // Deseret, outside the BMP
      {"\xff" "abc", "\xff" "abc"},                // not UTF-8: left alone
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(capitalise_word(c.word), c.expected) << c.word;
  }
}

}  // namespace
}  // namespace string_modifiers
