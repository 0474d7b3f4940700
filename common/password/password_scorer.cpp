/*
 * Rates a password by its length and variety. A lower-cased copy is searched for a common
 * password; the hit with the lowest index is cut out wherever it occurs, and the number is
 * computed from what remains. The other penalties, by contrast, come from a second analysis of the
 * whole password. Both analyses walk Unicode characters rather than bytes and skip control
 * characters. The search automaton is built on first use and shared by later calls.
 */
#include "common/password/password_scorer.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "common/password/common_passwords.h"
#include "common/password/multi_pattern_search.h"

namespace password_scorer {
namespace {

// Walks the Unicode scalar values of UTF-8 text; an ill-formed sequence yields U+FFFD.
class CodePoints {
 public:
  explicit CodePoints(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }
  // Must not be called once done() is true, because the byte at pos_ is read unchecked. ASCII
  // takes the short path; otherwise the macro moves i past the whole sequence.
  char32_t next() {
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    if (byte < 0x80) {
      ++pos_;
      return byte;
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(text_.data());
    auto i = static_cast<std::int32_t>(pos_);
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(s, i, static_cast<std::int32_t>(text_.size()), c);
    pos_ = static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F; }

// Base score by number of ASCII characters, 0 to 16; score() handles higher numbers before
// indexing.
constexpr double kBase[17] = {0, 2, 5, 9, 16, 24, 30, 45, 51, 60, 69, 75, 80, 86, 91, 95, 100};

const MultiPatternSearch& common_password_search() {
  static const MultiPatternSearch search(common_passwords());
  return search;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Full Unicode lower-casing (root locale), as UTF-8.
std::string to_lower(std::string_view text) {
  // ICU lengths are 32-bit; a text past this size is lower-cased in its ASCII letters only.
  constexpr std::size_t kIcuLimit = std::size_t{1} << 28;
  std::string out(text);
  if (text.size() > kIcuLimit || is_ascii(text)) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // UTF-16 never needs more units than UTF-8 needs bytes, so the input size is enough.
  std::u16string wide(text.size(), u'\0');
  std::int32_t wide_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return out;
  // Lower-casing grows a text by at most a factor of three.
  std::u16string lower(static_cast<std::size_t>(wide_length) * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  const std::int32_t lower_length = u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()),
                                                 wide.data(), wide_length, "", &status);
  if (U_FAILURE(status)) return out;
  out.assign(static_cast<std::size_t>(lower_length) * 3, '\0');
  std::int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, lower.data(), lower_length,
              &status);
  // out has been overwritten by now, so the fallback copies the input again.
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

bool same_ignoring_case(char32_t a, char32_t b) {
  if (a == b) return true;
  if (a < 0x80 && b < 0x80) {
    const auto lower = [](char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    return lower(a) == lower(b);
  }
  const auto x = static_cast<UChar32>(a);
  const auto y = static_cast<UChar32>(b);
  // Either mapping may match: final sigma folds to the ordinary sigma, although plain lower-casing
  // leaves the two different.
  return u_foldCase(x, U_FOLD_CASE_DEFAULT) == u_foldCase(y, U_FOLD_CASE_DEFAULT) ||
         u_tolower(x) == u_tolower(y);
}

}  // namespace

PasswordAnalysis analyze(std::string_view text) {
  PasswordAnalysis a;
  std::array<std::uint32_t, 128> ascii_counts{};
  std::unordered_map<char32_t, std::uint32_t> other_counts;

  std::optional<char32_t> previous;
  std::optional<std::int64_t> step;
  bool in_progression = false;
  bool shared = false;
  bool previous_was_repeat = false;

  for (CodePoints it(text); !it.done();) {
    const char32_t c = it.next();
    if (is_control(c)) continue;
    ++a.count;
    if (c == U' ') {
      ++a.spaces;
    } else if (c >= U'0' && c <= U'9') {
      ++a.digits;
    } else if (c >= U'a' && c <= U'z') {
      ++a.lowercase;
    } else if (c >= U'A' && c <= U'Z') {
      ++a.uppercase;
    } else if (c < 0x80) {
      ++a.symbols;
    } else {
      ++a.other;
    }
    if (c < 0x80) {
      ++ascii_counts[c];
    } else {
      ++other_counts[c];
    }

    const bool repeat = previous && *previous == c;
    if (repeat) {
      // The first repeat counts both characters, later ones add one: aaa gives 3, aabb gives 4.
      a.consecutive += previous_was_repeat ? 1 : 2;
      in_progression = false;
    } else {
      if (previous) {
        const std::int64_t d = static_cast<std::int64_t>(*previous) - static_cast<std::int64_t>(c);
        // Three characters with equal steps make a progression: abc adds 3 and abcd one more. In
        // abcba the second run adds 2, since c is already counted, for a total of 5.
        if (step && d == *step) {
          if (in_progression) {
            a.progressive += 1;
          } else {
            // Two progressions meeting in one character count it once.
            a.progressive += shared ? 2 : 3;
            shared = true;
          }
          in_progression = true;
        } else {
          // The shared character survives one change of step; a second change without a
          // progression in between clears it.
          shared = in_progression && shared;
          in_progression = false;
          step = d;
        }
      } else {
        shared = in_progression && shared;
        in_progression = false;
        step.reset();
      }
      previous = c;
    }
    previous_was_repeat = repeat;
  }

  // In aaba the a occurs three times and two of them are consecutive, so repeated becomes 1.
  std::uint32_t in_repeats = 0;
  for (const auto n : ascii_counts) {
    if (n >= 2) in_repeats += n;
  }
  for (const auto& [c, n] : other_counts) {
    if (n >= 2) in_repeats += n;
  }
  // Every run of equal neighbours is made of characters that occur twice or more.
  a.repeated = in_repeats - std::min(in_repeats, a.consecutive);
  return a;
}

std::string remove_ignoring_case(std::string_view text, std::string_view entry) {
  std::u32string needle;
  for (CodePoints it(entry); !it.done();) needle += it.next();
  // An empty needle would match everywhere without moving pos, so the loop below would not end.
  if (needle.empty()) return std::string(text);

  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Try the entry at this character.
    CodePoints it(text.substr(pos));
    std::size_t matched = 0;
    while (matched < needle.size() && !it.done() && same_ignoring_case(it.next(), needle[matched])) ++matched;
    if (matched == needle.size()) {
      // Advances by the bytes matched in the text, which may differ from the entry's length when
      // case variants are encoded in different sizes.
      pos += it.position();
      continue;
    }
    CodePoints one(text.substr(pos));
    one.next();
    out.append(text.substr(pos, one.position()));
    pos += one.position();
  }
  return out;
}

std::optional<CommonPasswordMatch> strip_common_password(std::string_view text) {
  // Searches a lower-cased copy but cuts from the original, so the remainder keeps its upper-case
  // letters for scoring.
  const auto index = common_password_search().first_match(to_lower(text));
  if (!index) return std::nullopt;
  const std::string_view entry = common_passwords()[*index];
  return CommonPasswordMatch{entry, remove_ignoring_case(text, entry)};
}

PasswordScoreResult score(std::string_view password) {
  const auto common = strip_common_password(password);
  const PasswordAnalysis r = analyze(common ? std::string_view(common->remainder) : password);

  const std::uint32_t n = r.count;
  const std::uint32_t a = r.count - r.other;
  const double other = r.other;
  double numeric = 0;
  if (a == 0) {
    // An empty remainder also lands here and scores 0; five non-ASCII characters reach 100.
    numeric = std::min(100.0, 20.0 * other);
  } else if (a > 16) {
    numeric = 100;
  } else {
    const double p = kBase[a];
    // Eight different lower-case letters without a progression start at 51 and lose 2.55, 5.1 and
    // 10.2 for missing digits, upper case and symbols, then 5.1 twice for being short, ending at
    // 22.95.
    double s = p + r.spaces;
    if (r.digits == 0) s -= 0.05 * p;
    if (r.lowercase == 0) s -= 0.1 * p;
    if (r.uppercase == 0) {
      s -= 0.1 * p;
    } else if (r.lowercase > 0) {
      s += 1;
    }
    if (r.symbols > 0) {
      s += 1;
    } else {
      s -= 0.2 * p;
    }
    if (n < 13 || (n < 20 && r.symbols == 0)) {
      if (r.digits == 0) s -= 0.1 * p;
      if (r.uppercase == 0) s -= 0.1 * p;
    }
    // n is at least a, hence at least 1 here, so the divisions are defined. One pair of equal
    // neighbours among eight ASCII characters costs 51 * 2 / 40 = 2.55.
    if (r.consecutive > 0) s -= p * r.consecutive / (5.0 * n);
    if (r.progressive > 0) s -= p * r.progressive / (5.0 * n);
    s -= p * r.repeated / (10.0 * n);
    // Bonuses can only make up for deductions, as p caps the ASCII part; non-ASCII characters are
    // added on top.
    numeric = std::min(100.0, std::min(p, std::max(0.0, s)) + 20.0 * other);
  }

  PasswordScoreResult result;
  result.numeric_score = numeric;
  // Exactly 60 is still vulnerable and exactly 90 is already strong.
  result.password_score = numeric <= 60   ? PasswordScore::vulnerable
                          : numeric < 90 ? PasswordScore::weak
                                         : PasswordScore::strong;

  // These penalties describe the password as entered, so a class found only in the removed part
  // still counts as present.
  const PasswordAnalysis whole = analyze(password);
  auto& out = result.penalties;
  if (common) out.push_back(PasswordPenalty::containsCommonPassword);
  if (whole.digits == 0) out.push_back(PasswordPenalty::noNumbers);
  if (whole.lowercase == 0) out.push_back(PasswordPenalty::noLowercase);
  if (whole.uppercase == 0) out.push_back(PasswordPenalty::noUppercase);
  if (whole.symbols == 0) out.push_back(PasswordPenalty::noSymbols);
  if (whole.count < 13) out.push_back(PasswordPenalty::short_);
  if (whole.consecutive > 0) out.push_back(PasswordPenalty::consecutive);
  if (whole.progressive > 0) out.push_back(PasswordPenalty::progressive);
  return result;
}

}  // namespace password_scorer
