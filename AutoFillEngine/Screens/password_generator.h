#pragma once

// PasswordGenerator: the popover in which the user makes a random password or a memorable
// passphrase for the new-login form and hands it back with "Fill password". It shows the text
// with its characters coloured by kind, its strength, the options of both kinds in two tabs
// (kept in the user's defaults) and a regenerate button. Main actor only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "AutoFillEngine/Screens/password_generator_view_model.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct PasswordGenerator {
  // `onFill` gets the text on show once per press of "Fill password", on the main actor; the
  // popover then closes itself (dismiss). The button is disabled while there is no text.
  explicit PasswordGenerator(std::function<void(std::string)> onFill) : onFill(std::move(onFill)) {}

  ui::Environment environment{};
  ui::State<double> maxPasswordHeight{40.0};
  // The options, under the keys of password_generator_keys. The two enumerations are kept as
  // their raw values, so that a stored value naming no case reads as the default and stays.
  ui::AppStorage<std::int64_t> type{std::string(password_generator_keys::passwordType),
                                    rawValue(PasswordType::memorable)};
  ui::AppStorage<double> passwordNumberOfCharacters{std::string(password_generator_keys::passwordNumberOfCharacters),
                                                    kDefaultNumberOfCharacters};
  ui::AppStorage<bool> passwordSpecialCharacters{std::string(password_generator_keys::passwordSpecialCharacters), true};
  ui::AppStorage<bool> passwordCapitalLetters{std::string(password_generator_keys::passwordCapitalLetters), true};
  ui::AppStorage<bool> passwordIncludeNumbers{std::string(password_generator_keys::passwordIncludeNumbers), true};
  ui::AppStorage<double> passphraseNumberOfWords{std::string(password_generator_keys::passphraseNumberOfWords),
                                                 kDefaultNumberOfWords};
  ui::AppStorage<std::int64_t> passphraseWordSeparator{std::string(password_generator_keys::passphraseWordSeparator),
                                                       rawValue(PassphraseWordSeparator::hyphens)};
  ui::AppStorage<bool> passphraseCapitalize{std::string(password_generator_keys::passphraseCapitalize), true};
  ui::AppStorage<bool> passphraseIncludeNumbers{std::string(password_generator_keys::passphraseIncludeNumbers), true};
  ui::State<std::shared_ptr<PasswordGeneratorViewModel>> viewModel{
      [] { return std::make_shared<PasswordGeneratorViewModel>(); }};
  std::function<void(std::string)> onFill;

  auto properties() {
    return std::tie(environment, maxPasswordHeight, type, passwordNumberOfCharacters, passwordSpecialCharacters,
                    passwordCapitalLetters, passwordIncludeNumbers, passphraseNumberOfWords, passphraseWordSeparator,
                    passphraseCapitalize, passphraseIncludeNumbers, viewModel);
  }
  ui::Node body() const;

  // The options as stored now.
  PasswordGeneratorOptions options() const;
  void generateRandomPassword() const;
  void generatePassphrase(bool regenerateWords) const;
  // For the current type.
  void generate() const;
};

// The password as one run per user-perceived character, each with the colour of its kind
// (digits in the login colour, the symbol set in the alias colour, the rest in the text colour)
// and the language "vi".
std::vector<ui::TextRun> passwordRuns(std::string_view password);

// The picker's label of a separator ("Numbers and Symbols", ..., "Hyphens").
std::string_view separatorLabel(PassphraseWordSeparator separator);

}  // namespace AutoFillEngine
