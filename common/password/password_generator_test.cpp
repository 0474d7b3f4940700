/*
 * Tests the picker and the generator with scripted draws, then with the thread source. The
 * scripted tables compare both the result and the list of bounds requested, so they fix the
 * mapping from draw to character as well as the order and size of the draws. The later tests cover
 * the length limits and check the rules of the output over many passwords whose exact text is not
 * known in advance.
 */
#include "common/password/password_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/csprng/scripted_random_source.h"

namespace password_generator {
namespace {

TEST(PickChar, SkipsThePreviousCharactersPositionAndReportsEmptyChoices) {
  struct Case {
    const char* name;
    std::string_view set;
    std::optional<char> previous;
    std::vector<std::uint32_t> script;
    std::expected<char, std::string> expected;
    // The upper limit asked for at each draw; an empty list means that the case fails without
    // drawing.
    std::vector<std::uint32_t> bounds;
  };
  const Case kCases[] = {
      {"no previous", "abc", std::nullopt, {2}, 'c', {3}},
      {"previous not in set", "abc", 'x', {0}, 'a', {3}},
      {"below the previous", "abc", 'b', {0}, 'a', {2}},
      {"at the previous, shifted past it", "abc", 'b', {1}, 'c', {2}},
      {"previous first", "abc", 'a', {0}, 'b', {2}},
      {"one character, previous differs", "a", 'b', {0}, 'a', {1}},
      {"one character equal to previous", "a", 'a', {},
       std::unexpected("No character available that differs from the previous one"), {}},
      {"empty set", "", std::nullopt, {}, std::unexpected("Could not get char from dictionary"), {}},
      {"empty set, previous", "", 'a', {}, std::unexpected("Could not get char from dictionary"), {}},
  };
  for (const auto& c : kCases) {
    csprng::ScriptedRandomSource random(c.script);
    EXPECT_EQ(pick_char(random, c.set, c.previous), c.expected) << c.name;
    EXPECT_EQ(random.bounds(), c.bounds) << c.name;
  }
}

TEST(Generate, DrawsBasePartThenOneSlotPerClass) {
  struct Case {
    const char* name;
    // Brace order below is length, numbers, uppercase_letters, symbols.
    RandomPasswordConfig config;
    std::vector<std::uint32_t> script;
    std::string expected;
    std::vector<std::uint32_t> bounds;
  };
  // The dictionary runs lower case, upper case, digits, symbols. In the last case draw 23 is A; 30
  // moves past A to 31, which is J; 0 is a; 5 comes from the digits alone; 54 moves past the 5 at
  // position 51 to 55, which is 9.
  const Case kCases[] = {
      // Dictionary of 64; each slot's class is missing, so it draws from the class set.
      {"length 4, all classes", {4, true, true, true}, {0, 0, 3, 7}, "aA3*", {64, 23, 10, 8}},
      // The second pick excludes the first character's position.
      {"length 2, lower only", {2, false, false, false}, {0, 0}, "ab", {23, 22}},
      {"length 3 has no slots", {3, true, true, true}, {63, 0, 0}, "*ab", {64, 63, 63}},
      // Upper case is already present, so its slot uses the dictionary (56 characters); the
      // symbol class is off, so its slot does too; every pick avoids its predecessor.
      {"present and switched-off classes", {5, true, true, false}, {23, 30, 0, 5, 54}, "AJa59",
       {56, 55, 55, 10, 55}},
  };
  for (const auto& c : kCases) {
    csprng::ScriptedRandomSource random(c.script);
    EXPECT_EQ(generate(random, c.config), c.expected) << c.name;
    EXPECT_EQ(random.bounds(), c.bounds) << c.name;
  }
}

TEST(Generate, LengthZeroIsEmptyAndLengthIsCapped) {
  // An empty script suffices, as length 0 returns before any draw.
  csprng::ScriptedRandomSource none({});
  EXPECT_EQ(generate(none, {0, true, true, true}), "");

  auto& random = csprng::thread_source();
  EXPECT_EQ(generate(random, {kMaxGenerationCount, true, true, true})->size(), kMaxGenerationCount);
  // One above the limit and the largest value, which must be turned away before the password's
  // memory is reserved.
  for (const std::uint32_t length : {kMaxGenerationCount + 1, UINT32_MAX}) {
    const auto refused = generate(random, {length, false, false, false});
    ASSERT_FALSE(refused.has_value()) << length;
    EXPECT_EQ(refused.error().message(), "FailToGenerate(\"Length exceeds 10000\")") << length;
  }
}

TEST(Generate, PropertiesHoldOverManyDraws) {
  auto& random = csprng::thread_source();
  // Lengths on both sides of 4, where the class slots begin.
  const std::uint32_t kLengths[] = {1, 2, 3, 4, 5, 8, 20, 64};
  // The three bits switch the classes: 5, for example, means digits and symbols without upper
  // case.
  for (int switches = 0; switches < 8; ++switches) {
    const bool numbers = switches & 1, upper = switches & 2, symbols = switches & 4;
    std::string dictionary(kLowercase);
    if (upper) dictionary += kUppercase;
    if (numbers) dictionary += kNumbers;
    if (symbols) dictionary += kSymbols;
    for (const auto length : kLengths) {
      for (int round = 0; round < 200; ++round) {
        const std::string p = generate(random, {length, numbers, upper, symbols}).value();
        // Prints the password with a failing check below.
        SCOPED_TRACE(p);
        ASSERT_EQ(p.size(), length);
        ASSERT_EQ(p.find_first_not_of(dictionary), std::string::npos);
        ASSERT_EQ(p.find_first_of("iloILO"), std::string::npos);
        for (std::size_t k = 1; k < p.size(); ++k) ASSERT_NE(p[k], p[k - 1]);
        // Shorter passwords have no slots, so a requested class may be absent.
        if (length >= 4) {
          if (upper) {
            ASSERT_NE(p.find_first_of(kUppercase), std::string::npos);
          }
          if (numbers) {
            ASSERT_NE(p.find_first_of(kNumbers), std::string::npos);
          }
          if (symbols) {
            ASSERT_NE(p.find_first_of(kSymbols), std::string::npos);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace password_generator
