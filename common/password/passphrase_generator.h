#pragma once

// Passphrases: words of the EFF large list joined by a separator, optionally capitalised and
// each followed by a random digit.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/csprng/random_source.h"
#include "common/password/generation_limit.h"
#include "common/password/password_generator.h"
#include "common/string_modifiers/string_modifiers.h"

namespace passphrase_generator {

using password_generator::PasswordGeneratorError;
using string_modifiers::WordSeparator;

struct PassphraseConfig {
  WordSeparator separator = WordSeparator::hyphens;
  bool capitalise = false;
  bool include_numbers = false;
  std::uint32_t count = 0;  // used only by generate_random_passphrase
  friend bool operator==(const PassphraseConfig&, const PassphraseConfig&) = default;
};

// One word of the list, drawn uniformly below the list's size. Words may repeat across draws.
std::string pick_word(csprng::RandomSource& random);

// `word_count` words in the order drawn (none for 0). Refuses a count above
// kMaxGenerationCount with FailToGenerate("Word count exceeds 10000").
std::expected<std::vector<std::string>, PasswordGeneratorError> random_words(
    csprng::RandomSource& random, std::uint32_t word_count);

// The given words joined: per word, the separator text (not before the first), the word
// (capitalised when asked) and a random digit (when asked). `config.count` is ignored.
std::expected<std::string, PasswordGeneratorError> generate_passphrase(
    csprng::RandomSource& random, std::span<const std::string> words, const PassphraseConfig& config);

// `config.count` fresh words, each capitalised and followed by a digit as configured, then
// joined with a separator text drawn anew for every gap. Refuses a count above
// kMaxGenerationCount like random_words.
std::expected<std::string, PasswordGeneratorError> generate_random_passphrase(
    csprng::RandomSource& random, const PassphraseConfig& config);

}  // namespace passphrase_generator
