/*
 * Tests how the password generator's view model turns options into a password or a passphrase, and
 * how stored option values are read. The model draws through fakes that record their calls, so a
 * test can check both what was requested and what ended up on show. The passphrase path has two
 * steps, drawing words and joining them, with cachedWords kept in between, and several tests turn
 * on which of the two steps ran. The last tests need no model: they check the helpers that clamp
 * counts, map raw values and classify characters.
 */
#include "AutoFillEngine/Screens/password_generator_view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AutoFillEngine/Screens/creation_test_support.h"

namespace AutoFillEngine {
namespace {

using testing::GeneratePassphraseCall;
using testing::GeneratePasswordCall;
using Separator = PassphraseWordSeparator;

// GoogleTest builds a new fixture object for each test, so neither the model's cached words nor a
// changed option carries over to the next one.
class PasswordGeneratorModelTest : public testing::CreationTest {
 protected:
  std::shared_ptr<PasswordGeneratorViewModel> model = std::make_shared<PasswordGeneratorViewModel>();
  PasswordGeneratorOptions options;
};

// Constructing the model must call no generator; the first draw waits for a call to one of the
// generate methods.
TEST_F(PasswordGeneratorModelTest, CreatedEmptyAndResolvesNothing) {
  EXPECT_EQ(*model->password, "");
  EXPECT_FALSE(*model->strength);
  EXPECT_FALSE(*model->error);
  EXPECT_TRUE(model->cachedWords.empty());
  EXPECT_TRUE(fakes.generatePassword->calls.empty());
  EXPECT_TRUE(fakes.generateRandomWords->calls.empty());
}

// With untouched options generate takes the passphrase path, so the random password fake must stay
// unused. The drawn words reach the joining step in lower case; the capitals and the digit appear
// only in its result.
TEST_F(PasswordGeneratorModelTest, TheDefaultsDrawFiveWordsJoinedByHyphensCapitalisedWithNumbers) {
  model->generate(options);
  EXPECT_EQ(fakes.generateRandomWords->calls, std::vector<std::uint32_t>{5});
  ASSERT_EQ(fakes.generatePassphrase->calls.size(), 1u);
  EXPECT_EQ(fakes.generatePassphrase->calls[0],
            (GeneratePassphraseCall{{"amber", "birch", "cedar", "delta", "ember"}, Separator::hyphens, true, true}));
  EXPECT_EQ(*model->password, "Amber4-Birch-Cedar-Delta-Ember");
  EXPECT_TRUE(fakes.generatePassword->calls.empty());
}

TEST_F(PasswordGeneratorModelTest, PassphrasesReuseTheCachedWordsUnlessAskedOrTheCountChanged) {
  model->generatePassphrase(options, true);
  const auto first = model->cachedWords;
  struct Step {
    const char* name;
    double words;
    Separator separator;
    bool regenerate;
    bool drawsWords;
  };
  const Step kSteps[] = {
      {"another separator keeps the words", 5.0, Separator::spaces, false, false},
      {"the same whole count keeps them", 5.7, Separator::spaces, false, false},
      {"asked for new words", 5.7, Separator::spaces, true, true},
      {"another count draws anew", 7.0, Separator::spaces, false, true},
  };
  // Already 1 here, from the priming call above, so each step is compared with the running total
  // and not with zero.
  std::size_t draws = fakes.generateRandomWords->calls.size();
  for (const auto& step : kSteps) {
    const auto before = model->cachedWords;
    options.passphraseNumberOfWords = step.words;
    options.passphraseWordSeparator = step.separator;
    model->generatePassphrase(options, step.regenerate);
    EXPECT_EQ(fakes.generateRandomWords->calls.size(), draws + (step.drawsWords ? 1 : 0)) << step.name;
    draws = fakes.generateRandomWords->calls.size();
    if (!step.drawsWords) {
      EXPECT_EQ(model->cachedWords, before) << step.name;
    }
    EXPECT_EQ(model->cachedWords.size(), wholeWords(step.words)) << step.name;
    EXPECT_EQ(fakes.generatePassphrase->calls.back().words, model->cachedWords) << step.name;
    EXPECT_EQ(fakes.generatePassphrase->calls.back().separator, step.separator) << step.name;
  }
  // Index 0 is the priming call, so index 1 is the first step, where only the separator changed.
  EXPECT_EQ(fakes.generatePassphrase->calls[1].words, first);  // same words, same order
  // Three draws have happened, and the fake starts one word later each time: amber, birch, then
  // cedar, from which seven words run to iris.
  EXPECT_EQ(*model->password, "Cedar4 Delta Ember Fjord Glade Heron Iris");
}

// The fractional length is cut, not rounded: 23.7 asks for 23 characters.
TEST_F(PasswordGeneratorModelTest, RandomPasswordsTakeTheWholeLengthAndTheSwitches) {
  options.type = PasswordType::random;
  options.passwordNumberOfCharacters = 23.7;
  model->generate(options);
  EXPECT_EQ(fakes.generatePassword->calls.back(), (GeneratePasswordCall{23, true, true, true}));
  EXPECT_EQ(model->password->size(), 23u);

  // This second call bypasses generate and must read the switches again; the length stays 23
  // because only the switches changed.
  options.passwordIncludeNumbers = options.passwordCapitalLetters = options.passwordSpecialCharacters = false;
  model->generateRandomPassword(options);
  EXPECT_EQ(fakes.generatePassword->calls.back(), (GeneratePasswordCall{23, false, false, false}));
  EXPECT_TRUE(fakes.generateRandomWords->calls.empty());
}

// One passphrase is made first so that there is a text and a word list to lose. Then the random
// password, the word draw and the joining step fail in turn, and the shown text must survive each
// failure.
TEST_F(PasswordGeneratorModelTest, AFailureIsKeptAndLeavesThePasswordAndTheWords) {
  model->generatePassphrase(options, true);
  const std::string shown = *model->password;
  const auto words = model->cachedWords;

  fakes.generatePassword->failure = std::make_exception_ptr(std::runtime_error("no password"));
  model->generateRandomPassword(options);
  ASSERT_TRUE(*model->error);
  EXPECT_EQ(*model->password, shown);

  fakes.generateRandomWords->failure = std::make_exception_ptr(std::runtime_error("no words"));
  model->generatePassphrase(options, true);
  EXPECT_EQ(*model->password, shown);
  EXPECT_EQ(model->cachedWords, words);
  EXPECT_EQ(fakes.generatePassphrase->calls.size(), 1u);  // stopped before joining

  // Drawing works again, but regenerate is false, so the cached words go straight to the joining
  // step and its failure is the one reported.
  fakes.generateRandomWords->failure = nullptr;
  fakes.generatePassphrase->failure = std::make_exception_ptr(std::runtime_error("no passphrase"));
  model->generatePassphrase(options, false);
  EXPECT_EQ(*model->password, shown);
  // rethrow_exception never returns normally, so the check in the handler cannot be skipped
  // silently. The expected text also proves that the latest error replaced the earlier ones.
  try {
    std::rethrow_exception(*model->error);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no passphrase");
  }
}

// With no earlier success the password is still empty, and an empty text gets no strength at all
// rather than the lowest one.
TEST_F(PasswordGeneratorModelTest, AFailedFirstGenerationLeavesNothingToRate) {
  fakes.generateRandomWords->failure = std::make_exception_ptr(std::runtime_error("no words"));
  model->generate(options);
  EXPECT_EQ(*model->password, "");
  model->updatePasswordStrength();
  EXPECT_FALSE(*model->strength);
}

TEST_F(PasswordGeneratorModelTest, StrengthRatesTheTextOnShow) {
  auto observer = testing::countNotifications(*model);
  model->password = "abc";
  model->updatePasswordStrength();
  EXPECT_EQ(*model->strength, PasswordStrength::vulnerable);
  model->password = "Xq7#mZ2kWpRvJd";
  model->updatePasswordStrength();
  EXPECT_EQ(*model->strength, PasswordStrength::strong);
  // Taken after the strong rating, so the count covers only what the repeated assignments below
  // would add.
  const int told = observer->count;
  model->password = "Xq7#mZ2kWpRvJd";  // the same text again
  model->updatePasswordStrength();     // the same class again
  EXPECT_EQ(observer->count, told);
  model->password = "";
  model->updatePasswordStrength();
  EXPECT_FALSE(*model->strength);
}

// Characters are held to 4 through 64 and words to 1 through 10, then the fraction is dropped:
// 9.99 gives 9 for both. Values that are not finite have no nearest bound and read as the
// defaults, 20 and 5, while 1e300 is finite and gives the upper bounds, 64 and 10.
TEST(PasswordGeneratorOptions, StoredCountsAreClampedAndTruncated) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double stored;
    std::uint32_t characters, words;
  };
  const Case kCases[] = {
      {23.2, 23, 10}, {23.9, 23, 10}, {9.99, 9, 9},   {10.0, 10, 10}, {4.0, 4, 4},   {64.0, 64, 10},
      {1.0, 4, 1},    {0.5, 4, 1},    {-3.0, 4, 1},   {100.0, 64, 10}, {inf, 20, 5}, {-inf, 20, 5},
      {nan, 20, 5},   {63.99, 63, 10}, {1e300, 64, 10},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(wholeCharacters(c.stored), c.characters) << c.stored;
    EXPECT_EQ(wholeWords(c.stored), c.words) << c.stored;
  }
  EXPECT_EQ(sliderCharacters(nan), 20.0);
  EXPECT_EQ(sliderWords(0.0), 1.0);
  EXPECT_EQ(sliderWords(7.5), 7.5);  // continuous inside the range
}

// An unknown raw value falls back to memorable or hyphens, so a bad stored number still yields a
// usable option.
TEST(PasswordGeneratorOptions, StoredRawValuesThatNameNoCaseReadAsTheDefault) {
  EXPECT_EQ(storedPasswordType(0), PasswordType::random);
  EXPECT_EQ(storedPasswordType(1), PasswordType::memorable);
  EXPECT_EQ(storedPasswordType(2), PasswordType::memorable);
  EXPECT_EQ(storedPasswordType(-1), PasswordType::memorable);
  EXPECT_EQ(storedWordSeparator(0), Separator::numbersAndSymbols);
  EXPECT_EQ(storedWordSeparator(5), Separator::spaces);
  EXPECT_EQ(storedWordSeparator(7), Separator::hyphens);
}

TEST(PasswordCharacters, DigitsTheSymbolSetAndTheRest) {
  using K = PasswordCharacterKind;
  const std::pair<const char*, K> kCases[] = {
      {"a", K::other}, {"7", K::digit},  {"-", K::symbol}, {"Z", K::other},  {"_", K::symbol}, {"!", K::symbol},
      {"@", K::symbol}, {"[", K::symbol}, {"^", K::symbol}, {",", K::symbol}, {"~", K::other},  {"{", K::other},
      {"}", K::other}, {"/", K::other},  {"\\", K::other}, {"|", K::other},  {"\"", K::other}, {"'", K::other},
      {" ", K::other}, {"`", K::other},  {"1\u20E3", K::other} /* a keycap: not the digit */, {"\xC3\xA9", K::other},
  };
  for (const auto& [character, kind] : kCases) EXPECT_EQ(passwordCharacterKind(character), kind) << character;
  // The length is given explicitly because a view made from the pointer alone would stop at the
  // null byte and be empty.
  EXPECT_EQ(passwordCharacterKind(std::string_view("\0", 1)), K::other);
}

}  // namespace
}  // namespace AutoFillEngine
