#include "mobile/totp/totp.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

TEST(TotpObjects, Operations) {
  auto parsed = TotpUriParser().parse("otpauth://totp/Ex:alice?secret=not-base32!&digits=8");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->secret, "not-base32!");
  EXPECT_EQ(base::message_of(TotpUriParser().parse("ftp://x?secret=S").error()), "InvalidScheme(\"ftp\")");

  const TotpHandler handler;
  EXPECT_EQ(handler.get_digits(*parsed), 8);
  EXPECT_EQ(handler.get_period(*parsed), 30);
  EXPECT_EQ(handler.get_algorithm(*parsed), totp::TotpAlgorithm::sha1);

  const TotpUriSanitizer sanitizer;
  EXPECT_EQ(sanitizer.uri_for_editing("otpauth://totp/x?secret=ABC"), "ABC");
  EXPECT_EQ(base::message_of(sanitizer.uri_for_saving("", "otpauth://totp/x").error()), "NotTotpUri");

  auto token = TotpTokenGenerator().generate_token("otpauth://totp/x?secret=12345678901234567890&digits=8", 59);
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->token, "94287082");
  EXPECT_EQ(base::message_of(TotpTokenGenerator().generate_token("otpauth://totp/x?secret=", 0).error()), "EmptySecret");
}

TEST(TotpObjects, UnreadableArguments) {
  struct Case {
    std::string message, want;
  };
  totp::Totp bad_algorithm{std::nullopt, "S", std::nullopt, static_cast<totp::TotpAlgorithm>(7), std::nullopt, std::nullopt};
  totp::Totp bad_text{"\xFF", "S", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  const Case kCases[] = {
      {base::message_of(TotpUriParser().parse("\xC3").error()), "argument uri_string: not valid UTF-8"},
      {TotpHandler().get_digits(bad_algorithm).error().message, "argument totp: Invalid TotpAlgorithm enum value: 7"},
      {TotpHandler().get_period(bad_text).error().message, "argument totp: not valid UTF-8"},
      {TotpUriSanitizer().uri_for_editing("\xFF").error().message, "argument uri_or_secret: not valid UTF-8"},
      {base::message_of(TotpUriSanitizer().uri_for_saving("ok", "\xFF").error()), "argument edited_uri: not valid UTF-8"},
      {base::message_of(TotpTokenGenerator().generate_token("\xFF", 0).error()), "argument uri: not valid UTF-8"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.message, c.want);
}

}  // namespace
}  // namespace mobile
