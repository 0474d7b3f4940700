/*
 * Drives the generator popover through a screen driver and checks which generations each user
 * action causes, what is filled, and how stored options are read. The use cases are replaced by
 * doubles that record their calls, so most checks compare call lists or their growth. Showing the
 * screen already causes one generation, which the expected counts and indexes include. Stored
 * options are set up before the screen is shown, and the tests keep a handle on them to see what
 * was written back. The last test checks the coloured runs without a screen.
 */
#include "AutoFillEngine/Screens/password_generator.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/creation_test_support.h"
#include "DesignSystem/catalogue.h"
#include "platform/ui/nodes/text_metrics.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoColor;
using testing::GeneratePassphraseCall;
using testing::GeneratePasswordCall;
using Separator = PassphraseWordSeparator;
namespace keys = password_generator_keys;

constexpr appkit::NSSize kPopover{400, 600};

class PasswordGeneratorTest : public testing::CreationTest {
 protected:
  // Shows the generator over `defaults` (fresh when null), recording what it fills.
  std::unique_ptr<ui::testing::ScreenDriver> show(std::shared_ptr<foundation::UserDefaults> defaults = nullptr) {
    // The callback writes into the fixture, which outlives the screens the tests hold as locals.
    // The list makes a second or missing fill visible, not just a wrong text.
    return std::make_unique<ui::testing::ScreenDriver>(
        ui::Node(PasswordGenerator([this](std::string text) { filled.push_back(std::move(text)); })),
        ui::testing::ScreenDriver::Options{.size = kPopover, .defaults = std::move(defaults)});
  }
  std::size_t passwords() const { return fakes.generatePassword->calls.size(); }
  // Draws and joins are counted apart because a passphrase made from cached words adds a join but
  // no draw.
  std::size_t draws() const { return fakes.generateRandomWords->calls.size(); }
  std::size_t joins() const { return fakes.generatePassphrase->calls.size(); }

  std::vector<std::string> filled;
};

TEST_F(PasswordGeneratorTest, TheFirstShowingDrawsFiveWordsJoinsThemAndRatesTheResult) {
  auto screen = show();
  // Comparing the whole list also proves there was exactly one draw, for the default count of 5.0.
  EXPECT_EQ(fakes.generateRandomWords->calls, std::vector<std::uint32_t>{5});
  ASSERT_EQ(joins(), 1u);
  EXPECT_EQ(fakes.generatePassphrase->calls[0],
            (GeneratePassphraseCall{{"amber", "birch", "cedar", "delta", "ember"}, Separator::hyphens, true, true}));
  EXPECT_EQ(passwords(), 0u);
  // One rating only: the empty text before the first generation is not sent to the use case.
  EXPECT_EQ(fakes.getPasswordStrength->calls, std::vector<std::string>{"Amber4-Birch-Cedar-Delta-Ember"});
  // Any of the three labels will do; the point is that a rating is shown at all.
  EXPECT_TRUE(screen->exists("Strong") || screen->exists("Weak") || screen->exists("Vulnerable")) << screen->dump();
  testing::expectGolden("password_generator_memorable", screen->dump(true));
}

// Each event of the screen against the generations it causes, in one showing.
TEST_F(PasswordGeneratorTest, EachEventCausesItsGeneration) {
  auto screen = show();
  struct Step {
    const char* name;
    std::function<void()> act;
    // For example 0, 1, 1 is a passphrase with new words, 0, 0, 1 one with the cached words, and
    // 1, 0, 0 a random password.
    std::size_t passwords, draws, joins;  // calls added
  };
  auto& s = *screen;
  // The steps share one screen, so their order matters: "Include numbers" means the passphrase
  // switch before the move to random and the password switch after it.
  const Step kSteps[] = {
      {"regenerate, memorable", [&] { s.press("#regenerate"); }, 0, 1, 1},
      {"words 5.0 to 5.5: the same count, new words", [&] { s.setValue("#passphraseNumberOfWords", "5.5"); }, 0, 1, 1},
      {"separator to spaces", [&] { s.setValue("Word separator", "Spaces"); }, 0, 0, 1},
      {"capitalize off", [&] { s.toggle("Capitalize"); }, 0, 0, 1},
      {"numbers off", [&] { s.toggle("Include numbers"); }, 0, 0, 1},
      {"to random", [&] { s.setValue("#passwordType", "Random"); }, 1, 0, 0},
      {"length 20.0 to 23.2", [&] { s.setValue("#passwordNumberOfCharacters", "23.2"); }, 1, 0, 0},
      {"length 23.2 to 23.7", [&] { s.setValue("#passwordNumberOfCharacters", "23.7"); }, 1, 0, 0},
      {"special characters off", [&] { s.toggle("Special characters"); }, 1, 0, 0},
      {"capital letters off", [&] { s.toggle("Capital letters"); }, 1, 0, 0},
      {"numbers off", [&] { s.toggle("Include numbers"); }, 1, 0, 0},
      {"regenerate, random", [&] { s.press("#regenerate"); }, 1, 0, 0},
      {"back to memorable: the cached words again", [&] { s.setValue("#passwordType", "Memorable"); }, 0, 0, 1},
  };
  for (const auto& step : kSteps) {
    // Taken before the action, so each step is checked by what it adds and the generation of the
    // first showing does not count.
    const auto p = passwords(), d = draws(), j = joins();
    step.act();
    EXPECT_EQ(passwords() - p, step.passwords) << step.name;
    EXPECT_EQ(draws() - d, step.draws) << step.name;
    EXPECT_EQ(joins() - j, step.joins) << step.name;
  }
  const auto& calls = fakes.generatePassword->calls;
  // The checks below index up to 5, so the test stops here if there are fewer calls. Call 0 comes
  // from the switch to random, 1 and 2 from the two length moves, 3 to 5 from the three switches.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[1], (GeneratePasswordCall{23, true, true, true}));    // 23.2
  EXPECT_EQ(calls[2], (GeneratePasswordCall{23, true, true, true}));    // 23.7: a new 23-character password
  EXPECT_EQ(calls[5], (GeneratePasswordCall{23, false, false, false}));  // all three off, still asked
  const auto& joined = fakes.generatePassphrase->calls;
  // Join 0 is the first showing, 1 the regenerate, 2 the move to 5.5 words, 3 the separator, 4
  // capitalize and 5 numbers.
  EXPECT_EQ(joined[3].separator, Separator::spaces);
  EXPECT_EQ(joined[3].words, joined[2].words);  // the same words in the same order
  EXPECT_FALSE(joined[4].capitalise);
  EXPECT_FALSE(joined[5].includeNumbers);
  // The random passwords made in between left the cached words alone, so the return to memorable
  // joins the words of join 5.
  EXPECT_EQ(joined.back().words, joined[5].words);
  // The store keeps the fraction, although 23 characters were asked for.
  EXPECT_EQ(screen->defaults().doubleForKey(keys::passwordNumberOfCharacters), 23.7);
  EXPECT_EQ(screen->defaults().integerForKey(keys::passphraseWordSeparator), 5);
}

TEST_F(PasswordGeneratorTest, AFailedGenerationKeepsTheTextAndAnEmptyOneCannotBeFilled) {
  // Set before the screen is shown, so the very first draw fails and the text stays empty.
  fakes.generateRandomWords->failure = std::make_exception_ptr(std::runtime_error("no words"));
  auto screen = show();
  EXPECT_FALSE(screen->exists("Strong") || screen->exists("Weak") || screen->exists("Vulnerable"));
  ASSERT_NE(screen->find("Fill password"), nullptr);
  EXPECT_TRUE(screen->find("Fill password")->disabled);  // it would wipe the form's password

  fakes.generateRandomWords->failure = nullptr;
  screen->press("#regenerate");
  EXPECT_FALSE(screen->find("Fill password")->disabled);
  fakes.generatePassword->failure = std::make_exception_ptr(std::runtime_error("no password"));
  screen->setValue("#passwordType", "Random");
  // The one rating belongs to the passphrase made by the regenerate press. The failed random
  // password left the text as it was, so no change handler asked for another.
  EXPECT_EQ(fakes.getPasswordStrength->calls.size(), 1u);  // the text did not change
  screen->press("Fill password");
  // The random tab is selected by now, but the passphrase is still the text on show, and that is
  // what gets filled.
  EXPECT_EQ(filled, std::vector<std::string>{"Birch4-Cedar-Delta-Ember-Fjord"});
}

TEST_F(PasswordGeneratorTest, FillHandsOverTheTextOnShowThenCloses) {
  // Shared with the host so that the test can still ask, after the fill, whether the sheet is
  // shown.
  auto host = std::make_shared<testing::SheetState>();
  ui::testing::ScreenDriver screen(
      ui::Node(testing::SheetHost{host, [this] {
                                    return ui::Node(PasswordGenerator(
                                        [this](std::string text) { filled.push_back(std::move(text)); }));
                                  }}),
      {.size = {500, 700}});
  screen.setValue("Word separator", "Underscores");
  screen.press("Fill password");
  // Still the words of the first draw: changing the separator only joins them again.
  EXPECT_EQ(filled, std::vector<std::string>{"Amber4_Birch_Cedar_Delta_Ember"});
  EXPECT_FALSE(*host->shown);
}

TEST_F(PasswordGeneratorTest, CountsShowTruncatedAndStoredOnesOutsideTheRangeAreClamped) {
  struct Case {
    const char* name;
    const char* key;
    nlohmann::json stored;
    const char* label;
    std::optional<std::uint32_t> generated;  // the length or word count asked for
  };
  // 9.99 must not round up to 10, 0 and 100 go to the ends 1 and 10, and a string reads as the
  // default 5.
  const Case kCases[] = {
      {"9.99 words", "passphraseNumberOfWords", 9.99, "9 words", 9},
      {"10 words at the right end", "passphraseNumberOfWords", 10.0, "10 words", 10},
      {"0 words", "passphraseNumberOfWords", 0.0, "1 words", 1},
      {"100 words", "passphraseNumberOfWords", 100.0, "10 words", 10},
      {"words not a number", "passphraseNumberOfWords", "many", "5 words", 5},
  };
  for (const auto& c : kCases) {
    auto defaults = foundation::UserDefaults::inMemory();
    defaults->set(c.key, c.stored);
    // New doubles for each case, installed before the model is made, so that calls.front() below
    // is this case's first draw and not one from an earlier case.
    fakes = testing::installCreationUseCaseDoubles();
    auto screen = show(defaults);
    EXPECT_TRUE(testing::showsText(*screen, c.label)) << c.name << "\n" << screen->dump();
    EXPECT_EQ(fakes.generateRandomWords->calls.front(), c.generated) << c.name;
    // Clamping happens on reading only, so showing the screen must not write the corrected count
    // back.
    EXPECT_EQ(defaults->objectForKey(c.key), c.stored) << c.name;  // stays as stored
  }

  auto defaults = foundation::UserDefaults::inMemory();
  // Raw value 0 is random, so the first generation asks for a password and its length can be
  // checked.
  defaults->set(keys::passwordType, 0);
  defaults->set(keys::passwordNumberOfCharacters, 100.0);
  fakes = testing::installCreationUseCaseDoubles();
  auto screen = show(defaults);
  EXPECT_TRUE(testing::showsText(*screen, "64 characters")) << screen->dump();
  EXPECT_EQ(fakes.generatePassword->calls.front().length, 64u);
  EXPECT_EQ(defaults->doubleForKey(keys::passwordNumberOfCharacters), 100.0);
  // Moving the slider is what finally replaces the stored 100.
  screen->setValue("#passwordNumberOfCharacters", "30");
  EXPECT_EQ(defaults->doubleForKey(keys::passwordNumberOfCharacters), 30.0);
}

TEST_F(PasswordGeneratorTest, StoredCasesThatNameNothingReadAsTheDefaultAndStay) {
  auto defaults = foundation::UserDefaults::inMemory();
  defaults->set(keys::passwordType, 7);
  // Not a whole number, so it names no separator. Cut down to 1 it would not give the hyphens
  // expected below, whose raw value is 6.
  defaults->set(keys::passphraseWordSeparator, 1.5);
  auto screen = show(defaults);
  EXPECT_EQ(fakes.generatePassphrase->calls.at(0).separator, Separator::hyphens);  // memorable, hyphens
  EXPECT_EQ(defaults->integerForKey(keys::passwordType), 7);
  EXPECT_EQ(defaults->doubleForKey(keys::passphraseWordSeparator), 1.5);
  // Once the user picks a case, its raw value replaces the odd one: 3 for commas here, 0 for
  // random below.
  screen->setValue("Word separator", "Commas");
  EXPECT_EQ(defaults->integerForKey(keys::passphraseWordSeparator), 3);
  screen->setValue("#passwordType", "Random");
  EXPECT_EQ(defaults->integerForKey(keys::passwordType), 0);
}

TEST_F(PasswordGeneratorTest, TheTextAreaGrowsForALongPasswordAndKeepsItsHeight) {
  auto defaults = foundation::UserDefaults::inMemory();
  defaults->set(keys::passwordType, 0);
  defaults->set(keys::passwordNumberOfCharacters, 4.0);
  fakes.generatePassword->characters = {"\u4E2D"};  // two columns each: 64 of them take three lines
  auto screen = show(defaults);
  auto height = [&] { return screen->find("#generatedPassword")->bounds.height; };
  EXPECT_EQ(height(), 2);  // 40 points at least
  screen->setValue("#passwordNumberOfCharacters", "64");
  EXPECT_EQ(height(), 3) << screen->dump();
  screen->setValue("#passwordNumberOfCharacters", "4");
  // Proves the text really is short again, so the height below is a kept one and not that of a
  // text that failed to change.
  EXPECT_EQ(ui::graphemeCount(screen->find("#generatedPassword")->text), 4u);
  EXPECT_EQ(height(), 3);  // kept while the popover is open
  testing::expectGolden("password_generator_random_after_64", screen->dump(true));
}

TEST(PasswordRuns, OneRunPerCharacterInTheColourOfItsKind) {
  const auto& text = KeltoColor::textNorm();
  const auto& login = KeltoColor::loginInteractionNormMajor2();
  const auto& alias = KeltoColor::aliasInteractionNormMajor2();
  struct Case {
    const char* password;
    std::vector<std::pair<std::string, const ui::Color*>> runs;
  };
  // The second row holds ASCII signs outside the symbol set, which take the text colour. The third
  // has a letter with a combining accent and a joined emoji, each of which must stay one run.
  const Case kCases[] = {
      {"a1-B_", {{"a", &text}, {"1", &login}, {"-", &alias}, {"B", &text}, {"_", &alias}}},
      {"~{}/\\|\"' ", {{"~", &text}, {"{", &text}, {"}", &text}, {"/", &text}, {"\\", &text}, {"|", &text},
                       {"\"", &text}, {"'", &text}, {" ", &text}}},
      {"e\u0301\U0001F468\u200D\U0001F469!", {{"e\u0301", &text}, {"\U0001F468\u200D\U0001F469", &text}, {"!", &alias}}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    const auto runs = passwordRuns(c.password);
    // Stops the test on a wrong count, since the loop below uses the same index in both lists.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.password;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].first) << c.password << " run " << i;
      EXPECT_EQ(runs[i].color, *c.runs[i].second) << c.password << " run " << i;
      EXPECT_EQ(runs[i].language, "vi") << c.password << " run " << i;
    }
  }
}

}  // namespace
}  // namespace AutoFillEngine
