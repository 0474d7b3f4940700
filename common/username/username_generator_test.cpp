/*
 * Tests the word lists first, then the generator built on them. Exact cases feed scripted draws to
 * generate and compare both the name and the bounds it asked for, which fixes the order of draws
 * as well as the text. The last test uses the thread's own random source and checks properties
 * that must hold whatever is drawn. It relies on list words holding no digits, which the list
 * tests establish.
 */
#include "common/username/username_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/csprng/scripted_random_source.h"
#include "common/username/word_lists.h"

namespace username {
namespace {

// Turns a word into the draw that selects it, so scripts stay right when the lists change size or
// order. A word missing from the list throws, which gtest reports as a failure, instead of
// yielding an index past the end.
std::uint32_t index_of(std::span<const std::string_view> list, std::string_view word) {
  const auto it = std::find(list.begin(), list.end(), word);
  if (it == list.end()) throw std::logic_error("not in list: " + std::string(word));
  return static_cast<std::uint32_t>(it - list.begin());
}

// Strict less-than between neighbours rules out duplicates as well as wrong order. A failed ASSERT
// returns from this helper only, so the calling test carries on. Runs of zero or one word pass,
// hence the separate size checks in the callers.
void expect_ascending_and_distinct(std::span<const std::string_view> run, const char* name) {
  for (std::size_t i = 1; i < run.size(); ++i) {
    ASSERT_LT(run[i - 1], run[i]) << name << ": order or duplicate at " << i;
  }
}

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// ^[a-z][a-z']{2,9}$
bool is_list_lemma(std::string_view w) {
  // The size test comes first so that w[0] exists. The first byte must be a letter, while an
  // apostrophe may stand at any later position.
  return w.size() >= 3 && w.size() <= 10 && kLower.find(w[0]) != w.npos &&
         w.find_first_not_of("abcdefghijklmnopqrstuvwxyz'") == w.npos;
}

// ^[A-Za-z]{3,10}$
bool is_verb_form(std::string_view w) {
  // Unlike the lemma test this admits capitals, because the verb list holds capitalised verbs, and
  // it has no place for an apostrophe.
  return w.size() >= 3 && w.size() <= 10 && w.find_first_not_of(kLetters) == w.npos;
}

TEST(WordLists, AdjectivesAndNounsAreLowerCaseLemmasInByteOrder) {
  for (const auto& [name, list] : {std::pair{"adjectives", adjectives()}, std::pair{"nouns", nouns()}}) {
    // Without a minimum size an empty list would pass the loops below without checking anything.
    ASSERT_GT(list.size(), 1000u) << name;
    for (const auto w : list) ASSERT_TRUE(is_list_lemma(w)) << name << ": " << w;
    expect_ascending_and_distinct(list, name);
  }
  const auto adj = adjectives();
  // binary_search is meaningful only on a sorted list, which the loop above has just tested.
  EXPECT_TRUE(std::binary_search(adj.begin(), adj.end(), "able"));
  EXPECT_TRUE(std::binary_search(adj.begin(), adj.end(), "tame"));
}

TEST(WordLists, VerbsAreAnIngRunThenAnEdRun) {
  const auto list = verbs();
  // The first word not ending in "ing" marks the border between the runs. An "-ing" word placed
  // after it lands in the second run and fails the "ed" test there.
  const auto first_ed = std::find_if(list.begin(), list.end(), [](std::string_view w) { return !w.ends_with("ing"); });
  const std::span<const std::string_view> ing(list.begin(), first_ed), ed(first_ed, list.end());
  ASSERT_GT(ing.size(), 1000u);
  ASSERT_GT(ed.size(), 1000u);
  for (const auto w : ing) ASSERT_TRUE(is_verb_form(w)) << w;
  for (const auto w : ed) {
    ASSERT_TRUE(w.ends_with("ed")) << w;
    ASSERT_TRUE(is_verb_form(w)) << w;
  }
  expect_ascending_and_distinct(ing, "ing run");
  expect_ascending_and_distinct(ed, "ed run");
  // Byte order puts the capitalised verbs at the head of each run.
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(ing.front()[0]))) << ing.front();
  // The cast to unsigned char is needed because isupper is undefined for negative values other
  // than EOF.
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(ed.front()[0]))) << ed.front();
  // Listed exceptions and the spelling rules.
  for (const auto w : {"running", "dying", "making", "seeing", "hoeing", "crying", "abetting"}) {
    EXPECT_TRUE(std::binary_search(ing.begin(), ing.end(), w)) << w;
  }
  for (const auto w : {"liked", "cried", "played", "abetted", "walked"}) {
    EXPECT_TRUE(std::binary_search(ed.begin(), ed.end(), w)) << w;
  }
  for (const auto w : {"runned", "maked", "goed"}) {  // irregular pasts give no -ed form
    EXPECT_FALSE(std::binary_search(ed.begin(), ed.end(), w)) << w;
  }
}

TEST(Generate, KindsTakeTurnsAndTransformsApplyPerWord) {
  const std::uint32_t able = index_of(adjectives(), "able");
  const std::uint32_t tame = index_of(adjectives(), "tame");
  const std::uint32_t zoom = index_of(nouns(), "zoom");
  const std::uint32_t running = index_of(verbs(), "running");
  const auto adj_size = static_cast<std::uint32_t>(adjectives().size());
  const auto noun_size = static_cast<std::uint32_t>(nouns().size());
  const auto verb_size = static_cast<std::uint32_t>(verbs().size());
  using S = WordSeparator;
  struct Case {
    const char* name;
    // Filled by position: word count, digit, capitalise, separator, leetspeak, word types.
    // Reordering the struct's bool fields would still compile but change what the rows mean.
    UsernameGeneratorConfig config;
    // The values handed out, one for each draw in the order generate makes them.
    std::vector<std::uint32_t> script;
    std::string expected;
    // The limit expected for each draw; the coin shows up as 2. In "digit at the end" the limits
    // are two list sizes, 18 for the separator, 10 for the digit and 2 for the side.
    std::vector<std::uint32_t> bounds;
  };
  const Case kCases[] = {
      {"adjectives only", {3, false, false, std::nullopt, false, {true, false, false}}, {able, tame, able},
       "abletameable", {adj_size, adj_size, adj_size}},
      {"adjectives and verbs alternate", {3, false, false, S::hyphens, false, {true, false, true}},
       {able, running, tame}, "able-running-tame", {adj_size, verb_size, adj_size}},
      {"all three kinds in order", {4, false, true, S::spaces, false, {true, true, true}},
       {able, zoom, running, tame}, "Able Zoom Running Tame", {adj_size, noun_size, verb_size, adj_size}},
      {"capitalise then leetspeak", {2, false, true, std::nullopt, true, {true, false, false}}, {able, tame},
       "48l374m3", {adj_size, adj_size}},
      // One separator draw for all gaps, after the words.
      {"numbers: same digit in every gap", {3, false, false, S::numbers, false, {false, true, false}},
       {zoom, zoom, zoom, 7}, "zoom7zoom7zoom", {noun_size, noun_size, noun_size, 10}},
      {"one word draws no separator", {1, false, false, S::numbersAndSymbols, false, {false, true, false}},
       {zoom}, "zoom", {noun_size}},
      // The digit, then the side: 1 appends, 0 prepends.
      {"digit at the end", {2, true, false, S::numbersAndSymbols, false, {true, false, false}},
       {able, tame, 12, 4, 1}, "able#tame4", {adj_size, adj_size, 18, 10, 2}},
      {"digit in front", {1, true, false, std::nullopt, false, {true, false, false}}, {tame, 9, 0}, "9tame",
       {adj_size, 10, 2}},
  };
  for (const auto& c : kCases) {
    csprng::ScriptedRandomSource random(c.script);
    EXPECT_EQ(generate(random, c.config), c.expected) << c.name;
    // Catches an extra, missing or misplaced draw that the finished name alone might not reveal.
    EXPECT_EQ(random.bounds(), c.bounds) << c.name;
  }
}

TEST(Generate, ChecksInOrderZeroThenWordTypesThenTheCap) {
  struct Case {
    const char* name;
    std::uint32_t word_count;
    WordTypes types;
    // The error type is a plain string, so rows can state the formatted text that message() gives.
    std::expected<std::string, std::string> expected;  // the message on failure
  };
  const Case kCases[] = {
      {"zero words with no type", 0, {}, ""},
      {"no type", 1, {}, std::unexpected("FailToGenerate(\"At least one word type must be selected\")")},
      {"no type beats the cap", 20000, {}, std::unexpected("FailToGenerate(\"At least one word type must be selected\")")},
      {"above the cap", 10001, {false, true, false}, std::unexpected("FailToGenerate(\"Word count exceeds 10000\")")},
  };
  for (const auto& c : kCases) {
    // The script is empty because each of these rows must return before anything is drawn.
    csprng::ScriptedRandomSource random({});
    UsernameGeneratorConfig config;
    config.word_count = c.word_count;
    config.word_types = c.types;
    const auto result = generate(random, config);
    if (c.expected) {
      EXPECT_EQ(result, *c.expected) << c.name;
    } else {
      // Stops here on an unexpected success, since error() may be read only when the result holds
      // an error.
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message(), c.expected.error()) << c.name;
    }
  }
  // A count equal to the cap must pass, because generate rejects only larger ones. The thread's
  // source avoids scripting a draw for each word.
  UsernameGeneratorConfig most{password_generator::kMaxGenerationCount, false, false, std::nullopt, false, {true, true, true}};
  EXPECT_TRUE(generate(csprng::thread_source(), most).has_value());
}

TEST(Generate, LeetspeakAndDigitPlacementOverManyDraws) {
  auto& random = csprng::thread_source();
  bool front = false, back = false;
  // With a fair coin, the chance that 400 rounds all put the digit on the same side is 2 to the
  // power -399, so the two flags checked at the end do not make the test flaky.
  for (int round = 0; round < 400; ++round) {
    // Even rounds capitalise and odd rounds do not, so leetspeak meets both upper-case and
    // lower-case first letters.
    UsernameGeneratorConfig config{3, true, round % 2 == 0, WordSeparator::hyphens, true, {true, true, true}};
    const std::string name = generate(random, config).value();
    ASSERT_EQ(name.find_first_of("abegiostzABEGIOSTZ"), std::string::npos) << name;
    // Periods and adjectives contain no digits, so a digit at either end can only be the added
    // one.
    UsernameGeneratorConfig plain{2, true, false, WordSeparator::periods, false, {true, false, false}};
    const std::string digits = generate(random, plain).value();
    // Stored as bool because isdigit may return any non-zero value for a digit; the comparison
    // below needs plain true or false.
    const bool at_front = std::isdigit(static_cast<unsigned char>(digits.front()));
    const bool at_back = std::isdigit(static_cast<unsigned char>(digits.back()));
    ASSERT_NE(at_front, at_back) << digits;  // exactly one added digit, on one side
    front |= at_front;
    back |= at_back;
  }
  EXPECT_TRUE(front);
  EXPECT_TRUE(back);
}

}  // namespace
}  // namespace username
