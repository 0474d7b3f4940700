/*
 * Turns a separator choice into the text for one gap, and upper-cases the first character of a
 * word. Only the two drawn separators touch the random source. Capitalising has a byte-level
 * shortcut for a-z; other words go from UTF-8 to UTF-16, through ICU, and back.
 */
#include "common/string_modifiers/string_modifiers.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace string_modifiers {

std::expected<WordSeparator, base::InternalError> read_word_separator(std::string_view argument,
                                                                      std::int64_t value) {
  using S = WordSeparator;
  return base::enum_from_int(argument, "WordSeparator", value,
                             {S::hyphens, S::spaces, S::periods, S::commas, S::underscores, S::numbers,
                              S::numbersAndSymbols});
}

std::string separator_text(csprng::RandomSource& random, WordSeparator separator) {
  switch (separator) {
    case WordSeparator::hyphens: return "-";
    case WordSeparator::spaces: return " ";
    case WordSeparator::periods: return ".";
    case WordSeparator::commas: return ",";
    case WordSeparator::underscores: return "_";
    case WordSeparator::numbers:
      // The bound is the alphabet's own length, so the draw is an index from 0 to 9 and cannot run
      // past the end.
      return std::string(1, kDigits[random.below(static_cast<std::uint32_t>(kDigits.size()))]);
    case WordSeparator::numbersAndSymbols:
      return std::string(
          1, kDigitsAndSymbols[random.below(static_cast<std::uint32_t>(kDigitsAndSymbols.size()))]);
  }
  // Reached only by a value cast into the enum. The switch has no default label, so compilers can
  // warn when a new enumerator lacks a case.
  throw std::logic_error("WordSeparator value outside the enumeration");
}

std::string capitalise_word(std::string_view word) {
  if (word.empty()) return std::string(word);
  if (word[0] >= 'a' && word[0] <= 'z') {  // the list words: ASCII needs no case tables
    std::string out(word);
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
  const auto length = static_cast<std::int32_t>(word.size());
  std::int32_t end = 0;
  UChar32 first = 0;
  // Moves `end` past the first sequence and makes `first` negative when that sequence is
  // ill-formed.
  U8_NEXT(bytes, end, length, first);
  if (first < 0) return std::string(word);

  // Full case mapping needs the string API; the root locale gives the language-neutral mapping.
  UChar in[2];
  std::int32_t in_length = 0;
  // Writes one unit, or a surrogate pair for a character above U+FFFF, hence the two slots of
  // `in`.
  U16_APPEND_UNSAFE(in, in_length, first);
  UChar upper[8];  // the longest full upper-case mapping is three UTF-16 units
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t upper_length = u_strToUpper(upper, 8, in, in_length, "", &status);
  if (U_FAILURE(status)) return std::string(word);

  std::string out;
  out.reserve(word.size() + 8);
  for (std::int32_t i = 0; i < upper_length;) {
    UChar32 c = 0;
    U16_NEXT(upper, i, upper_length, c);
    char buf[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, static_cast<std::size_t>(n));
  }
  // `end` counts input bytes, not output bytes: for "ßig" it is 2, so "ig" follows the mapped
  // "SS".
  out.append(word.substr(static_cast<std::size_t>(end)));
  return out;
}

}  // namespace string_modifiers
