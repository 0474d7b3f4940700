#pragma once

// Random user names from the adjective, noun and verb lists, with optional capitalising,
// leetspeak, a separator and one random digit.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/csprng/random_source.h"
#include "common/password/generation_limit.h"
#include "common/string_modifiers/string_modifiers.h"

namespace username {

using string_modifiers::WordSeparator;

struct WordTypes {
  bool adjectives = false;
  bool nouns = false;
  bool verbs = false;
  friend bool operator==(const WordTypes&, const WordTypes&) = default;
};

struct UsernameGeneratorConfig {
  std::uint32_t word_count = 0;
  bool include_numbers = false;
  bool capitalise = false;
  std::optional<WordSeparator> separator;  // absent: words are joined directly
  bool leetspeak = false;
  WordTypes word_types;
  friend bool operator==(const UsernameGeneratorConfig&, const UsernameGeneratorConfig&) = default;
};

// The error family of the username generator; its one case, FailToGenerate, carries a text.
struct UsernameGeneratorError {
  std::string text;
  // FailToGenerate("<text>")
  std::string message() const;
  friend bool operator==(const UsernameGeneratorError&, const UsernameGeneratorError&) = default;
};

// "a"->"4", "b"->"8", "e"->"3", "g"->"6", "i"->"1", "o"->"0", "s"->"5", "t"->"7", "z"->"2", in
// either case; everything else kept.
std::string leetspeak(std::string_view word);

// A user name of `config.word_count` words (empty for 0). The kinds take turns in the order
// adjectives, nouns, verbs among those switched on. Draws, in order: one index per word, the
// separator (once, shared by every gap, only with two or more words), then the digit and the
// side it goes on. Fails with FailToGenerate("At least one word type must be selected") when no
// kind is on, then with FailToGenerate("Word count exceeds 10000") above kMaxGenerationCount.
std::expected<std::string, UsernameGeneratorError> generate(csprng::RandomSource& random,
                                                           const UsernameGeneratorConfig& config);

}  // namespace username
