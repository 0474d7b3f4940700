#pragma once

// The password generator's model and options. The nine options live in the user's defaults
// under the keys below; the screen (PasswordGenerator) reads them into PasswordGeneratorOptions
// and asks the model to generate. The model keeps the text on show, its strength, the last
// failure and the words of the last passphrase. Main actor only.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/models.h"
#include "platform/ui/observable.h"

namespace AutoFillEngine {

// The options' keys in the user's defaults, with their defaults.
namespace password_generator_keys {
inline constexpr std::string_view passwordType = "passwordType";                              // memorable (1)
inline constexpr std::string_view passwordNumberOfCharacters = "passwordNumberOfCharacters";  // 20.0
inline constexpr std::string_view passwordSpecialCharacters = "passwordSpecialCharacters";    // true
inline constexpr std::string_view passwordCapitalLetters = "passwordCapitalLetters";          // true
inline constexpr std::string_view passwordIncludeNumbers = "passwordIncludeNumbers";          // true
inline constexpr std::string_view passphraseNumberOfWords = "passphraseNumberOfWords";        // 5.0
inline constexpr std::string_view passphraseWordSeparator = "passphraseWordSeparator";        // hyphens (6)
inline constexpr std::string_view passphraseCapitalize = "passphraseCapitalize";              // true
inline constexpr std::string_view passphraseIncludeNumbers = "passphraseIncludeNumbers";      // true
}  // namespace password_generator_keys

inline constexpr double kDefaultNumberOfCharacters = 20.0;
inline constexpr double kMinNumberOfCharacters = 4.0, kMaxNumberOfCharacters = 64.0;
inline constexpr double kDefaultNumberOfWords = 5.0;
inline constexpr double kMinNumberOfWords = 1.0, kMaxNumberOfWords = 10.0;

// The options as the generator uses them; the counts as stored (doubles).
struct PasswordGeneratorOptions {
  PasswordType type = PasswordType::memorable;
  double passwordNumberOfCharacters = kDefaultNumberOfCharacters;
  bool passwordSpecialCharacters = true;
  bool passwordCapitalLetters = true;
  bool passwordIncludeNumbers = true;
  double passphraseNumberOfWords = kDefaultNumberOfWords;
  PassphraseWordSeparator passphraseWordSeparator = PassphraseWordSeparator::hyphens;
  bool passphraseCapitalize = true;
  bool passphraseIncludeNumbers = true;
};

// A stored count within the slider's range (a non-finite one reads as the default).
double sliderCharacters(double stored);
double sliderWords(double stored);
// The whole count shown and used: the stored double within the slider's range, truncated
// toward zero (23.9 gives 23; 4 to 64 characters, 1 to 10 words).
std::uint32_t wholeCharacters(double stored);
std::uint32_t wholeWords(double stored);
// A stored raw value as its case; one that names no case reads as the default.
PasswordType storedPasswordType(std::int64_t raw);
PassphraseWordSeparator storedWordSeparator(std::int64_t raw);

class PasswordGeneratorViewModel : public ui::Observable {
 public:
  // Generates nothing; the use cases are resolved on first use.
  PasswordGeneratorViewModel();

  ui::Published<std::string> password{this};                     // what "Fill password" hands over
  ui::Published<std::optional<PasswordStrength>> strength{this};  // the rating of `password`
  ui::Published<std::exception_ptr> error{this};                  // the last generation failure
  std::vector<std::string> cachedWords;  // the last passphrase's words, reused for the same count

  // `strength` from the strength use case for `password` (none for the empty text).
  void updatePasswordStrength();
  // A new random password of the whole length with the three switches; a failure goes to
  // `error` and keeps `password`.
  void generateRandomPassword(const PasswordGeneratorOptions& options);
  // A passphrase of the cached words, drawn anew when asked, when there are none or when their
  // count is not the whole word count; a failure goes to `error` and keeps `password` and the
  // cache.
  void generatePassphrase(const PasswordGeneratorOptions& options, bool regenerateWords);
  // For the current type: a passphrase with new words when memorable, else a random password.
  void generate(const PasswordGeneratorOptions& options);

 private:
  di::Injected<std::shared_ptr<GeneratePasswordUseCase>> generatePassword_;
  di::Injected<std::shared_ptr<GenerateRandomWordsUseCase>> generateRandomWords_;
  di::Injected<std::shared_ptr<GeneratePassphraseUseCase>> generatePassphrase_;
  di::Injected<std::shared_ptr<GetPasswordStrengthUseCase>> getPasswordStrength_;
};

// How a character of the password is coloured: digits, the symbol set
// "!#$%&()*+.:;<=>?@[]^-.,_", or anything else (a user-perceived character, compared whole).
enum class PasswordCharacterKind { digit, symbol, other };
PasswordCharacterKind passwordCharacterKind(std::string_view character);

}  // namespace AutoFillEngine
