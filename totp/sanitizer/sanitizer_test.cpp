/*
 * Table tests for both directions of the sanitizer. Each row gives the input and the exact text
 * expected, and a failing row prints the text that was passed in.
 */
#include "totp/sanitizer/sanitizer.h"

#include <gtest/gtest.h>

namespace totp {
namespace {

TEST(TotpUriSanitizer, ForEditing) {
  struct Case {
    std::string_view stored, shown;
  };
  // Spelling out the defaults (S2) reduces to the secret just as leaving them out does (S1), while
  // a single other value, such as digits=8, keeps the whole URI.
  const Case kCases[] = {
      {"otpauth://totp/Example:alice?secret=S1&issuer=Example", "S1"},
      {"otpauth://totp/x?secret=S2&algorithm=SHA1&digits=6&period=30", "S2"},
      {"otpauth://totp/x?secret=S3&digits=8", "otpauth://totp/x?secret=S3&digits=8"},
      {"otpauth://totp/x?secret=S4&algorithm=SHA256", "otpauth://totp/x?secret=S4&algorithm=SHA256"},
      {"otpauth://totp/x?secret=S5&period=60", "otpauth://totp/x?secret=S5&period=60"},
      {"otpauth://totp/x?secret=A+B%2F", "A B/"},  // the decoded secret
      {"JBSW Y3DP EHPK 3PXP", "JBSWY3DPEHPK3PXP"},
      {"ftp://totp/x?secret=S", "ftp://totp/x?secret=S"},
      {"otpauth://totp/x?secret=S&digits=0", "otpauth://totp/x?secret=S&digits=0"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(uri_for_editing(c.stored), c.shown) << c.stored;
}

TEST(TotpUriSanitizer, ForSaving) {
  struct Case {
    std::string_view original, edited;
    std::expected<std::string, TotpError> saved;
  };
  const auto not_totp = std::unexpected(TotpError{TotpError::NotTotpUri, {}});
  // Label and issuer fall back to the original, so "Old:bob" survives an edit that names neither.
  // Digits do not: a stored digits=8 replaced by the bare secret NEW is saved with digits=6.
  const Case kCases[] = {
      {"otpauth://totp/Example:alice?issuer=Example&secret=OLD", "NEW",
       "otpauth://totp/alice?secret=NEW&issuer=Example&algorithm=SHA1&digits=6&period=30"},
      {"otpauth://totp/x?secret=OLD&digits=8", "NEW", "otpauth://totp/x?secret=NEW&algorithm=SHA1&digits=6&period=30"},
      {"ftp://nothing", "NEW", "otpauth://totp/?secret=NEW&algorithm=SHA1&digits=6&period=30"},
      {"otpauth://totp/Old:bob?secret=OLD", "  otpauth://totp/New:carol?secret=NEW&digits=8  ",
       "otpauth://totp/carol?secret=NEW&issuer=New&algorithm=SHA1&digits=8&period=30"},
      {"otpauth://totp/Old:bob?secret=OLD", "otpauth://totp/?secret=NEW",
       "otpauth://totp/bob?secret=NEW&issuer=Old&algorithm=SHA1&digits=6&period=30"},
      {"otpauth://totp/x?secret=OLD", " \t ", ""},
      {"otpauth://totp/x?secret=OLD", "otpauth://totp/x?secret=", ""},
      {"otpauth://totp/x?secret=OLD", "otpauth://totp/x?issuer=a", not_totp},
      {"otpauth://totp/x?secret=OLD", "otpauth://hotp/x?secret=S", not_totp},
      {"otpauth://totp/x?secret=OLD", "otpauth://totp/x?secret=S&algorithm=MD5", not_totp},
  };
  // Comparing whole expected objects keeps a removed code, which is an empty value, apart from a
  // refusal, which is an error.
  for (const Case& c : kCases) EXPECT_EQ(uri_for_saving(c.original, c.edited), c.saved) << c.edited;
  // The message is the bare error name, with nothing of the typed URL in it.
  EXPECT_EQ(uri_for_saving("", "https://example.com/").error().message(), "NotTotpUri");
}

}  // namespace
}  // namespace totp
