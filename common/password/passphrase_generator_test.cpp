/*
 * Checks the word list and the generators built on it. Where the exact text matters, a scripted
 * source supplies the draws, and the test also looks at whether they were used up or which bounds
 * were asked for. Elsewhere the thread source is used, and the checks are on properties such as
 * size, membership in the list and error text. The helpers that recognise list words rely on the
 * list being sorted, which the first test asserts.
 */
#include "common/password/passphrase_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/csprng/scripted_random_source.h"
#include "common/password/eff_wordlist.h"

namespace passphrase_generator {
namespace {

using password_generator::kMaxGenerationCount;

// Binary search needs the list in ascending byte order; EffWordlist checks that order.
bool in_list(std::string_view word) {
  const auto words = eff_wordlist();
  return std::binary_search(words.begin(), words.end(), word);
}

// Whether parts[k...] regroup into exactly `count` list words (a hyphenated list word spans
// two parts; "drop-down" is also "drop" and "down", so every grouping is tried).
bool splits_into_list_words(const std::vector<std::string>& parts, std::size_t k, int count) {
  // With every part used, the grouping holds only if no words are still owed. For drop, down and a
  // count of 1, taking drop alone leaves down with a count of 0 and fails, then joining both as
  // drop-down succeeds.
  if (k == parts.size()) return count == 0;
  if (count == 0) return false;
  if (in_list(parts[k]) && splits_into_list_words(parts, k + 1, count - 1)) return true;
  return k + 1 < parts.size() && in_list(parts[k] + "-" + parts[k + 1]) &&
         splits_into_list_words(parts, k + 2, count - 1);
}

TEST(EffWordlist, HasTheShapeOfTheLargeList) {
  const auto words = eff_wordlist();
  // A fatal check, because the first and last five entries are read below by iterator arithmetic.
  ASSERT_EQ(words.size(), 7776u);
  const auto shape = [](std::string_view w) {
    return w.size() >= 3 && w.size() <= 9 && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == w.npos;
  };
  std::vector<std::string_view> hyphenated;
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(shape(words[i])) << words[i];
    if (i > 0) {
      // Strictly less rules out duplicates as well as wrong order.
      ASSERT_LT(words[i - 1], words[i]) << "order or duplicate at " << i;
    }
    if (words[i].find('-') != std::string_view::npos) hyphenated.push_back(words[i]);
  }
  EXPECT_EQ(hyphenated, (std::vector<std::string_view>{"drop-down", "felt-tip", "t-shirt", "yo-yo"}));
  EXPECT_EQ(std::vector(words.begin(), words.begin() + 5),
            (std::vector<std::string_view>{"abacus", "abdomen", "abdominal", "abide", "abiding"}));
  EXPECT_EQ(std::vector(words.end() - 5, words.end()),
            (std::vector<std::string_view>{"zoning", "zookeeper", "zoologist", "zoology", "zoom"}));
}

TEST(GeneratePassphrase, JoinsGivenWordsAsConfigured) {
  using S = WordSeparator;
  struct Case {
    const char* name;
    std::vector<std::string> words;
    PassphraseConfig config;
    std::vector<std::uint32_t> script;
    std::string expected;
  };
  const std::vector<std::string> two = {"apple", "berry"};
  // The config fields are separator, capitalise, include_numbers and count, in that order. In the
  // symbol case the draws 12 and 5 pick # and 5, one for each gap.
  const Case kCases[] = {
      {"hyphens", two, {S::hyphens, false, false, 0}, {}, "apple-berry"},
      {"capitalised", two, {S::hyphens, true, false, 0}, {}, "Apple-Berry"},
      {"spaces", two, {S::spaces, false, false, 0}, {}, "apple berry"},
      {"periods", two, {S::periods, false, false, 0}, {}, "apple.berry"},
      {"commas", two, {S::commas, false, false, 0}, {}, "apple,berry"},
      {"underscores", two, {S::underscores, false, false, 0}, {}, "apple_berry"},
      {"a digit after each word", two, {S::hyphens, false, true, 0}, {4, 7}, "apple4-berry7"},
      // Per word: separator, word, digit. So the draws are digit, separator, digit.
      {"digit separator and digits", two, {S::numbers, false, true, 0}, {1, 2, 3}, "apple12berry3"},
      {"symbol separators drawn per gap", {"a", "b", "c"}, {S::numbersAndSymbols, false, false, 0},
       {12, 5}, "a#b5c"},
      {"count is ignored", two, {S::hyphens, false, false, 9}, {}, "apple-berry"},
      {"one word has no separator", {"apple"}, {S::numbers, true, false, 0}, {}, "Apple"},
      {"no words", {}, {S::numbers, true, true, 3}, {}, ""},
      {"full upper-case mapping", {"\xc3\x9fig"}, {S::hyphens, true, false, 0}, {}, "SSig"},
  };
  for (const auto& c : kCases) {
    csprng::ScriptedRandomSource random(c.script);
    EXPECT_EQ(generate_passphrase(random, c.words, c.config), c.expected) << c.name;
    // Draws left over would mean that a separator or digit was not drawn, even if the text looked
    // right.
    EXPECT_TRUE(random.exhausted()) << c.name;
  }
}

TEST(GenerateRandomPassphrase, DrawsAllWordsAndDigitsBeforeTheSeparators) {
  const auto words = eff_wordlist();
  // Draws 0 and 1 give Abacus1, 7775 and 2 give Zoom2, 1 and 3 give Abdomen3; only then do 8 and 9
  // fill the two gaps.
  csprng::ScriptedRandomSource random({0, 1, 7775, 2, 1, 3, 8, 9});
  const auto passphrase =
      generate_random_passphrase(random, {WordSeparator::numbers, true, true, 3});
  EXPECT_EQ(passphrase, "Abacus1" "8" "Zoom2" "9" "Abdomen3");
  EXPECT_EQ(random.bounds(), (std::vector<std::uint32_t>{7776, 10, 7776, 10, 7776, 10, 10, 10}));
  EXPECT_EQ(words[1], "abdomen");
}

TEST(GenerateRandomPassphrase, JoinsListWordsWithHyphens) {
  auto& random = csprng::thread_source();
  for (int round = 0; round < 200; ++round) {
    const std::string p = generate_random_passphrase(random, {WordSeparator::hyphens, false, false, 4}).value();
    // Splitting at hyphens leaves list words, except where a hyphenated word was drawn.
    std::vector<std::string> parts;
    // The loop ends at the last part: find then returns npos, and substr with that huge length
    // takes the rest of the text.
    for (std::size_t start = 0;;) {
      const auto dash = p.find('-', start);
      parts.push_back(p.substr(start, dash - start));
      if (dash == std::string::npos) break;
      start = dash + 1;
    }
    ASSERT_TRUE(splits_into_list_words(parts, 0, 4)) << p;
  }
  // No words means no digits either, so the result is empty.
  EXPECT_EQ(generate_random_passphrase(random, {WordSeparator::hyphens, true, true, 0}), "");
}

TEST(RandomWords, DrawsListWordsAndCapsTheCount) {
  auto& random = csprng::thread_source();
  EXPECT_EQ(random_words(random, 0)->size(), 0u);
  const auto five = random_words(random, 5).value();
  ASSERT_EQ(five.size(), 5u);
  for (const auto& w : five) EXPECT_TRUE(in_list(w)) << w;

  // Every index of the table is reachable: the draw is below the full size.
  csprng::ScriptedRandomSource last({7775});
  EXPECT_EQ(random_words(last, 1), std::vector<std::string>{"zoom"});
  EXPECT_EQ(last.bounds(), std::vector<std::uint32_t>{7776});

  // The limit itself is accepted; one more is refused.
  EXPECT_EQ(random_words(random, kMaxGenerationCount)->size(), kMaxGenerationCount);
  const std::string message = "FailToGenerate(\"Word count exceeds 10000\")";
  EXPECT_EQ(random_words(random, kMaxGenerationCount + 1).error().message(), message);
  // The largest possible count must be refused before any memory is reserved for it.
  EXPECT_EQ(generate_random_passphrase(random, {WordSeparator::hyphens, false, false, UINT32_MAX})
                .error()
                .message(),
            message);
}

}  // namespace
}  // namespace passphrase_generator
