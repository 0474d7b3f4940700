/*
 * Draws a password one character at a time, each through pick_char with the last character so far
 * as the one to avoid. The first part comes from the combined dictionary, and the last three
 * places of a password of four or more make up for requested classes that have not turned up yet.
 * A failed pick ends the generation and is passed up as the generator's own error type.
 */
#include "common/password/password_generator.h"

#include "common/base/error.h"

namespace password_generator {

std::string PasswordGeneratorError::message() const {
  return base::case_message("FailToGenerate", text);
}

std::expected<char, std::string> pick_char(csprng::RandomSource& random, std::string_view set,
                                           std::optional<char> previous) {
  const auto count = static_cast<std::uint32_t>(set.size());
  if (previous) {
    if (const auto i = set.find(*previous); i != std::string_view::npos) {
      // Tested before drawing, since leaving out the only position would ask for a draw below 0.
      if (count == 1) return std::unexpected("No character available that differs from the previous one");
      // Draw among the other count - 1 positions: skip over the previous character's own.
      std::uint32_t j = random.below(count - 1);
      // For abc after b, i is 1: a draw of 0 stays at a, while 1 moves to 2 and picks c.
      if (j >= i) ++j;
      return set[j];
    }
  }
  // An empty set gets here even with a previous character, as find cannot locate it there.
  if (count == 0) return std::unexpected("Could not get char from dictionary");
  return set[random.below(count)];
}

std::expected<std::string, PasswordGeneratorError> generate(csprng::RandomSource& random,
                                                            const RandomPasswordConfig& config) {
  if (config.length == 0) return std::string();
  if (config.length > kMaxGenerationCount) {
    return std::unexpected(
        PasswordGeneratorError{"Length exceeds " + std::to_string(kMaxGenerationCount)});
  }

  std::string dictionary(kLowercase);
  if (config.uppercase_letters) dictionary += kUppercase;
  if (config.numbers) dictionary += kNumbers;
  if (config.symbols) dictionary += kSymbols;

  std::string password;
  password.reserve(config.length);
  const auto append_from = [&](std::string_view set) -> std::expected<void, PasswordGeneratorError> {
    const std::optional<char> previous =
        password.empty() ? std::nullopt : std::optional<char>(password.back());
    auto c = pick_char(random, set, previous);
    if (!c) return std::unexpected(PasswordGeneratorError{std::move(c.error())});
    password += *c;
    return {};
  };

  // Length 4 leaves one base character and three slots; lengths 1 to 3 have no slots.
  const std::uint32_t base_length = config.length < 4 ? config.length : config.length - 3;
  for (std::uint32_t k = 0; k < base_length; ++k) {
    if (auto ok = append_from(dictionary); !ok) return std::unexpected(ok.error());
  }
  if (config.length >= 4) {
    // One slot per class, in this order; a slot whose class is off or already present draws
    // from the whole dictionary instead. Each slot sees the characters of the earlier ones.
    const struct {
      bool on;
      std::string_view set;
    } slots[] = {{config.uppercase_letters, kUppercase},
                 {config.numbers, kNumbers},
                 {config.symbols, kSymbols}};
    for (const auto& slot : slots) {
      // Tested per slot, because a dictionary draw in the upper-case slot may already have
      // supplied a digit.
      const bool missing = slot.on && password.find_first_of(slot.set) == std::string::npos;
      if (auto ok = append_from(missing ? slot.set : std::string_view(dictionary)); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  return password;
}

}  // namespace password_generator
