/*
 * Checks the reader and the writer of one-time-code URIs. Most reader tests run a table of texts
 * through Totp::from_uri and compare fields or errors, with the offending text streamed so that a
 * failure names its row. The writer tests compare to_uri with exact strings, which also fixes the
 * order of the parameters, and then feed its output back to from_uri.
 */
#include "totp/uri/totp.h"

#include <gtest/gtest.h>

namespace totp {
namespace {

using O = std::optional<std::string>;

// The fields that vary in the label and issuer table; algorithm, digits and period have their own
// test.
struct Fields {
  O label;
  std::string secret;
  O issuer;
};

TEST(TotpFromUri, LabelIssuerAndSecret) {
  struct Case {
    std::string_view uri;
    Fields want;
  };
  // The rows pair literal colons with escaped ones, and matching query issuers with differing
  // ones, because each combination takes another route through the label and issuer rules. A
  // nullopt and an empty string are different expectations here.
  const Case kCases[] = {
      {"otpauth://totp/Example:alice?secret=S&issuer=Example", {"alice", "S", "Example"}},
      {"otpauth://totp/Example:alice?secret=S&issuer=Other", {"Example:alice", "S", "Other"}},
      {"otpauth://totp/Example:alice?secret=S", {"alice", "S", "Example"}},
      {"otpauth://totp/Example%3Aalice?secret=S", {"alice", "S", "Example"}},
      {"otpauth://totp/Example%3Aalice?secret=S&issuer=Other", {"Example:alice", "S", "Other"}},
      {"otpauth://totp/A:B:C?secret=S", {"B:C", "S", "A"}},                // first colon
      {"otpauth://totp/A%3AB%3AC?secret=S", {"C", "S", "A:B"}},            // last colon after decoding
      {"otpauth://totp/Example:?secret=S", {"", "S", "Example"}},          // present, empty label
      {"otpauth://totp/%20Ex%20:%20al%20ice%20?secret=S", {"al ice", "S", "Ex"}},  // trimmed
      {"otpauth://totp/alice?secret=S", {"alice", "S", std::nullopt}},
      {"otpauth://totp/alice?secret=S&issuer=", {"alice", "S", ""}},       // empty issuer stays present
      {"otpauth://totp/?secret=S", {std::nullopt, "S", std::nullopt}},
      {"otpauth://totp?secret=S", {std::nullopt, "S", std::nullopt}},
      {"otpauth://totp/a%FFb?secret=S", {"a%FFb", "S", std::nullopt}},     // undecodable: raw
      {"otpauth://totp/x?secret=A&secret=B", {"x", "B", std::nullopt}},    // last pair wins
      {"otpauth://totp/x?secret=A+B%2F", {"x", "A B/", std::nullopt}},
      {"otpauth://totp/x?Secret=A&secret=B&other=1", {"x", "B", std::nullopt}},
      {"OTPAUTH://TOTP/x?secret=S", {"x", "S", std::nullopt}},
      {"otpauth://ToTp/x?secret=S#frag", {"x", "S", std::nullopt}},
  };
  for (const Case& c : kCases) {
    auto t = Totp::from_uri(c.uri);
    // A fatal check, because the lines below dereference the result. The error is only read when
    // the check has failed, so a good result is not asked for one.
    ASSERT_TRUE(t.has_value()) << c.uri << ": " << t.error().message();
    EXPECT_EQ(t->label, c.want.label) << c.uri;
    EXPECT_EQ(t->secret, c.want.secret) << c.uri;
    EXPECT_EQ(t->issuer, c.want.issuer) << c.uri;
  }
}

TEST(TotpFromUri, BareSecret) {
  struct Case {
    std::string_view text, secret;
  };
  // None of these parses as an absolute URL. White space is removed only afterwards and the result
  // is not parsed again, so the last row stays a secret although it then looks like a URL.
  const Case kCases[] = {
      {"JBSW Y3DP\nEHPK 3PXP", "JBSWY3DPEHPK3PXP"},
      {" abc\t-def\u3000", "abc-def"},  // case and other characters kept
      {"", ""},
      {"https://exa mple.com", "https://example.com"},  // not a valid URL either
  };
  for (const Case& c : kCases) {
    auto t = Totp::from_uri(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    // Comparing whole records also proves that every other field is absent, not filled with a
    // default.
    EXPECT_EQ(*t, (Totp{std::nullopt, std::string(c.secret), std::nullopt, std::nullopt, std::nullopt, std::nullopt}))
        << c.text;
  }
}

TEST(TotpFromUri, Parameters) {
  // "%2B8" arrives as "+8", and the number parser accepts one leading plus. A bare "+" in a query
  // would decode to a space and be rejected. 65535 is the largest period the field can hold.
  auto t = Totp::from_uri("otpauth://totp/x?secret=S&algorithm=sha256&digits=%2B8&period=65535");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->algorithm, TotpAlgorithm::sha256);
  EXPECT_EQ(t->digits, 8);
  EXPECT_EQ(t->period, 65535);
  // The word "null" leaves the fields absent instead of failing as a bad algorithm or number.
  auto nulls = Totp::from_uri("otpauth://totp/x?secret=S&algorithm=null&digits=null&period=null");
  ASSERT_TRUE(nulls.has_value());
  EXPECT_EQ(nulls->algorithm, std::nullopt);
  EXPECT_EQ(nulls->digits, std::nullopt);
  EXPECT_EQ(nulls->period, std::nullopt);
  EXPECT_EQ(Totp::from_uri("otpauth://totp/x?secret=S&algorithm=Sha512")->algorithm, TotpAlgorithm::sha512);
  EXPECT_EQ(Totp::from_uri("otpauth://totp/x?secret=S&digits=9")->digits, 9);
}

TEST(TotpFromUri, Errors) {
  struct Case {
    std::string_view uri;
    TotpError::Case error;
    std::string_view message;
  };
  // Rows with two faults fix which check comes first: a missing secret is reported before a bad
  // algorithm, and a bad algorithm before bad digits. The limits are tested from both sides, such
  // as digits 0 and 10 or period 0 and 65536.
  const Case kCases[] = {
      {"ftp://totp/x?secret=S", TotpError::InvalidScheme, "InvalidScheme(\"ftp\")"},
      {"otpauth:totp/x?secret=S", TotpError::NoAuthority, "NoAuthority"},
      {"otpauth:///x?secret=S", TotpError::NoAuthority, "NoAuthority"},
      {"otpauth://hotp/x?secret=S", TotpError::InvalidAuthority, "InvalidAuthority(\"hotp\")"},
      {"otpauth://HOTP/x?secret=S", TotpError::InvalidAuthority, "InvalidAuthority(\"HOTP\")"},
      {"otpauth://user@totp/x?secret=S", TotpError::InvalidAuthority, "InvalidAuthority(\"user@totp\")"},
      {"otpauth://totp:99/x?secret=S", TotpError::InvalidAuthority, "InvalidAuthority(\"totp:99\")"},
      {"otpauth://totp/x", TotpError::NoQueries, "NoQueries"},
      {"otpauth://totp/x#secret=S", TotpError::NoQueries, "NoQueries"},
      {"otpauth://totp/x?", TotpError::NoSecret, "NoSecret"},
      {"otpauth://totp/x?secret", TotpError::NoSecret, "NoSecret"},
      {"otpauth://totp/x?secret=", TotpError::EmptySecret, "EmptySecret"},
      {"otpauth://totp/x?secret=S%FF", TotpError::NoSecret, "NoSecret"},  // unreadable query
      {"otpauth://totp/x?secret=S&issuer=%C3", TotpError::NoSecret, "NoSecret"},
      {"otpauth://totp/x?secret=S&algorithm=MD5", TotpError::InvalidAlgorithm, "InvalidAlgorithm(\"MD5\")"},
      {"otpauth://totp/x?secret=S&algorithm=", TotpError::InvalidAlgorithm, "InvalidAlgorithm(\"\")"},
      {"otpauth://totp/x?secret=S&algorithm=MD5&digits=0", TotpError::InvalidAlgorithm, "InvalidAlgorithm(\"MD5\")"},
      {"otpauth://totp/x?algorithm=MD5", TotpError::NoSecret, "NoSecret"},  // the secret comes first
      {"otpauth://totp/x?secret=S&digits=0", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&digits=10", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&digits=-6", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&digits=", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&digits=%2B", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&digits=256", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&digits=6.0", TotpError::InvalidDigitsError, "InvalidDigitsError"},
      {"otpauth://totp/x?secret=S&period=0", TotpError::InvalidPeriodError, "InvalidPeriodError"},
      {"otpauth://totp/x?secret=S&period=65536", TotpError::InvalidPeriodError, "InvalidPeriodError"},
      {"otpauth://totp/x?secret=S&period=", TotpError::InvalidPeriodError, "InvalidPeriodError"},
  };
  for (const Case& c : kCases) {
    auto t = Totp::from_uri(c.uri);
    // Fatal, since error() may only be called on a result that holds no value.
    ASSERT_FALSE(t.has_value()) << c.uri;
    EXPECT_EQ(t.error().value, c.error) << c.uri;
    EXPECT_EQ(t.error().message(), c.message) << c.uri;
  }
  // from_uri returns neither of these errors, so they are built by hand. The first shows that a
  // quote inside the text is escaped in the message; the second that a case without a text prints
  // its bare name.
  EXPECT_EQ((TotpError{TotpError::UrlParseError, "x\"y"}).message(), "URLParseError(\"x\\\"y\")");
  EXPECT_EQ((TotpError{TotpError::SecretParseError, {}}).message(), "SecretParseError");
}

TEST(TotpToUri, Writer) {
  const Totp full{"Example:alice", "S", "Example", std::nullopt, std::nullopt, std::nullopt};
  // The colon in the label is escaped, and the absent algorithm, digits and period appear with
  // their default values.
  EXPECT_EQ(full.to_uri(), "otpauth://totp/Example%3Aalice?secret=S&issuer=Example&algorithm=SHA1&digits=6&period=30");
  const Totp only_secret{std::nullopt, "S", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Without a label the path is just "/", and without an issuer the parameter is left out.
  EXPECT_EQ(only_secret.to_uri(), "otpauth://totp/?secret=S&algorithm=SHA1&digits=6&period=30");
  // The space becomes "%20" in the path, while the query below writes a space as "+"; the two
  // parts use different encodings.
  EXPECT_EQ(only_secret.to_uri("a b", std::nullopt), "otpauth://totp/a%20b?secret=S&algorithm=SHA1&digits=6&period=30");
  // An empty fallback issuer is still a value, so "issuer=" is written; nullopt would leave it
  // out.
  EXPECT_EQ(only_secret.to_uri(std::nullopt, ""), "otpauth://totp/?secret=S&issuer=&algorithm=SHA1&digits=6&period=30");
  // The record's own fields win over the fallbacks.
  EXPECT_EQ(full.to_uri("other", "Other"), full.to_uri());
  const Totp params{"x", "A B&=", std::nullopt, TotpAlgorithm::sha512, 8, 60};
  EXPECT_EQ(params.to_uri(), "otpauth://totp/x?secret=A+B%26%3D&algorithm=SHA512&digits=8&period=60");
  // The writer does not validate: it writes an empty secret, which from_uri would answer with
  // EmptySecret.
  const Totp empty_secret{std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(empty_secret.to_uri(), "otpauth://totp/?secret=&algorithm=SHA1&digits=6&period=30");
}

TEST(TotpToUri, ReadsBackWhatItWrote) {
  // The values hold characters that would break the URI if left unescaped: "&", "=", "?" and "#"
  // in the query, "/" and "%" in the label. Neither label has a colon, because "Example:alice"
  // with issuer "Example" would read back as "alice".
  const Totp kRecords[] = {
      {"alice@example.com", "JBSWY3DPEHPK3PXP", "Ex ample & Co", std::nullopt, std::nullopt, std::nullopt},
      {"\xC3\xA9t\xC3\xA9 / 100%", "a+b=c?d#e", std::nullopt, TotpAlgorithm::sha256, 7, 45},
  };
  for (const Totp& t : kRecords) {
    auto back = Totp::from_uri(t.to_uri());
    ASSERT_TRUE(back.has_value()) << t.to_uri();
    EXPECT_EQ(back->secret, t.secret);
    EXPECT_EQ(back->issuer, t.issuer);
    EXPECT_EQ(back->label, t.label);
    // The writer spells out the defaults, so a field absent in the original comes back present.
    // The first record returns with SHA1, 6 and 30, and comparing whole records would fail.
    EXPECT_EQ(back->algorithm, t.algorithm_or_default());
    EXPECT_EQ(back->digits, t.digits_or_default());
    EXPECT_EQ(back->period, t.period_or_default());
  }
}

}  // namespace
}  // namespace totp
