#pragma once

// Doubles of the use cases behind the item-creation screens, for tests and golden dumps: each
// records its calls and answers without randomness; `failure` makes every later call throw it.
// `installCreationUseCaseDoubles()` registers them in UseCaseContainer (reset it afterwards with
// `UseCaseContainer::shared().manager().resetForTesting()`).
//
//   auto fakes = testing::installCreationUseCaseDoubles();
//   ... fakes.generatePassword->calls  // {{23, true, true, true}, ...}
//
// Answers: a password is the first `length` characters of a repeated "aB3-cD5_eF7!gH9#"; draw n
// of words is the ten names below turned n places; a passphrase joins the words with the
// separator's character (capitalised words, "4" after the first with numbers); the strength is
// the real scorer's class.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/core_use_cases.h"

namespace AutoFillEngine::testing {

struct GeneratePasswordCall {
  std::uint32_t length = 0;
  bool numbers = false, capitalLetters = false, specialCharacters = false;
  friend bool operator==(const GeneratePasswordCall&, const GeneratePasswordCall&) = default;
};

struct GeneratePassphraseCall {
  std::vector<std::string> words;
  PassphraseWordSeparator separator = PassphraseWordSeparator::hyphens;
  bool capitalise = false, includeNumbers = false;
  friend bool operator==(const GeneratePassphraseCall&, const GeneratePassphraseCall&) = default;
};

class FakeGeneratePassword final : public GeneratePasswordUseCase {
 public:
  std::string execute(std::uint32_t length, bool numbers, bool capitalLetters, bool specialCharacters) const override {
    calls.push_back({length, numbers, capitalLetters, specialCharacters});
    if (failure) std::rethrow_exception(failure);
    std::string out;
    for (std::uint32_t i = 0; i < length; ++i) out += characters[i % characters.size()];
    return out;
  }
  // The characters of every answer, in turn.
  std::vector<std::string> characters{"a", "B", "3", "-", "c", "D", "5", "_", "e", "F", "7", "!", "g", "H", "9", "#"};
  mutable std::vector<GeneratePasswordCall> calls;
  std::exception_ptr failure;
};

class FakeGenerateRandomWords final : public GenerateRandomWordsUseCase {
 public:
  static constexpr std::string_view kNames[] = {"amber", "birch", "cedar",  "delta", "ember",
                                                "fjord", "glade", "heron", "iris",  "juniper"};
  std::vector<std::string> execute(std::uint32_t count) const override {
    calls.push_back(count);
    if (failure) std::rethrow_exception(failure);
    const std::size_t draw = calls.size() - 1;
    std::vector<std::string> words;
    for (std::uint32_t i = 0; i < count; ++i) words.emplace_back(kNames[(draw + i) % std::size(kNames)]);
    return words;
  }
  mutable std::vector<std::uint32_t> calls;
  std::exception_ptr failure;
};

class FakeGeneratePassphrase final : public GeneratePassphraseUseCase {
 public:
  std::string execute(const std::vector<std::string>& words, PassphraseWordSeparator separator, bool capitalise,
                      bool includeNumbers) const override {
    calls.push_back({words, separator, capitalise, includeNumbers});
    if (failure) std::rethrow_exception(failure);
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) out += character(separator);
      std::string word = words[i];
      if (capitalise && !word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out += word;
      if (includeNumbers && i == 0) out += '4';
    }
    return out;
  }
  static std::string_view character(PassphraseWordSeparator separator) {
    switch (separator) {
      case PassphraseWordSeparator::numbersAndSymbols: return "2!";
      case PassphraseWordSeparator::numbers: return "2";
      case PassphraseWordSeparator::underscores: return "_";
      case PassphraseWordSeparator::commas: return ",";
      case PassphraseWordSeparator::periods: return ".";
      case PassphraseWordSeparator::spaces: return " ";
      case PassphraseWordSeparator::hyphens: return "-";
    }
    return "-";
  }
  mutable std::vector<GeneratePassphraseCall> calls;
  std::exception_ptr failure;
};

class FakeGetPasswordStrength final : public GetPasswordStrengthUseCase {
 public:
  std::optional<PasswordStrength> execute(std::string_view password) const override {
    calls.emplace_back(password);
    return real_.execute(password);
  }
  mutable std::vector<std::string> calls;

 private:
  GetPasswordStrength real_{std::make_shared<mobile::PasswordScorer>()};
};

struct CreationUseCaseDoubles {
  std::shared_ptr<FakeGeneratePassword> generatePassword = std::make_shared<FakeGeneratePassword>();
  std::shared_ptr<FakeGenerateRandomWords> generateRandomWords = std::make_shared<FakeGenerateRandomWords>();
  std::shared_ptr<FakeGeneratePassphrase> generatePassphrase = std::make_shared<FakeGeneratePassphrase>();
  std::shared_ptr<FakeGetPasswordStrength> getPasswordStrength = std::make_shared<FakeGetPasswordStrength>();
};

// Registers fresh doubles for the four generator use cases (the alias-prefix use case stays the
// real one) and gives them back.
inline CreationUseCaseDoubles installCreationUseCaseDoubles() {
  CreationUseCaseDoubles doubles;
  auto& container = UseCaseContainer::shared();
  container.generatePassword().registerClosure(
      [d = doubles.generatePassword]() -> std::shared_ptr<GeneratePasswordUseCase> { return d; });
  container.generateRandomWords().registerClosure(
      [d = doubles.generateRandomWords]() -> std::shared_ptr<GenerateRandomWordsUseCase> { return d; });
  container.generatePassphrase().registerClosure(
      [d = doubles.generatePassphrase]() -> std::shared_ptr<GeneratePassphraseUseCase> { return d; });
  container.getPasswordStrength().registerClosure(
      [d = doubles.getPasswordStrength]() -> std::shared_ptr<GetPasswordStrengthUseCase> { return d; });
  return doubles;
}

}  // namespace AutoFillEngine::testing
