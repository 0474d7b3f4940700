/*
 * Compares the search with answers found another way. A small table spells out pattern lists,
 * texts and expected indexes for cases an automaton can get wrong, and a randomised run then
 * checks it against a plain find of one list entry after another. Each search is built once from
 * its list and only read afterwards.
 */
#include "common/password/multi_pattern_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/password/common_passwords.h"

namespace password_scorer {
namespace {

TEST(MultiPatternSearch, FindsTheLowestIndexAnywhereInTheText) {
  struct Case {
    const char* name;
    std::vector<std::string_view> patterns;
    std::string_view text;
    std::optional<std::size_t> expected;
  };
  // In the case with the lower index later, "ab" (index 1) ends first, yet "yz" (index 0) must
  // win, so a search cannot stop at its first hit.
  const Case kCases[] = {
      {"no match", {"abc", "xyz"}, "abxy", std::nullopt},
      {"empty text", {"a"}, "", std::nullopt},
      {"empty pattern ignored", {"", "b"}, "abc", 1},
      {"lower index later in text", {"yz", "ab"}, "abxyz", 0},
      {"reached through a failure link", {"bcd", "abcx"}, "abcd", 0},
      {"a suffix pattern inside a longer path", {"b", "abc"}, "abz", 0},
      {"shorter match wins by index", {"c", "abc"}, "abc", 0},
      {"longer pattern listed first", {"abc", "c"}, "xabc", 0},
      {"overlapping occurrences", {"aab"}, "aaab", 0},
      {"duplicate keeps its first index", {"q", "ab", "ab"}, "ab", 1},
      {"UTF-8 patterns", {"\xc3\xa9t\xc3\xa9"}, "l'\xc3\xa9t\xc3\xa9", 0},
  };
  for (const auto& c : kCases) {
    const MultiPatternSearch search(c.patterns);
    EXPECT_EQ(search.first_match(c.text), c.expected) << c.name;
  }
}

// The automaton against the plain definition (the lowest index whose entry occurs) on texts
// built from pieces of the real list.
TEST(MultiPatternSearch, AgreesWithOneSearchPerEntryOnTheCommonPasswords) {
  const auto list = common_passwords();
  const MultiPatternSearch search(list);
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int pieces = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < pieces; ++k) {
      const std::string_view entry = list[rng() % list.size()];
      // Starting below the entry's size leaves at least one character, so the length drawn next
      // runs from 1 to the rest of the entry.
      const std::size_t from = rng() % entry.size();
      text += entry.substr(from, 1 + rng() % (entry.size() - from));
      // The literal has 37 characters, so the index never reaches its terminator.
      text += "0123456789abcdefghijklmnopqrstuvwxyz!"[rng() % 37];
    }
    std::optional<std::size_t> expected;
    for (std::size_t i = 0; i < list.size() && !expected; ++i) {
      if (text.find(list[i]) != std::string::npos) expected = i;
    }
    ASSERT_EQ(search.first_match(text), expected) << text;
  }
}

}  // namespace
}  // namespace password_scorer
