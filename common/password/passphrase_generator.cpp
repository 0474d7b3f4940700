/*
 * Builds passphrases from word-list entries, taking the random choices from the source passed in.
 * One path joins words the caller already holds, the other draws its own, and the two consume the
 * source in different orders. That order decides which text a given sequence of draws yields, so
 * moving a draw changes the result.
 */
#include "common/password/passphrase_generator.h"

#include "common/password/eff_wordlist.h"

namespace passphrase_generator {
namespace {

std::unexpected<PasswordGeneratorError> word_count_exceeded() {
  return std::unexpected(PasswordGeneratorError{
      "Word count exceeds " + std::to_string(password_generator::kMaxGenerationCount)});
}

char random_digit(csprng::RandomSource& random) {
  return string_modifiers::kDigits[random.below(static_cast<std::uint32_t>(string_modifiers::kDigits.size()))];
}

}  // namespace

std::string pick_word(csprng::RandomSource& random) {
  const auto words = eff_wordlist();
  return std::string(words[random.below(static_cast<std::uint32_t>(words.size()))]);
}

std::expected<std::vector<std::string>, PasswordGeneratorError> random_words(
    csprng::RandomSource& random, std::uint32_t word_count) {
  // Checked before reserving, so an oversized count costs neither memory nor draws.
  if (word_count > password_generator::kMaxGenerationCount) return word_count_exceeded();
  std::vector<std::string> words;
  words.reserve(word_count);
  for (std::uint32_t i = 0; i < word_count; ++i) words.push_back(pick_word(random));
  return words;
}

std::expected<std::string, PasswordGeneratorError> generate_passphrase(
    csprng::RandomSource& random, std::span<const std::string> words, const PassphraseConfig& config) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += string_modifiers::separator_text(random, config.separator);
    out += config.capitalise ? string_modifiers::capitalise_word(words[i]) : words[i];
    // The digit is drawn here, before the next gap's separator: with numbers as separators, draws
    // 1, 2, 3 turn apple and berry into apple12berry3.
    if (config.include_numbers) out += random_digit(random);
  }
  return out;
}

std::expected<std::string, PasswordGeneratorError> generate_random_passphrase(
    csprng::RandomSource& random, const PassphraseConfig& config) {
  if (config.count > password_generator::kMaxGenerationCount) return word_count_exceeded();
  // All words (with their digits) are drawn before any separator.
  std::vector<std::string> words;
  words.reserve(config.count);
  for (std::uint32_t i = 0; i < config.count; ++i) {
    std::string word = pick_word(random);
    // Capitalising comes before the digit is appended, and the finished word is stored so that the
    // joining pass below only adds separators.
    if (config.capitalise) word = string_modifiers::capitalise_word(word);
    if (config.include_numbers) word += random_digit(random);
    words.push_back(std::move(word));
  }
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += string_modifiers::separator_text(random, config.separator);
    out += words[i];
  }
  return out;
}

}  // namespace passphrase_generator
