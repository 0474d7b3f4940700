/*
 * Checks the offered password objects from the caller's side: plain results, the error each family
 * gives, and the internal error for an impossible argument. The errors are told apart by the
 * variant alternative they hold and by their message text. The generators draw random output, so
 * their results are checked by size or by not being empty.
 */
#include <gtest/gtest.h>

#include "mobile/password/passphrase_generator.h"
#include "mobile/password/password_scorer.h"
#include "mobile/password/random_password_generator.h"

namespace mobile {
namespace {

TEST(OfferedPasswordObjects, ReturnTheirResultsAndFamilyErrors) {
  const RandomPasswordGenerator passwords;
  EXPECT_EQ(passwords.generate({20, true, true, true})->size(), 20u);
  // One above the cap of 10000, the smallest length that is refused.
  const auto too_long = passwords.generate({kMaxGenerationCount + 1, true, true, true});
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(std::holds_alternative<PasswordGeneratorError>(too_long.error()));
  EXPECT_EQ(base::message_of(too_long.error()), "FailToGenerate(\"Length exceeds 10000\")");

  const PassphraseGenerator passphrases;
  EXPECT_EQ(passphrases.random_words(5)->size(), 5u);
  // Given words make the output predictable: both are capitalised and joined by a hyphen, and the
  // 0 at the end does not shorten the list.
  EXPECT_EQ(passphrases.generate_passphrase({"apple", "berry"}, {WordSeparator::hyphens, true, false, 0}),
            "Apple-Berry");
  EXPECT_FALSE(passphrases.generate_random_passphrase({WordSeparator::spaces, false, false, 5})->empty());

  const PasswordScorer scorer;
  EXPECT_EQ(scorer.score_password("Xq7#mZ2kWpRvJd")->numeric_score, 91);
  EXPECT_EQ(scorer.check_score("Xq7#mZ2kWpRvJd"), PasswordScore::strong);
  EXPECT_EQ(scorer.check_score(""), PasswordScore::vulnerable);
}

TEST(OfferedPasswordObjects, RefuseASeparatorOutsideTheEnumeration) {
  const PassphraseGenerator passphrases;
  // No enumerator has the value 9; both methods that take a config must refuse it with the same
  // message.
  const PassphraseConfig bad{static_cast<WordSeparator>(9), false, false, 3};
  for (const auto& result : {passphrases.generate_passphrase({"a", "b"}, bad), passphrases.generate_random_passphrase(bad)}) {
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<base::InternalError>(result.error()));
    EXPECT_EQ(base::message_of(result.error()), "argument config: Invalid WordSeparator enum value: 9");
  }
}

}  // namespace
}  // namespace mobile
