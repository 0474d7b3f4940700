#include "totp/token/token.h"

#include <gtest/gtest.h>

namespace totp {
namespace {

std::string code(std::string_view uri, std::uint64_t time) {
  auto r = generate_token(uri, time);
  return r ? r->token : "error " + r.error().message();
}

std::span<const std::uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// RFC 6238 Appendix B. The keys are ASCII text with "0", "1", "8" and "9", so they are used as
// their own bytes.
TEST(TotpToken, Rfc6238AppendixB) {
  struct Case {
    std::uint64_t time;
    std::string_view sha1, sha256, sha512;
  };
  const Case kCases[] = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  const std::string sha1 = "otpauth://totp/x?secret=12345678901234567890&digits=8";
  const std::string sha256 = "otpauth://totp/x?secret=12345678901234567890123456789012&digits=8&algorithm=SHA256";
  const std::string sha512 =
      "otpauth://totp/x?secret=1234567890123456789012345678901234567890123456789012345678901234&digits=8"
      "&algorithm=SHA512";
  for (const Case& c : kCases) {
    EXPECT_EQ(code(sha1, c.time), c.sha1) << c.time;
    EXPECT_EQ(code(sha256, c.time), c.sha256) << c.time;
    EXPECT_EQ(code(sha512, c.time), c.sha512) << c.time;
  }
}

// RFC 4226 Appendix D.
TEST(TotpToken, Rfc4226AppendixD) {
  const std::string_view kCodes[] = {"755224", "287082", "359152", "969429", "338314",
                                     "254676", "287922", "162583", "399871", "520489"};
  for (std::uint64_t counter = 0; counter < 10; ++counter) {
    EXPECT_EQ(hotp(TotpAlgorithm::sha1, bytes("12345678901234567890"), counter, 6), kCodes[counter]) << counter;
    // With a period of one second the counter is the time.
    EXPECT_EQ(code("otpauth://totp/x?secret=12345678901234567890&period=1", counter), kCodes[counter]) << counter;
  }
}

TEST(TotpToken, SecretForms) {
  const std::string base = code("JBSWY3DPEHPK3PXP", 1700000000);
  const std::string raw = hotp(TotpAlgorithm::sha1, bytes("JBSWY3DPEHPK3PXP="), 1700000000 / 30, 6);
  struct Case {
    std::string_view secret;
    bool same_as_base32;
  };
  const Case kCases[] = {
      {"jbswy3dpehpk3pxp", true},
      {"JBSW Y3DP EHPK 3PXP", true},
      {"jbsw-y3dp_ehpk-3pxp", true},
      {"otpauth://totp/x?secret=jbsw%20y3dp-ehpk_3pxp", true},
      {"JBSWY3DPEHPK3PXP=", false},  // padding after a whole group: its own bytes
  };
  for (const Case& c : kCases) EXPECT_EQ(code(c.secret, 1700000000) == base, c.same_as_base32) << c.secret;
  EXPECT_EQ(code("JBSWY3DPEHPK3PXP=", 1700000000), raw);
}

// A correctly padded secret gives the same code as the unpadded one; every other "=" keeps the
// text's own bytes as the key.
TEST(TotpToken, Base32Padding) {
  struct Case {
    std::string_view secret, unpadded;  // empty `unpadded`: used as its own bytes
  };
  const Case kCases[] = {
      {"JBSWY3DPEE======", "JBSWY3DPEE"},          // 2 characters, 6 "="
      {"JBSWY3DPEHPK====", "JBSWY3DPEHPK"},        // 4 and 4
      {"JBSWY3DPEHPK3===", "JBSWY3DPEHPK3"},       // 5 and 3
      {"jbswy3dp ehpk3px=", "JBSWY3DPEHPK3PX"},    // 7 and 1, after the normalisation
      {"JBSWY3DPEE=====", ""},                     // one too few
      {"JBSWY3DPEE=======", ""},                   // one too many
      {"JBSWY3DP=EHPK3PX", ""},                    // "=" inside the text
      {"JBSWY3DPEHPK3PXP========", ""},            // padding after a multiple of 8
      {"========", ""},                            // padding alone
      {"JBSWY3DPE=======", ""},                    // 1 character cannot be padded
  };
  for (const Case& c : kCases) {
    const std::string got = code(c.secret, 1700000000);
    if (!c.unpadded.empty()) {
      EXPECT_EQ(got, code(c.unpadded, 1700000000)) << c.secret;
    } else {
      std::string normalised;
      for (char ch : c.secret) {
        if (ch != ' ') normalised += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      EXPECT_EQ(got, hotp(TotpAlgorithm::sha1, bytes(normalised), 1700000000 / 30, 6)) << c.secret;
    }
  }
}

TEST(TotpToken, CountersDigitsAndResult) {
  const std::string_view key = "12345678901234567890";
  auto at = [&](std::uint64_t t) { return code("12345678901234567890", t); };
  EXPECT_EQ(at(59), hotp(TotpAlgorithm::sha1, bytes(key), 1, 6));
  EXPECT_EQ(at(60), hotp(TotpAlgorithm::sha1, bytes(key), 2, 6));
  EXPECT_EQ(at(0), hotp(TotpAlgorithm::sha1, bytes(key), 0, 6));
  EXPECT_EQ(code("otpauth://totp/x?secret=12345678901234567890&digits=1", 59).size(), 1u);
  EXPECT_EQ(code("otpauth://totp/x?secret=12345678901234567890&digits=9", 59).size(), 9u);
  EXPECT_EQ(hotp(TotpAlgorithm::sha1, bytes(key), 1111111109 / 30, 8), "07081804");  // leading zero kept

  auto bare = generate_token("JBSWY3DPEHPK3PXP", 1234);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->totp, (Totp{std::nullopt, "JBSWY3DPEHPK3PXP", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(bare->timestamp, 1234u);
  auto uri = generate_token("otpauth://totp/a?secret=S&digits=7", 5);
  ASSERT_TRUE(uri.has_value());
  EXPECT_EQ(uri->totp.period, std::nullopt);  // no defaults filled in
  EXPECT_EQ(uri->token.size(), 7u);
  EXPECT_EQ(uri->timestamp, 5u);

  auto rejected = generate_token("otpauth://hotp/a?secret=S", 5);
  ASSERT_FALSE(rejected.has_value());
  EXPECT_EQ(rejected.error(), Totp::from_uri("otpauth://hotp/a?secret=S").error());
  EXPECT_EQ(rejected.error().message(), "InvalidAuthority(\"hotp\")");
}

}  // namespace
}  // namespace totp
