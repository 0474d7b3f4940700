/*
 * Turns the stored options into usable values and runs the use cases that make and rate the text.
 * Counts are clamped and truncated here, just before use, so callers pass them as stored.
 * Generating sets the text or the error but not the rating; updatePasswordStrength has to be
 * called after the text changes. Passphrases go through a word cache, which lets the same words be
 * joined again with other settings.
 */
#include "AutoFillEngine/Screens/password_generator_view_model.h"

#include <algorithm>
#include <cmath>

namespace AutoFillEngine {
namespace {

double inRange(double stored, double fallback, double lower, double upper) {
  // Must come before the clamp: NaN would pass through it, and converting NaN to an integer is
  // undefined. Infinity also gives the fallback, not the upper limit.
  if (!std::isfinite(stored)) return fallback;
  return std::clamp(stored, lower, upper);
}

}  // namespace

double sliderCharacters(double stored) {
  return inRange(stored, kDefaultNumberOfCharacters, kMinNumberOfCharacters, kMaxNumberOfCharacters);
}

double sliderWords(double stored) { return inRange(stored, kDefaultNumberOfWords, kMinNumberOfWords, kMaxNumberOfWords); }

// Clamping first keeps the value within what the cast can hold: 3.2 gives 4, 23.7 gives 23 and 100
// gives 64.
std::uint32_t wholeCharacters(double stored) { return static_cast<std::uint32_t>(std::trunc(sliderCharacters(stored))); }

std::uint32_t wholeWords(double stored) { return static_cast<std::uint32_t>(std::trunc(sliderWords(stored))); }

PasswordType storedPasswordType(std::int64_t raw) {
  return passwordTypeFromRawValue(raw).value_or(PasswordType::memorable);
}

PassphraseWordSeparator storedWordSeparator(std::int64_t raw) {
  return passphraseWordSeparatorFromRawValue(raw).value_or(PassphraseWordSeparator::hyphens);
}

PasswordGeneratorViewModel::PasswordGeneratorViewModel()
    : generatePassword_(UseCaseContainer::shared().generatePassword()),
      generateRandomWords_(UseCaseContainer::shared().generateRandomWords()),
      generatePassphrase_(UseCaseContainer::shared().generatePassphrase()),
      getPasswordStrength_(UseCaseContainer::shared().getPasswordStrength()) {}

void PasswordGeneratorViewModel::updatePasswordStrength() {
  strength = getPasswordStrength_->execute(password.get());
}

void PasswordGeneratorViewModel::generateRandomPassword(const PasswordGeneratorOptions& options) {
  try {
    // The three switches go in as numbers, capitals, special characters, the reverse of their
    // order in the options; as all are bool, a mix-up would compile. If the call throws, the
    // assignment never happens and the old text stays.
    password = generatePassword_->execute(wholeCharacters(options.passwordNumberOfCharacters),
                                          options.passwordIncludeNumbers, options.passwordCapitalLetters,
                                          options.passwordSpecialCharacters);
  } catch (...) {
    error = std::current_exception();
  }
}

void PasswordGeneratorViewModel::generatePassphrase(const PasswordGeneratorOptions& options, bool regenerateWords) {
  const auto count = wholeWords(options.passphraseNumberOfWords);
  try {
    // With five cached words, a stored 5.5 still means 5 and can reuse them, while 7.2 means 7 and
    // forces a draw.
    if (regenerateWords || cachedWords.empty() || cachedWords.size() != count) {
      cachedWords = generateRandomWords_->execute(count);
    }
    password = generatePassphrase_->execute(cachedWords, options.passphraseWordSeparator,
                                            options.passphraseCapitalize, options.passphraseIncludeNumbers);
  } catch (...) {
    error = std::current_exception();
  }
}

void PasswordGeneratorViewModel::generate(const PasswordGeneratorOptions& options) {
  if (options.type == PasswordType::memorable) {
    // Always new words here, which is what sets this apart from generatePassphrase with false.
    generatePassphrase(options, true);
  } else {
    generateRandomPassword(options);
  }
}

PasswordCharacterKind passwordCharacterKind(std::string_view character) {
  // The size is in bytes, so a character outside ASCII is other. The check also rules out an empty
  // view before character[0] is read.
  if (character.size() != 1) return PasswordCharacterKind::other;
  constexpr std::string_view kDigits = "0123456789";
  constexpr std::string_view kSymbols = "!#$%&()*+.:;<=>?@[]^-.,_";
  if (kDigits.find(character[0]) != std::string_view::npos) return PasswordCharacterKind::digit;
  if (kSymbols.find(character[0]) != std::string_view::npos) return PasswordCharacterKind::symbol;
  return PasswordCharacterKind::other;
}

}  // namespace AutoFillEngine
