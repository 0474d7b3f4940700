#include "AutoFillEngine/Screens/text_forms.h"

#include <gtest/gtest.h>

namespace AutoFillEngine {
namespace {

TEST(TextForms, FullLowerCaseOfTheRootLocale) {
  struct Case {
    const char* text;
    const char* lower;
  };
  const Case kCases[] = {
      {"", ""},
      {"ADA@Example.COM", "ada@example.com"},
      {" Mail ", " mail "},                          // nothing trimmed
      {"\xC3\x89" "COLE", "\xC3\xA9" "cole"},        // ÉCOLE
      {"\xC4\xB0" "zmir", "i\xCC\x87" "zmir"},       // İ becomes i and a combining dot (the full mapping)
      {"ISTANBUL", "istanbul"},                      // no Turkish dotless i in the root locale
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ: a final sigma at the end
      {"STRA\xC3\x9F" "E", "stra\xC3\x9F" "e"},      // ß is lower case already
      {"A\xFF" "B", "a\xFF" "b"},                    // a byte that is not UTF-8 is copied
  };
  for (const auto& c : kCases) EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
}

TEST(TextForms, TheBufferIsReusedAndGrowsForLongerForms) {
  std::string out = "left over";
  // Ten İ: each of two bytes becomes three.
  std::string text;
  for (int i = 0; i < 10; ++i) text += "\xC4\xB0";
  lowercaseInto(text, out);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "i\xCC\x87";
  EXPECT_EQ(out, expected);
  lowercaseInto("AB", out);
  EXPECT_EQ(out, "ab");
}

TEST(TextForms, NFC) {
  struct Case {
    const char* text;
    bool isNFC;
    const char* nfc;
  };
  const Case kCases[] = {
      {"Shop", true, "Shop"},
      {"\xC3\xA9" "cole", true, "\xC3\xA9" "cole"},        // composed é
      {"e\xCC\x81" "cole", false, "\xC3\xA9" "cole"},      // e and a combining acute
      {"\xE2\x84\xAB", false, "\xC3\x85"},                 // the Ångström sign is canonically Å
      {"A\xFF", true, "A\xFF"},                            // not UTF-8: compared as it stands
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(isNFC(c.text), c.isNFC) << c.text;
    EXPECT_EQ(nfc(c.text), c.nfc) << c.text;
  }
}

}  // namespace
}  // namespace AutoFillEngine
