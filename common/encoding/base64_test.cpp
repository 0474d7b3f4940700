/*
 * Checks base64 against the published vectors, then the two alphabets, the padding rules and the
 * size formula. The refusal table runs each text through both decoders: base64_decode shows only
 * that it failed, base64_decode_into also shows which fault it reports.
 */
#include "common/encoding/base64.h"

#include <gtest/gtest.h>

namespace encoding {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// RFC 4648 section 10.
TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string_view plain, encoded;
  };
  const Case kCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
                         {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(base64_encode(bytes(c.plain)), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), bytes(c.plain)) << c.encoded;
  }
}

TEST(Base64, AlphabetsAndPaddingRules) {
  // In groups of six bits these bytes are 62, 63, 62, 63, the two values on which the alphabets
  // differ.
  const std::vector<std::uint8_t> data{0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(data), "+/+/");
  EXPECT_EQ(base64url_encode(data), "-_-_");
  EXPECT_EQ(base64url_encode(bytes("f")), "Zg");
  EXPECT_EQ(base64url_decode("Zg"), bytes("f"));
  // base64url_encode writes no padding, but its decoder takes text with or without it.
  EXPECT_EQ(base64url_decode("Zg=="), bytes("f"));

  struct Refusal {
    std::string_view text;
    Base64Alphabet alphabet;
    Base64Padding padding;
    Base64Fault fault;
    const char* why;
  };
  // Some texts break several rules, and the expected fault is the one checked first: "Zg==Zg=="
  // has a valid length, but the "=" left inside the body is an invalid character.
  const Refusal kRefusals[] = {
      {"Zg", Base64Alphabet::Standard, Base64Padding::Required, Base64Fault::InvalidPadding, "missing padding"},
      {"Zg==", Base64Alphabet::UrlSafe, Base64Padding::Forbidden, Base64Fault::InvalidPadding, "padding where none is allowed"},
      {"Zg=", Base64Alphabet::Standard, Base64Padding::Optional, Base64Fault::InvalidPadding, "short padding"},
      {"Z===", Base64Alphabet::Standard, Base64Padding::Optional, Base64Fault::InvalidCharacter, "too much padding"},
      {"Zh==", Base64Alphabet::Standard, Base64Padding::Required, Base64Fault::NonZeroTrailingBits, "non-zero trailing bits"},
      {"-_-_", Base64Alphabet::Standard, Base64Padding::Required, Base64Fault::InvalidCharacter, "URL-safe characters in standard"},
      {"+/+/", Base64Alphabet::UrlSafe, Base64Padding::Optional, Base64Fault::InvalidCharacter, "standard characters in URL-safe"},
      {"Zm9v YmFy", Base64Alphabet::Standard, Base64Padding::Optional, Base64Fault::InvalidCharacter, "white space"},
      {"Z", Base64Alphabet::UrlSafe, Base64Padding::Optional, Base64Fault::InvalidLength, "impossible length"},
      {"Zg==Zg==", Base64Alphabet::Standard, Base64Padding::Required, Base64Fault::InvalidCharacter, "padding inside"},
  };
  for (const auto& r : kRefusals) {
    EXPECT_FALSE(base64_decode(r.text, r.alphabet, r.padding)) << r.why;
    std::vector<std::uint8_t> out(base64_decoded_capacity(r.text.size()));
    EXPECT_EQ(base64_decode_into(r.text, out, r.alphabet, r.padding), std::unexpected(r.fault)) << r.why;
  }
}

TEST(Base64, EncodedSizeMatchesTheEncoding) {
  // Lengths 0 to 7 cover each remainder of division by three more than once; 7 bytes take 12
  // characters with padding and 10 without.
  for (std::size_t n = 0; n < 8; ++n) {
    const std::vector<std::uint8_t> data(n, 0xA5);
    EXPECT_EQ(base64_encode(data).size(), base64_encoded_size(n)) << n;
    EXPECT_EQ(base64url_encode(data).size(), base64_encoded_size(n, false)) << n;
  }
}

}  // namespace
}  // namespace encoding
