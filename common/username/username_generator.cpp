/*
 * Builds a name in fixed stages: checks, one draw per word, per-word transforms, joining, then the
 * digit. All randomness comes from the caller's source at set points, so the same draws with the
 * same config give the same name. Both failures return before the first draw and leave the source
 * untouched.
 */
#include "common/username/username_generator.h"

#include <span>
#include <vector>

#include "common/base/error.h"
#include "common/username/word_lists.h"

namespace username {

std::string UsernameGeneratorError::message() const { return base::case_message("FailToGenerate", text); }

std::string leetspeak(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    switch (c) {
      case 'a': case 'A': c = '4'; break;
      case 'b': case 'B': c = '8'; break;
      case 'e': case 'E': c = '3'; break;
      case 'g': case 'G': c = '6'; break;
      case 'i': case 'I': c = '1'; break;
      case 'o': case 'O': c = '0'; break;
      case 's': case 'S': c = '5'; break;
      case 't': case 'T': c = '7'; break;
      case 'z': case 'Z': c = '2'; break;
      default: break;
    }
  }
  return out;
}

std::expected<std::string, UsernameGeneratorError> generate(csprng::RandomSource& random,
                                                           const UsernameGeneratorConfig& config) {
  if (config.word_count == 0) return std::string();

  std::vector<std::span<const std::string_view>> pattern;
  if (config.word_types.adjectives) pattern.push_back(adjectives());
  if (config.word_types.nouns) pattern.push_back(nouns());
  if (config.word_types.verbs) pattern.push_back(verbs());
  if (pattern.empty()) {
    return std::unexpected(UsernameGeneratorError{"At least one word type must be selected"});
  }
  if (config.word_count > password_generator::kMaxGenerationCount) {
    return std::unexpected(UsernameGeneratorError{
        "Word count exceeds " + std::to_string(password_generator::kMaxGenerationCount)});
  }

  std::vector<std::string> words;
  words.reserve(config.word_count);
  for (std::uint32_t i = 0; i < config.word_count; ++i) {
    // With adjectives and verbs on, pattern has two entries, so i = 0, 1, 2 takes an adjective, a
    // verb, an adjective.
    const auto list = pattern[i % pattern.size()];
    words.emplace_back(list[random.below(static_cast<std::uint32_t>(list.size()))]);
  }
  for (auto& word : words) {
    // Capitalising must come first, while the word still starts with a letter: "able" becomes
    // "Able", then "48l3". leetspeak maps both cases, so the capital does not escape it.
    if (config.capitalise) word = string_modifiers::capitalise_word(word);
    if (config.leetspeak) word = leetspeak(word);
  }

  // A count of 0 returned at the top, so there is at least one word and front() is valid.
  std::string out = words.front();
  if (words.size() > 1) {
    // One separator text for every gap.
    const std::string gap =
        config.separator ? string_modifiers::separator_text(random, *config.separator) : std::string();
    for (std::size_t i = 1; i < words.size(); ++i) out += gap + words[i];
  }

  if (config.include_numbers) {
    // The digit is drawn before the coin that picks its side; swapping the two draws would change
    // the name a given script produces.
    const char digit = string_modifiers::kDigits[random.below(10)];
    if (random.coin()) {
      out += digit;
    } else {
      out.insert(out.begin(), digit);
    }
  }
  return out;
}

}  // namespace username
