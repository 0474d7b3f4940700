#pragma once

// Password strength: a score from 0 to 100, its class and the findings behind it. The longest
// well-known common password inside the text is taken out before the rest is scored.
//
// Texts are UTF-8; an ill-formed sequence counts as one U+FFFD character.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace password_scorer {

enum class PasswordScore : std::int32_t { vulnerable = 0, weak = 1, strong = 2 };

// Wire order; the order in which penalties are listed is another (see score()).
enum class PasswordPenalty : std::int32_t {
  noLowercase = 0,
  noUppercase = 1,
  noNumbers = 2,
  noSymbols = 3,
  short_ = 4,  // "short"
  consecutive = 5,
  progressive = 6,
  containsCommonPassword = 7,
};

struct PasswordScoreResult {
  double numeric_score = 0;
  PasswordScore password_score = PasswordScore::vulnerable;
  std::vector<PasswordPenalty> penalties;
  friend bool operator==(const PasswordScoreResult&, const PasswordScoreResult&) = default;
};

struct PasswordAnalysis {
  std::uint32_t count = 0;  // every character but the ASCII controls U+0000-U+001F and U+007F
  std::uint32_t spaces = 0;
  std::uint32_t digits = 0;
  std::uint32_t lowercase = 0;
  std::uint32_t uppercase = 0;
  std::uint32_t symbols = 0;  // other printable ASCII
  std::uint32_t other = 0;    // U+0080 and above
  std::uint32_t consecutive = 0;  // total length of runs of equal neighbours
  std::uint32_t repeated = 0;     // occurrences of characters seen twice or more, minus consecutive
  std::uint32_t progressive = 0;  // characters in runs of three or more with one constant step
  friend bool operator==(const PasswordAnalysis&, const PasswordAnalysis&) = default;
};

// One pass over the characters of `text`, control characters skipped.
PasswordAnalysis analyze(std::string_view text);

// The first common password in list order (the longest, then the highest code points) that
// occurs in the fully lower-cased text, and the text with every occurrence of it removed.
struct CommonPasswordMatch {
  std::string_view entry;
  std::string remainder;
  friend bool operator==(const CommonPasswordMatch&, const CommonPasswordMatch&) = default;
};
std::optional<CommonPasswordMatch> strip_common_password(std::string_view text);

// The text with every non-overlapping occurrence of `entry`, found left to right comparing
// letters without regard to case, removed. Works on `text` itself: offsets from a lower-cased
// copy would not fit, since lower-casing can change lengths.
std::string remove_ignoring_case(std::string_view text, std::string_view entry);

// The score, its class (up to 60 vulnerable, below 90 weak, else strong) and the penalties, in
// the order containsCommonPassword, noNumbers, noLowercase, noUppercase, noSymbols, short,
// consecutive, progressive.
PasswordScoreResult score(std::string_view password);

}  // namespace password_scorer
