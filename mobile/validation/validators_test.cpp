/*
 * Tests the offered validators and, beside them, the credit card detector, by their results and
 * error messages.
 */
#include <gtest/gtest.h>

#include "mobile/creditcard/credit_card_detector.h"
#include "mobile/validation/alias_prefix_validator.h"
#include "mobile/validation/email_validator.h"
#include "mobile/validation/login_validator.h"

namespace mobile {
namespace {

TEST(OfferedValidators, ResultsAndErrorMessages) {
  const AliasPrefixValidator alias;
  EXPECT_TRUE(alias.validate("john.doe").has_value());
  const auto refused = alias.validate("");
  ASSERT_FALSE(refused);
  EXPECT_EQ(base::message_of(refused.error()), "PrefixEmpty");

  const EmailValidator email;
  // A display name with the address in angle brackets is accepted too.
  EXPECT_EQ(email.is_email_valid("John <john@example.com>"), true);
  EXPECT_EQ(email.is_email_valid(""), false);

  const auto detector = std::make_shared<const CreditCardDetector>();
  // Spaces between the groups are allowed. The digits pass the Luhn check: 8 + 1 + 2 + 1 + 8 = 20,
  // a multiple of 10.
  EXPECT_EQ(detector->detect("4111 0000 0000 0008"), CreditCardType::visa);
}

TEST(OfferedValidators, LoginValidator) {
  const LoginValidator validator;
  EXPECT_TRUE(validator.validate({"t", "u", "p", "otpauth://totp/x?secret=S", {"https://example.com"}}).has_value());
  // The same kind of URI as above but without a secret, which makes it invalid.
  const auto totp = validator.validate({"t", "u", "p", "otpauth://totp/x", {}});
  ASSERT_FALSE(totp);
  EXPECT_EQ(base::message_of(totp.error()), "InvalidTOTP");
  const auto url = validator.validate({"t", "u", "p", std::nullopt, {"about:blank"}});
  ASSERT_FALSE(url);
  EXPECT_EQ(base::message_of(url.error()), "InvalidURL");
  // The unreadable user name gives the internal error, not a LoginError.
  const auto unreadable = validator.validate({"t", "\xFF", "p", std::nullopt, {}});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(base::message_of(unreadable.error()), "argument login: not valid UTF-8");
}

}  // namespace
}  // namespace mobile
