/*
 * Pins the scorer's behaviour with tables of inputs and expected results, fed to analyze, score,
 * strip_common_password and remove_ignoring_case. The table loops report the text or case name
 * with a failure and carry on, so one bad row does not hide the others. The last test checks the
 * common-password list itself: the search takes the first entry that occurs, so the order of the
 * list decides the result. Non-ASCII input is written as UTF-8 byte escapes.
 */
#include "common/password/password_scorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <unicode/uchar.h>

#include "common/password/common_passwords.h"

namespace password_scorer {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PasswordPenalty, outside the unnamed one. The enumerator's value is the index into the names,
// which therefore follow the wire order: containsCommonPassword is 7 and picks the eighth. A new
// enumerator needs its name at the matching position.
void PrintTo(PasswordPenalty p, std::ostream* os) {
  static constexpr const char* kNames[] = {"noLowercase", "noUppercase", "noNumbers", "noSymbols",
                                           "short", "consecutive", "progressive", "containsCommonPassword"};
  *os << kNames[static_cast<int>(p)];
}

namespace {

using P = PasswordPenalty;

TEST(Analyze, CountsClassesRunsRepeatsAndProgressions) {
  struct Case {
    std::string_view text;
    std::uint32_t progressive, consecutive, repeated;
  };
  // A character shared by two progressions counts once: in "abcba" the steps +1 and -1 meet at c,
  // giving 5, while the two a's and two b's give 4 repeated. In "aabaa" a occurs four times,
  // always beside an equal neighbour, so 4 - 4 leaves 0 repeated. Literals are split after an
  // escape such as \x01 because a following a, b or c would be read as another hex digit.
  const Case kCases[] = {
      {"abc", 3, 0, 0},    {"abcd", 4, 0, 0},   {"aceg", 4, 0, 0},   {"321", 3, 0, 0},
      {"abcba", 5, 0, 4},  {"abbc", 3, 2, 0},   {"abcxyz", 6, 0, 0}, {"abcdde", 6, 2, 0},
      {"a", 0, 0, 0},      {"ab", 0, 0, 0},     {"aaa", 0, 3, 0},    {"aaabb", 0, 5, 0},
      {"abab", 0, 0, 4},   {"aabaa", 0, 4, 0},  {"a\x01" "a", 0, 2, 0},
      {"a\x01" "b\x7f" "c", 3, 0, 0},  // controls are skipped, not characters between
      {"\xce\xb1\xce\xb2\xce\xb3", 3, 0, 0},  // αβγ: code points, not bytes
  };
  for (const auto& c : kCases) {
    const auto a = analyze(c.text);
    EXPECT_EQ(a.progressive, c.progressive) << c.text;
    EXPECT_EQ(a.consecutive, c.consecutive) << c.text;
    EXPECT_EQ(a.repeated, c.repeated) << c.text;
  }

  // Six characters count: a, B, 3, the space, # and é. The three controls add to no field, and
  // comparing the whole struct also requires the run and repeat counts to be zero.
  const auto mixed = analyze("aB3 #\xc3\xa9\x01\x1f\x7f");
  EXPECT_EQ(mixed, (PasswordAnalysis{.count = 6, .spaces = 1, .digits = 1, .lowercase = 1, .uppercase = 1,
                                     .symbols = 1, .other = 1}));
  EXPECT_EQ(analyze("\xff\xfe").other, 2u);  // ill-formed bytes count as U+FFFD each
}

TEST(Score, EdgeCasesOfTheRating) {
  struct Case {
    const char* name;
    std::string_view password;
    double score;
    PasswordScore rating;
    std::vector<PasswordPenalty> penalties;
  };
  // The rows at exactly 60 and exactly 90 sit on the class limits: 60 is still vulnerable, 90
  // already strong. "PassWord" scores 0 because nothing is left after the removal, yet its
  // penalties come from the whole text: it has both letter cases, so neither noLowercase nor
  // noUppercase is listed, and "ss" gives consecutive. The "abc" in the seventeen-character row
  // gives progressive.
  const Case kCases[] = {
      {"empty", "", 0, PasswordScore::vulnerable,
       {P::noNumbers, P::noLowercase, P::noUppercase, P::noSymbols, P::short_}},
      {"ten lower-case letters", "qwhzfmkvrx", 31.05, PasswordScore::vulnerable,
       {P::noNumbers, P::noUppercase, P::noSymbols, P::short_}},
      {"ten upper-case letters", "QWHZFMKVRX", 37.95, PasswordScore::vulnerable,
       {P::noNumbers, P::noLowercase, P::noSymbols, P::short_}},
      {"ten letters and a digit", "qwhzfmkvrx7", 45, PasswordScore::vulnerable,
       {P::noUppercase, P::noSymbols, P::short_}},
      {"nine, all classes: exactly 60", "Xq7#mZ2kW", 60, PasswordScore::vulnerable, {P::short_}},
      {"twelve, all classes", "Xq7#mZ2kWpRv", 80, PasswordScore::weak, {P::short_}},
      {"fourteen, all classes", "Xq7#mZ2kWpRvJd", 91, PasswordScore::strong, {}},
      {"six plus three non-ASCII: exactly 90", "Zq7#mW\xc3\xa9\xc3\xbc\xc3\xb1", 90, PasswordScore::strong,
       {P::short_}},
      {"seventeen ASCII characters", "qwhzfmkvrxtjabcgn", 100, PasswordScore::strong,
       {P::noNumbers, P::noUppercase, P::noSymbols, P::progressive}},
      {"one non-ASCII character", "\xc3\xa9", 20, PasswordScore::vulnerable,
       {P::noNumbers, P::noLowercase, P::noUppercase, P::noSymbols, P::short_}},
      {"five equal non-ASCII characters", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 100, PasswordScore::strong,
       {P::noNumbers, P::noLowercase, P::noUppercase, P::noSymbols, P::short_, P::consecutive}},
      {"only a common password", "PassWord", 0, PasswordScore::vulnerable,
       {P::containsCommonPassword, P::noNumbers, P::noSymbols, P::short_, P::consecutive}},
      {"controls change nothing", "Xq7#m\x01Z2kW\x7fpRv\x1f", 80, PasswordScore::weak, {P::short_}},
      {"spaces add one each", "qwhzf mkvrx", 34.75, PasswordScore::vulnerable,
       {P::noNumbers, P::noUppercase, P::noSymbols, P::short_}},
  };
  for (const auto& c : kCases) {
    const auto result = score(c.password);
    // Decimal examples come out of double arithmetic a unit in the last place away.
    EXPECT_NEAR(result.numeric_score, c.score, 1e-9) << c.name;
    // The class is compared exactly, so a rounding error that moved the 60 row into weak would
    // fail here even with the score inside the tolerance.
    EXPECT_EQ(result.password_score, c.rating) << c.name;
    // Comparing vectors makes the order of the penalties part of the contract, not just which ones
    // are present.
    EXPECT_EQ(result.penalties, c.penalties) << c.name;
  }
}

TEST(Score, ScoresWhatIsLeftAfterTheCommonPassword) {
  // "dragon" goes; "Xq7#mZ2kW" (60) is left, but the penalties judge the whole text.
  const auto result = score("Xq7#mZdragon2kW");
  EXPECT_EQ(result.numeric_score, 60);
  // The whole text has 15 characters, so short_ is absent, although the nine left over get that
  // penalty when they are scored alone in the table above.
  EXPECT_EQ(result.penalties, (std::vector<P>{P::containsCommonPassword}));
}

TEST(StripCommonPassword, TakesTheFirstEntryInListOrderAndRemovesItFromTheOriginal) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<CommonPasswordMatch> expected;
  };
  // In the row that grows, DRAGON starts at byte 4 of the original but at byte 6 of the
  // lower-cased copy; cutting six bytes from 6 would leave "DR" and take "#Q" instead. One entry
  // is removed per call, which is why "dragon" stays in two of the remainders.
  const Case kCases[] = {
      {"none", "qwhzfmkvrx", std::nullopt},
      {"case of the rest kept", "xqPassWordZQ", CommonPasswordMatch{"password", "xqZQ"}},
      // "passw0rd" (8) is longer than "dragon" (6), which is inside the rest.
      {"longest wins", "passw0rd1dragon", CommonPasswordMatch{"passw0rd", "1dragon"}},
      // Equal lengths: the higher code points come first in the list.
      {"tie by code points", "monkeydragon", CommonPasswordMatch{"monkey", "dragon"}},
      {"every occurrence, any case", "DRAGONxdragon", CommonPasswordMatch{"dragon", "x"}},
      // Lower-casing "İ" gives two characters (three bytes for two) and "ẞ" gives a shorter
      // "ß": positions in the lower-cased copy do not fit the original.
      {"lower-casing grows the text", "\xc4\xb0\xc4\xb0" "DRAGON#Q7",
       CommonPasswordMatch{"dragon", "\xc4\xb0\xc4\xb0#Q7"}},
      {"lower-casing shrinks the text", "\xe1\xba\x9e\xe1\xba\x9e" "dragon#Q7",
       CommonPasswordMatch{"dragon", "\xe1\xba\x9e\xe1\xba\x9e#Q7"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(strip_common_password(c.text), c.expected) << c.name;
  }
}

TEST(RemoveIgnoringCase, MatchesLettersWithoutRegardToCase) {
  struct Case {
    std::string_view text, entry, expected;
  };
  // A match can differ from the entry in byte length: the KELVIN SIGN takes three bytes, the k of
  // the entry one. The bytes to remove therefore have to be measured in the text, not taken from
  // the entry's size. An empty entry removes nothing.
  const Case kCases[] = {
      {"aaaa", "aa", ""},
      {"aaa", "aa", "a"},  // left to right, no overlap
      {"\xc3\x84" "Bc" "\xc3\xa4" "bC", "\xc3\xa4" "bc", ""},  // ÄBcäbC
      {"\xe2\x84\xaa" "ey", "key", ""},  // KELVIN SIGN folds to k
      {"\xc4\xb0x", "ix", ""},          // İ lower-cases to i
      {"xyz", "", "xyz"},
      {"x\xff" "y", "y", "x\xff"},  // ill-formed bytes are kept as they were
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(remove_ignoring_case(c.text, c.entry), c.expected) << c.text << " / " << c.entry;
  }
}

// Besides the order, entries must have at least four characters, occur once and contain no
// upper-case letter, since they are looked for in lower-cased text. ASSERT ends the test at the
// first bad entry.
TEST(CommonPasswords, HaveTheOrderTheSearchReliesOn) {
  const auto list = common_passwords();
  ASSERT_EQ(list.size(), kCommonPasswordCount);
  // Expects well-formed UTF-8 and checks neither lead nor continuation bytes. The shifted mask
  // keeps the payload bits of the lead byte: for é, bytes C3 A9, n is 2, C3 & 1F is 3, and 3 << 6
  // | 29 is E9.
  const auto code_points = [](std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = n == 1 ? b : b & (0x7F >> n);
      for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      out += c;
      i += n;
    }
    return out;
  };
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto entry = code_points(list[i]);
    ASSERT_GE(entry.size(), 4u) << list[i];
    ASSERT_TRUE(std::none_of(entry.begin(), entry.end(), [](char32_t c) { return u_isUUppercase(c); }))
        << list[i];
    ASSERT_TRUE(seen.insert(list[i]).second) << "duplicate " << list[i];
    if (i > 0) {
      const auto before = code_points(list[i - 1]);
      // Lengths are counted in code points, not bytes; at equal length the strings are compared
      // code point by code point, so "monkey" precedes "dragon" because m is above d.
      ASSERT_TRUE(before.size() > entry.size() || (before.size() == entry.size() && before > entry))
          << list[i - 1] << " before " << list[i];
    }
  }
}

}  // namespace
}  // namespace password_scorer
