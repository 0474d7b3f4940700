/*
 * Checks base32 in both directions against the published vectors, then the inputs at the edge of
 * the rules. Texts of odd length or with spare bits set must decode when padding is forbidden,
 * while each text in the refusal table must give nothing under its padding rule.
 */
#include "common/encoding/base32.h"

#include <gtest/gtest.h>

namespace encoding {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
base::SecretBytes secret(std::string_view s) { return base::SecretBytes(s.begin(), s.end()); }

// RFC 4648 section 10.
TEST(Base32, Rfc4648Vectors) {
  struct Case {
    std::string_view plain, padded, unpadded;
  };
  const Case kCases[] = {{"", "", ""},
                         {"f", "MY======", "MY"},
                         {"fo", "MZXQ====", "MZXQ"},
                         {"foo", "MZXW6===", "MZXW6"},
                         {"foob", "MZXW6YQ=", "MZXW6YQ"},
                         {"fooba", "MZXW6YTB", "MZXW6YTB"},
                         {"foobar", "MZXW6YTBOI======", "MZXW6YTBOI"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(base32_encode(bytes(c.plain)), c.padded);
    EXPECT_EQ(base32_encode(bytes(c.plain), false), c.unpadded);
    EXPECT_EQ(base32_decode(c.padded, Base32Padding::Required), secret(c.plain)) << c.padded;
    EXPECT_EQ(base32_decode(c.unpadded, Base32Padding::Forbidden), secret(c.plain)) << c.unpadded;
  }
}

TEST(Base32, LeftOverBitsAndPaddingRules) {
  // Lengths no encoder writes still decode, the spare bits dropped.
  EXPECT_EQ(base32_decode("M", Base32Padding::Forbidden), secret(""));
  // Three characters hold 15 bits: the first eight are "f" and the other seven are dropped.
  EXPECT_EQ(base32_decode("MZX", Base32Padding::Forbidden), secret("f"));
  // "Z" is 11001; its first three bits finish the byte and the last two, 01, are ignored.
  EXPECT_EQ(base32_decode("MZ", Base32Padding::Forbidden), secret("f"));  // nonzero spare bits

  struct Refusal {
    std::string_view text;
    Base32Padding padding;
    const char* why;
  };
  // The text of 16 characters and the one of eight "=" have lengths that are multiples of 8, so
  // only the rule on how many characters precede the padding refuses them.
  const Refusal kRefusals[] = {
      {"MY======", Base32Padding::Forbidden, "padding where none is allowed"},
      {"my", Base32Padding::Forbidden, "lower case"},
      {"MY1", Base32Padding::Forbidden, "outside the alphabet"},
      {"MY=====", Base32Padding::Required, "one = too few"},
      {"MY=======", Base32Padding::Required, "one = too many"},
      {"M=======", Base32Padding::Required, "padding after one character"},
      {"MZX=====", Base32Padding::Required, "padding after three characters"},
      {"MZXW6YTB========", Base32Padding::Required, "padding after a whole group"},
      {"========", Base32Padding::Required, "padding alone"},
      {"MY=A====", Base32Padding::Required, "a character after padding"},
      {"MY", Base32Padding::Required, "missing padding"},
  };
  for (const auto& r : kRefusals) EXPECT_EQ(base32_decode(r.text, r.padding), std::nullopt) << r.why;
}

}  // namespace
}  // namespace encoding
