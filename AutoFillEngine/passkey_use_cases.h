#pragma once

// The extension's side of the passkey manager: creating a passkey for a registration request,
// signing an assertion, and the mapping of the WebAuthn PRF extension between the system's
// types and the manager's records. Each operation makes a new PasskeyManager and drops it.

#include <memory>
#include <optional>

#include "AutoFillEngine/modes.h"
#include "common/passkey/records/records.h"
#include "platform/authentication_services/credential.h"
#include "platform/authentication_services/request.h"

namespace AutoFillEngine {

class CreatePasskeyUseCase {
 public:
  virtual ~CreatePasskeyUseCase() = default;
  // A new passkey for `request`, which must be an ASPasskeyCredentialRequest with a passkey
  // identity (else AutoFillError::canNotCompletePasskeyRegistration); the manager's failure
  // as CoreError.
  virtual CreatePasskeyResponse execute(const AS::ASCredentialRequest& request) const = 0;
};

class ResolvePasskeyChallengeUseCase {
 public:
  virtual ~ResolvePasskeyChallengeUseCase() = default;
  // The signed assertion for `request`; the manager's failure as CoreError.
  virtual passkey::AuthenticateWithPasskeyIosResponse execute(passkey::AuthenticateWithPasskeyIosRequest request) const = 0;
};

class CreatePasskey final : public CreatePasskeyUseCase {
 public:
  CreatePasskeyResponse execute(const AS::ASCredentialRequest& request) const override;
};

class ResolvePasskeyChallenge final : public ResolvePasskeyChallengeUseCase {
 public:
  passkey::AuthenticateWithPasskeyIosResponse execute(passkey::AuthenticateWithPasskeyIosRequest request) const override;
};

// The 32-byte salt the manager expects for one PRF input: a 32-byte input as it is, any other
// SHA-256("WebAuthn PRF" || 0x00 || input).
Bytes prfSalt(const Bytes& input);

// The PRF input of a registration request: none without a registration-kind PRF input; `eval`
// absent without input values; otherwise the salts of the input values.
std::optional<passkey::CreatePasskeyPrfInput> registrationPrfInput(const AS::ASPasskeyCredentialRequest& request);

// The salts for `credentialId`: its per-credential entry when there is one, else the general
// input values; none when neither exists.
std::optional<passkey::AuthenticatePasskeyPrfIosValues> assertionPrfValues(
    const Bytes& credentialId, const AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput& input);

// assertionPrfValues of the request's assertion-kind PRF input, or none.
std::optional<passkey::AuthenticatePasskeyPrfIosValues> requestAssertionPrfValues(
    const Bytes& credentialId, const AS::ASPasskeyCredentialRequest& request);

// Sets the credential's PRF output from `values` (macOS 15 or later, values present); otherwise
// leaves the credential untouched.
void attachAssertionPrfOutput(const std::optional<passkey::AuthenticatePasskeyPrfIosValues>& values,
                              AS::ASPasskeyAssertionCredential& credential);

// The system's PRF registration output for the manager's: none when unsupported; the evaluated
// keys when `first` is present; support alone otherwise.
std::optional<AS::ASAuthorizationPublicKeyCredentialPRFRegistrationOutput> registrationPrfOutput(
    const passkey::CreatePasskeyPrfOutput& prf);

// The registration credential for a new passkey: relying party `rpId`, else `rpName`; with
// the PRF output on macOS 15 or later, without extension output before.
std::shared_ptr<AS::ASPasskeyRegistrationCredential> makeRegistrationCredential(const CreatePasskeyResponse& response);

}  // namespace AutoFillEngine
