/*
 * Builds the login rows shown on screen from the host's records, names password strengths, and
 * turns raw integers back into enumeration cases. Seconds since 1970 become dates first, then
 * display texts, which are measured from a single reading of the clock. Raw values pass through
 * one shared range check.
 */
#include "AutoFillEngine/models.h"

#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/engine_bundle.h"

namespace AutoFillEngine {
namespace {

Date dateOf(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

// Only the two ends are checked, so the cases of Enum must run from 0 to last without gaps. With
// last 1, the raw values 0 and 1 convert, while -1 and 2 give nothing.
template <class Enum>
std::optional<Enum> inRange(std::int64_t raw, std::int64_t last) {
  if (raw < 0 || raw > last) return std::nullopt;
  return static_cast<Enum>(raw);
}

}  // namespace

LoginUiModel makeLoginUiModel(const Core::BridgedLogin& login, std::int64_t matchScore) {
  // Read once, so that every relative text in the row, passkeys included, counts from the same
  // moment.
  const Date reference = now();
  LoginUiModel model;
  model.id = login.shareId + "::" + login.itemId;
  model.itemId = login.itemId;
  model.shareId = login.shareId;
  model.title = login.title;
  model.emailOrUsername = login.emailOrUsername;
  model.matchScore = matchScore;
  model.twoFaEnabled = login.hasTotp;
  model.shared = login.shared;
  model.creationDate = dateOf(login.createTime);
  model.modificationDate = dateOf(login.modifyTime);
  if (login.lastUseTime >= 1) model.lastAutofilledDate = dateOf(login.lastUseTime);
  model.passkeys.reserve(login.passkeys.size());
  for (const auto& passkey : login.passkeys) {
    const Date created = dateOf(passkey.createTime);
    // Initialised by position: the order must follow the fields of PasskeyUiModel, since two
    // swapped strings would still compile.
    model.passkeys.push_back(PasskeyUiModel{passkey.keyId, passkey.rpId, passkey.userName, passkey.userHandle,
                                            passkey.credentialId, passkey.domain, created,
                                            dateDisplayText(created, reference).value_or(""), passkey.deviceName,
                                            passkey.appVersion});
  }
  model.creationDateString = dateDisplayText(model.creationDate, reference);
  model.modificationDateString = dateDisplayText(model.modificationDate, reference);
  if (model.lastAutofilledDate) model.lastAutofilledDateString = dateDisplayText(*model.lastAutofilledDate, reference);
  return model;
}

std::string title(PasswordStrength strength) {
  switch (strength) {
    case PasswordStrength::vulnerable: return engineLocalizedString("Vulnerable");
    case PasswordStrength::weak: return engineLocalizedString("Weak");
    case PasswordStrength::strong: return engineLocalizedString("Strong");
  }
  return {};
}

// The bound is the raw value of the last case and must move when a case is added.
std::optional<PasswordType> passwordTypeFromRawValue(std::int64_t raw) { return inRange<PasswordType>(raw, 1); }
std::optional<PassphraseWordSeparator> passphraseWordSeparatorFromRawValue(std::int64_t raw) {
  return inRange<PassphraseWordSeparator>(raw, 6);
}
std::optional<SortOption> sortOptionFromRawValue(std::int64_t raw) { return inRange<SortOption>(raw, 7); }

}  // namespace AutoFillEngine
