/*
 * Runs validate_login over a table that mixes blank, readable and unreadable codes and URLs. The
 * row with both a bad code and a bad URL fixes the order of the checks, and the blank row uses an
 * ideographic space to show that trimming goes beyond ASCII.
 */
#include "common/validation/login.h"

#include <gtest/gtest.h>

namespace validation {
namespace {

TEST(LoginValidator, OneTimeCodeThenUrlsInOrder) {
  using C = LoginError::Case;
  struct Case {
    const char* name;
    std::optional<std::string> totp;
    std::vector<std::string> urls;
    // Empty means the login must pass.
    std::optional<C> error;
  };
  const Case kCases[] = {
      {"nothing to check", std::nullopt, {}, std::nullopt},
      {"blank code and URL pass", " \t\u3000", {"", "  "}, std::nullopt},
      {"bare secret", "JBSW Y3DP EHPK 3PXP", {}, std::nullopt},
      {"uri with spaces around", "  otpauth://totp/x?secret=S  ", {}, std::nullopt},
      {"unreadable uri", "otpauth://hotp/x?secret=S", {}, C::InvalidTotp},
      {"uri without secret", "otpauth://totp/x?issuer=a", {}, C::InvalidTotp},
      {"good urls", std::nullopt, {"https://example.com/login", " example.com ", "localhost:8080"}, std::nullopt},
      {"rejected scheme", std::nullopt, {"https://example.com", "javascript:alert(1)"}, C::InvalidUrl},
      {"inner blank", std::nullopt, {"https://exa mple.com"}, C::InvalidUrl},
      {"no host", std::nullopt, {"mailto:someone"}, C::InvalidUrl},
      {"code is checked first", "otpauth://totp/x", {"javascript:x"}, C::InvalidTotp},
  };
  for (const Case& c : kCases) {
    // Title, user name and password are the same in every row, since validate_login does not look
    // at them.
    const Login login{"title", "user", "password", c.totp, c.urls};
    const auto result = validate_login(login);
    if (c.error) {
      // Ends the test on an unexpected pass, because error() must not be read from a success.
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().kind, *c.error) << c.name;
    } else {
      EXPECT_TRUE(result.has_value()) << c.name;
    }
  }
  EXPECT_EQ(LoginError{C::InvalidTotp}.message(), "InvalidTOTP");
  EXPECT_EQ(LoginError{C::InvalidUrl}.message(), "InvalidURL");
}

}  // namespace
}  // namespace validation
