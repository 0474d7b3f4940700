#pragma once

// Word separators and capitalising, shared by the passphrase and username generators.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/csprng/random_source.h"

namespace string_modifiers {

// What goes between two words. The values are the wire order.
enum class WordSeparator : std::int32_t {
  hyphens = 0,
  spaces = 1,
  periods = 2,
  commas = 3,
  underscores = 4,
  numbers = 5,            // one random digit
  numbersAndSymbols = 6,  // one random character of "0123456789!@#$%^&*"
};

// Reads a separator from the caller's integer form; a value outside the seven cases is the
// internal error "argument <argument>: Invalid WordSeparator enum value: <value>".
std::expected<WordSeparator, base::InternalError> read_word_separator(std::string_view argument,
                                                                      std::int64_t value);

inline constexpr std::string_view kDigits = "0123456789";
// Reads a separator from the caller's integer form; a value outside the seven cases is the
// internal error "argument <argument>: Invalid WordSeparator enum value: <value>".
std::expected<WordSeparator, base::InternalError> read_word_separator(std::string_view argument,
                                                                      std::int64_t value);

inline constexpr std::string_view kDigitsAndSymbols = "0123456789!@#$%^&*";

// The text for one gap: the fixed text, or a character drawn from `random` (one draw below 10
// for `numbers`, below 18 for `numbersAndSymbols`, none otherwise). Throws std::logic_error for
// a value outside the enumeration, which the offered objects refuse before calling.
std::string separator_text(csprng::RandomSource& random, WordSeparator separator);

// The text with its first character (Unicode scalar value) replaced by its full upper-case
// mapping, which may be longer ("ß" -> "SS"); the rest is kept byte for byte. The empty text,
// and a text whose first sequence is not well-formed UTF-8, come back unchanged.
std::string capitalise_word(std::string_view word);

}  // namespace string_modifiers
