#include "common/url/punycode.h"

#include <gtest/gtest.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <random>
#include <string>

#include "common/url/url.h"
#include "testing/process.h"

namespace url::internal {
namespace {

std::string utf8(UChar32 c) {
  char buffer[4];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buffer, n, c);
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string repeated(UChar32 c, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += utf8(c);
  return out;
}

// ICU's own encoding of one label (it refuses more than 1,000 code points), as UTS 46 ToASCII.
std::optional<std::string> icu_to_ascii(const std::string& label) {
  UErrorCode status = U_ZERO_ERROR;
  static UIDNA* const idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  std::string out(label.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  const auto n = uidna_labelToASCII_UTF8(idna, label.data(), static_cast<std::int32_t>(label.size()), out.data(),
                                         static_cast<std::int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status) || (info.errors & ~(UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                            UIDNA_ERROR_HYPHEN_3_4)) != 0) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(Punycode, KnownLabels) {
  EXPECT_EQ(punycode_encode("b\xC3\xBC" "cher"), "bcher-kva");
  EXPECT_EQ(punycode_encode("m\xC3\xBCnchen"), "mnchen-3ya");
  EXPECT_EQ(punycode_encode("\xC3\xA9"), "9ca");
  EXPECT_EQ(punycode_encode("\xFF"), std::nullopt);  // not UTF-8
}

// Against ICU on labels it still encodes: lower-case letters of several scripts, digits and
// hyphens, in random order and with repeats.
TEST(Punycode, AgreesWithIcu) {
  const UChar32 kPool[] = {'a', 'z', '0', '-', 0xE9, 0xFC, 0x3B1, 0x3C9, 0x430, 0x4E2D, 0x6587, 0x3042, 0xAC00, 0x1F600};
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    std::string label;
    const int length = 1 + static_cast<int>(rng() % (trial < 250 ? 40 : 480));  // ICU counts UTF-16 units, at most 1,000
    bool non_ascii = false;
    for (int i = 0; i < length; ++i) {
      const UChar32 c = kPool[rng() % std::size(kPool)];
      non_ascii = non_ascii || c >= 0x80;
      label += utf8(c);
    }
    if (!non_ascii) continue;
    const auto expected = icu_to_ascii(label);
    ASSERT_TRUE(expected.has_value()) << label;
    EXPECT_EQ("xn--" + punycode_encode(label).value_or("?"), *expected) << label;
  }
}

// A label of more than 1,000 code points, which ICU alone refuses, parses; its encoding is
// what ICU gives for shorter labels of the same code point, continued.
TEST(Punycode, LongLabelsParse) {
  const auto short_host = Url::parse("https://" + repeated(0xE9, 1000) + ".com/");
  const auto long_host = Url::parse("https://" + repeated(0xE9, 1001) + ".com/");
  ASSERT_TRUE(short_host.has_value());
  ASSERT_TRUE(long_host.has_value());
  EXPECT_EQ(long_host->hostname(), "xn--9c" + std::string(1001, 'a') + ".com");
  EXPECT_EQ(short_host->hostname(), "xn--9c" + std::string(1000, 'a') + ".com");
  EXPECT_EQ(Url::parse(long_host->href())->href(), long_host->href());
  // Processing still applies to long labels: upper case is mapped, a disallowed code point fails.
  EXPECT_EQ(Url::parse("https://" + repeated(0xC9, 1001) + ".com/")->hostname(), long_host->hostname());
  EXPECT_FALSE(Url::parse("https://" + repeated(0xE9, 1001) + utf8(0xFFFF) + ".com/").has_value());
  // Many distinct code points: the encoding stays linear-logarithmic in the label's length.
  std::string distinct;
  for (UChar32 c = 0x4E00; c < 0x4E00 + 20000; ++c) distinct += utf8(c);
  EXPECT_TRUE(Url::parse("https://" + distinct + "/").has_value());
}

// Node's URL parser (its own IDNA code) as an independent reference for a long label.
TEST(Punycode, LongLabelAsNodeParsesIt) {
  const std::string host = repeated(0xE9, 1200) + "." + repeated(0x4E2D, 1500) + ".example";
  const std::string node =
      testsupport::run_command("node -e 'process.stdout.write(new URL(\"https://" + host + "/\").hostname)' 2>/dev/null")
          .output;
  if (node.empty()) GTEST_SKIP() << "node not found on PATH";
  EXPECT_EQ(Url::parse("https://" + host + "/")->hostname(), node);
}

}  // namespace
}  // namespace url::internal
