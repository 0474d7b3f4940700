/*
 * Pins down the date texts, the login rows built from host records, the raw value ranges, the
 * strength titles, and the equality and hash of created passkeys. One sample login feeds the row
 * tests, which change single fields of it to reach the edge cases. Expected texts are written out
 * in full, so they hold only with the clock at 1700000000, UTC times and English wording, with the
 * shared environment registered before the tests run.
 */
#include "AutoFillEngine/models.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/modes.h"
#include "AutoFillEngine/test_support.h"

namespace AutoFillEngine {
namespace {

using testing::at;
using testing::kNow;

// Initialised at namespace scope, so registration happens before main runs the tests. GoogleTest
// takes ownership of the environment and deletes it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::EngineTestEnvironment);

TEST(DateTexts, TheAbsoluteDateThenTheRelativeOneInParentheses) {
  EXPECT_EQ(absoluteDateText(kNow), "Nov 14, 2023, 22:13");
  EXPECT_EQ(dateDisplayText(at(1681510400), kNow), "Apr 14, 2023, 22:13\n(7 months ago)");
}

// The unit comes from calendar differences and the remainder is dropped: 30 hours ahead is one day
// and six hours, hence "in 1 day". Equal dates take the future wording, "in 0 seconds". The New
// Year pair shows that a changed year number alone does not count as a year, since just 60 seconds
// lie between the two.
TEST(DateTexts, TheUnitIsTheLargestNonZeroCalendarComponent) {
  struct Case {
    std::int64_t date, reference;
    const char* relative;
  };
  const std::int64_t now = 1700000000;
  const Case kCases[] = {
      {1681510400, now, "7 months ago"},
      {1668464000, now, "1 year ago"},
      {now + 3 * 86400, now, "in 3 days"},
      {now + 30 * 3600, now, "in 1 day"},
      {now - 59, now, "59 seconds ago"},
      {now, now, "in 0 seconds"},
      {1704067140, 1704067200, "1 minute ago"},  // a minute before New Year, seen from New Year
      {1704067200, 1704067140, "in 1 minute"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(relativeDateText(at(c.date), at(c.reference)), c.relative) << c.date << " from " << c.reference;
  }
}

// Each extreme is tried both as the date and as the reference, because either one is enough to
// leave no text. The values of 2^55 seconds, over a billion years away, show that the limit is
// reached well before the integer type ends.
TEST(DateTexts, ADateTheCalendarCannotPlaceHasNoText) {
  for (std::int64_t seconds : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                               std::int64_t{1} << 55, -(std::int64_t{1} << 55)}) {
    EXPECT_EQ(dateDisplayText(at(seconds), kNow), std::nullopt) << seconds;
    EXPECT_EQ(dateDisplayText(kNow, at(seconds)), std::nullopt) << seconds;
  }
  // Far but placeable dates keep their texts.
  EXPECT_EQ(relativeDateText(at(-62135596800), kNow), "2,022 years ago");  // 0001-01-01
}

// The values are picked to expose mistakes: the share id contains the "::" separator itself, the
// item id has a space, and k1 stands before k0 so that sorting would be noticed. The second
// passkey has a creation time too large for any text.
Core::BridgedLogin sampleLogin() {
  Core::BridgedLogin login;
  login.shareId = "sh::are";
  login.itemId = "it em";
  login.title = "Mail";
  login.emailOrUsername = "ada@example.com";
  login.hasTotp = true;
  login.shared = true;
  login.createTime = 1681510400;
  login.modifyTime = 1700000000 - 59;
  login.lastUseTime = 1700000000 - 3 * 3600;
  login.passkeys = {Core::BridgedPasskey{"k1", "example.com", "ada", "aGFuZGxl", "Y3JlZA==", "example.com", 1668464000,
                                         "Workstation", "1.2.3"},
                    Core::BridgedPasskey{"k0", "example.org", "ada", "", "", "example.org",
                                         std::numeric_limits<std::int64_t>::max(), "Laptop", "1.0"}};
  return login;
}

// The modification time is 59 seconds before 22:13:20, so its absolute text already falls in the
// previous minute, 22:12. The passkey without a placeable date ends up with an empty string, where
// the login's own texts would be absent.
TEST(MakeLoginUiModel, CopiesTheLoginAndMakesItsDatesAndTexts) {
  LoginUiModel model = makeLoginUiModel(sampleLogin(), 42);
  EXPECT_EQ(model.id, "sh::are::it em");
  EXPECT_EQ(model.itemId, "it em");
  EXPECT_EQ(model.shareId, "sh::are");
  EXPECT_EQ(model.title, "Mail");
  EXPECT_EQ(model.emailOrUsername, "ada@example.com");
  EXPECT_EQ(model.matchScore, 42);
  EXPECT_TRUE(model.twoFaEnabled);
  EXPECT_TRUE(model.shared);
  EXPECT_EQ(model.creationDate, at(1681510400));
  EXPECT_EQ(model.creationDateString, "Apr 14, 2023, 22:13\n(7 months ago)");
  EXPECT_EQ(model.modificationDateString, "Nov 14, 2023, 22:12\n(59 seconds ago)");
  EXPECT_EQ(model.lastAutofilledDate, at(1700000000 - 3 * 3600));
  EXPECT_EQ(model.lastAutofilledDateString, "Nov 14, 2023, 19:13\n(3 hours ago)");
  EXPECT_EQ(model.lastAutofilledSortDate(), at(1700000000 - 3 * 3600));
  ASSERT_EQ(model.passkeys.size(), 2u);
  EXPECT_EQ(model.passkeys[0], (PasskeyUiModel{"k1", "example.com", "ada", "aGFuZGxl", "Y3JlZA==", "example.com",
                                               at(1668464000), "Nov 14, 2022, 22:13\n(1 year ago)", "Workstation",
                                               "1.2.3"}));
  EXPECT_EQ(model.passkeys[1].keyId, "k0");  // the host's order
  EXPECT_EQ(model.passkeys[1].creationDateString, "");
}

// Covers both sides of the threshold: 0 and below leave the date and its text absent and the sort
// date at the epoch, while 1 is a real use one second after it.
TEST(MakeLoginUiModel, LastUseBelowOneMeansNeverUsed) {
  struct Case {
    std::int64_t lastUseTime;
    std::optional<Date> date;
  };
  const Case kCases[] = {{0, std::nullopt}, {-5, std::nullopt}, {std::numeric_limits<std::int64_t>::min(), std::nullopt},
                         {1, at(1)}};
  for (const auto& c : kCases) {
    auto login = sampleLogin();
    login.lastUseTime = c.lastUseTime;
    auto model = makeLoginUiModel(login, 0);
    EXPECT_EQ(model.lastAutofilledDate, c.date) << c.lastUseTime;
    EXPECT_EQ(model.lastAutofilledDateString.has_value(), c.date.has_value()) << c.lastUseTime;
    EXPECT_EQ(model.lastAutofilledSortDate(), c.date.value_or(Date{})) << c.lastUseTime;
  }
  auto login = sampleLogin();
  login.lastUseTime = 1;
  EXPECT_EQ(makeLoginUiModel(login, 0).lastAutofilledDateString, "Jan 01, 1970, 00:00\n(53 years ago)");
}

// Equality covers the display texts too, so two separately built models match only while the clock
// stands still: "59 seconds ago" would differ a second later. The changed appVersion shows that
// the comparison reaches into the passkeys.
TEST(MakeLoginUiModel, AnyDifferenceMakesModelsUnequal) {
  auto login = sampleLogin();
  auto model = makeLoginUiModel(login, 1);
  EXPECT_EQ(model, makeLoginUiModel(login, 1));
  EXPECT_NE(model, makeLoginUiModel(login, 2));
  login.passkeys[1].appVersion = "1.1";
  EXPECT_NE(model, makeLoginUiModel(login, 1));
  login.passkeys.clear();
  EXPECT_TRUE(makeLoginUiModel(login, 1).passkeys.empty());
}

TEST(Enumerations, RawValuesInTheirRangesOnly) {
  EXPECT_EQ(passwordTypeFromRawValue(0), PasswordType::random);
  EXPECT_EQ(passwordTypeFromRawValue(1), PasswordType::memorable);
  EXPECT_EQ(passwordTypeFromRawValue(2), std::nullopt);
  EXPECT_EQ(passwordTypeFromRawValue(-1), std::nullopt);
  EXPECT_EQ(passphraseWordSeparatorFromRawValue(6), PassphraseWordSeparator::hyphens);
  EXPECT_EQ(passphraseWordSeparatorFromRawValue(7), std::nullopt);
  EXPECT_EQ(sortOptionFromRawValue(7), SortOption::creationReverse);
  EXPECT_EQ(sortOptionFromRawValue(8), std::nullopt);
  // Ties the position in the array to the raw value, so reordering either the list or the cases
  // fails here.
  for (std::size_t i = 0; i < kAllPassphraseWordSeparators.size(); ++i) {
    EXPECT_EQ(rawValue(kAllPassphraseWordSeparators[i]), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(rawValue(SortOption::lastAutofilledForward), 2);
  EXPECT_EQ(kAllCustomFieldTypes.back(), CustomFieldType::date);
}

TEST(PasswordStrength, TitlesAreTheEnglishTextsWithoutTranslation) {
  EXPECT_EQ(title(PasswordStrength::vulnerable), "Vulnerable");
  EXPECT_EQ(title(PasswordStrength::weak), "Weak");
  EXPECT_EQ(title(PasswordStrength::strong), "Strong");
}

// A copy must hash like its source. Nothing requires a and b to hash differently, since collisions
// are allowed; the set keeps both because they compare unequal, and drops the second a.
TEST(CreatePasskeyResponse, EqualityAndHashOverAllFields) {
  CreatePasskeyResponse a;
  a.keyId = "k";
  a.passkey = {1, 2};
  CreatePasskeyResponse b = a;
  b.prf = passkey::CreatePasskeyPrfOutput{false, std::nullopt, std::nullopt};
  EXPECT_NE(a, b);  // absent against present with supported false
  EXPECT_EQ(std::hash<CreatePasskeyResponse>()(a), std::hash<CreatePasskeyResponse>()(CreatePasskeyResponse(a)));
  std::unordered_set<CreatePasskeyResponse> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace AutoFillEngine
