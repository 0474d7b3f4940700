#include "Core/initials.h"

#include <gtest/gtest.h>

namespace Core {
namespace {

TEST(Initials, Table) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case kCases[] = {
      {"  ada   lovelace ", "AD"},  // the second part is empty: three spaces in a row
      {"ada lovelace", "AL"},
      {"ada", "AD"},
      {"a", "A"},
      {"", ""},
      {"    ", ""},
      {"\n\t ada\n", "AD"},
      {"straße", "ST"},
      {"ßa", "SSA"},  // full upper-casing of the first two characters
      {"\xc3\xa9lan vital", "\xc3\x89V"},   // NFC é -> U+00C9
      {"e\xcc\x81lan vital", "E\xcc\x81V"},  // NFD stays NFD, the grapheme whole
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb dev", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb" "D"},
      {"istanbul", "IS"},  // locale-independent: no dotted capital I
      {"a\xc2\xa0" "b", "A\xc2\xa0"},  // no-break space is not a separator
  };
  for (const auto& c : kCases) EXPECT_EQ(initials(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace Core
