#pragma once

// The values the engine hands to the screens and takes back: the host's state, login rows with
// their passkeys, the new-login form's custom fields, password strengths, the generator's
// choices and the login list's sort order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AutoFillEngine/wall_clock.h"
#include "Core/records.h"

namespace AutoFillEngine {

struct HostAppState {
  bool isRunning = false;
  bool isUnlocked = false;
  bool passkeysDisabled = false;
};

struct PasskeyUiModel {
  std::string keyId;
  std::string rpId;
  std::string userName;
  std::string userHandle;
  std::string credentialId;
  std::string domain;
  Date creationDate;
  std::string creationDateString;  // empty when no display text can be made
  std::string deviceName;
  std::string appVersion;

  const std::string& id() const { return keyId; }
  friend bool operator==(const PasskeyUiModel&, const PasskeyUiModel&) = default;
};

struct LoginUiModel {
  std::string id;  // shareId "::" itemId
  std::string itemId;
  std::string shareId;
  std::string title;
  std::string emailOrUsername;
  std::int64_t matchScore = 0;
  bool twoFaEnabled = false;
  bool shared = false;
  Date creationDate;
  std::optional<std::string> creationDateString;
  Date modificationDate;
  std::optional<std::string> modificationDateString;
  std::optional<Date> lastAutofilledDate;
  std::optional<std::string> lastAutofilledDateString;
  std::vector<PasskeyUiModel> passkeys;

  // lastAutofilledDate, or 1970-01-01 00:00:00 UTC when never used: the list's sort key.
  Date lastAutofilledSortDate() const { return lastAutofilledDate.value_or(Date{}); }
  friend bool operator==(const LoginUiModel&, const LoginUiModel&) = default;
};

// The row of `login` with `matchScore`, its dates and their display texts as seen from now().
LoginUiModel makeLoginUiModel(const Core::BridgedLogin& login, std::int64_t matchScore);

enum class CustomFieldType { text, totp, hidden, date };
inline constexpr std::array<CustomFieldType, 4> kAllCustomFieldTypes = {CustomFieldType::text, CustomFieldType::totp,
                                                                         CustomFieldType::hidden, CustomFieldType::date};

struct CustomFieldUiModel {
  std::string id;
  CustomFieldType type = CustomFieldType::text;
  std::string title;
  std::string value;
  Date date;
};

enum class PasswordStrength { vulnerable, weak, strong };
// "Vulnerable", "Weak" or "Strong", looked up in the engine's bundle.
std::string title(PasswordStrength strength);

enum class PasswordType : std::int64_t { random = 0, memorable = 1 };

enum class PassphraseWordSeparator : std::int64_t {
  numbersAndSymbols = 0,
  numbers = 1,
  underscores = 2,
  commas = 3,
  periods = 4,
  spaces = 5,
  hyphens = 6,
};
inline constexpr std::array<PassphraseWordSeparator, 7> kAllPassphraseWordSeparators = {
    PassphraseWordSeparator::numbersAndSymbols, PassphraseWordSeparator::numbers, PassphraseWordSeparator::underscores,
    PassphraseWordSeparator::commas,            PassphraseWordSeparator::periods, PassphraseWordSeparator::spaces,
    PassphraseWordSeparator::hyphens};

enum class SortOption : std::int64_t {
  titleForward = 0,
  titleReverse = 1,
  lastAutofilledForward = 2,
  lastAutofilledReverse = 3,
  modificationForward = 4,
  modificationReverse = 5,
  creationForward = 6,
  creationReverse = 7,
};

// init(rawValue:): the case of a raw value, or nothing outside the listed range.
std::optional<PasswordType> passwordTypeFromRawValue(std::int64_t raw);
std::optional<PassphraseWordSeparator> passphraseWordSeparatorFromRawValue(std::int64_t raw);
std::optional<SortOption> sortOptionFromRawValue(std::int64_t raw);

template <class Enum>
constexpr std::int64_t rawValue(Enum value) {
  return static_cast<std::int64_t>(value);
}

}  // namespace AutoFillEngine
