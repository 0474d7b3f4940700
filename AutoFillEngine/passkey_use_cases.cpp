/*
 * Translates between the system's credential types and the passkey manager's records, in both
 * directions. For a registration, the request is checked and copied into a manager request, its
 * PRF inputs become salts, and the manager's answer is later turned into a system credential. For
 * an assertion, salts are chosen for the credential and the resulting keys are attached to the
 * finished credential. The OS version is checked where registration input is passed on and where
 * output is attached, not in the salt mapping, so requestAssertionPrfValues returns salts on older
 * systems too.
 */
#include "AutoFillEngine/passkey_use_cases.h"

#include <string_view>

#include "AutoFillEngine/errors.h"
#include "mobile/passkey/passkey_manager.h"
#include "platform/authentication_services/os_version.h"
#include "platform/cryptokit/cryptokit.h"

namespace AutoFillEngine {
namespace {

// The dereference relies on throwCoreError not returning. The shared pointer is then moved out of
// the result, leaving the caller as its holder.
std::shared_ptr<mobile::PasskeyManager> makeManager() {
  auto manager = mobile::PasskeyManager::create();
  if (!manager) throwCoreError(manager.error());
  return std::move(*manager);
}

Bytes bytesOf(const cryptokit::SHA256Digest& digest) { return Bytes(digest.bytes.begin(), digest.bytes.end()); }

cryptokit::SymmetricKey keyOf(const Bytes& bytes) { return cryptokit::SymmetricKey(bytes); }

// Keeps an absent second PRF result absent instead of making a key from no bytes.
std::optional<cryptokit::SymmetricKey> keyOf(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return keyOf(*bytes);
}

// One mapping for the creation and the assertion value types, which need only `first` and an
// optional `second`. Each salt is normalised by itself, so a 32-byte first input can pass
// unchanged beside a hashed second one.
template <class Values>
Values saltsOf(const AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues& input) {
  Values values;
  values.first = prfSalt(input.saltInput1);
  if (input.saltInput2) values.second = prfSalt(*input.saltInput2);
  return values;
}

}  // namespace

CreatePasskeyResponse CreatePasskey::execute(const AS::ASCredentialRequest& request) const {
  const auto* passkeyRequest = dynamic_cast<const AS::ASPasskeyCredentialRequest*>(&request);
  // A failed request cast skips the identity cast, so a non-null `identity` also proves that
  // `passkeyRequest` may be dereferenced below.
  const auto* identity =
      passkeyRequest ? dynamic_cast<const AS::ASPasskeyCredentialIdentity*>(passkeyRequest->credentialIdentity().get())
                     : nullptr;
  if (!identity) throw AutoFillError::canNotCompletePasskeyRegistration();
  auto manager = makeManager();
  passkey::CreatePasskeyIosRequest create;
  create.service_identifier = identity->serviceIdentifier().identifier;
  create.rp_id = identity->relyingPartyIdentifier();
  create.user_name = identity->userName();
  create.user_handle = identity->userHandle();
  create.client_data_hash = passkeyRequest->clientDataHash();
  create.supported_algorithms = passkeyRequest->supportedAlgorithms();
  // Before macOS 15 `prf` keeps its default, even when the request carries PRF input.
  if (AS::isMacOS15OrLater()) create.prf = registrationPrfInput(*passkeyRequest);
  auto created = manager->generate_ios_passkey(std::move(create));
  if (!created) throwCoreError(created.error());
  auto& r = *created;
  // The fields are given by position, so their order must follow the declaration of
  // CreatePasskeyResponse.
  return CreatePasskeyResponse{std::move(r.passkey),        std::move(r.key_id),          std::move(r.domain),
                               std::move(r.rp_id),          std::move(r.rp_name),         std::move(r.user_name),
                               std::move(r.user_display_name), std::move(r.user_id),      std::move(r.credential_id),
                               std::move(r.client_data_hash),  std::move(r.user_handle),  std::move(r.attestation_object),
                               std::move(r.prf)};
}

passkey::AuthenticateWithPasskeyIosResponse ResolvePasskeyChallenge::execute(
    passkey::AuthenticateWithPasskeyIosRequest request) const {
  auto manager = makeManager();
  auto response = manager->resolve_challenge_for_ios(std::move(request));
  if (!response) throwCoreError(response.error());
  return std::move(*response);
}

Bytes prfSalt(const Bytes& input) {
  if (input.size() == 32) return input;
  static constexpr std::string_view kLabel = "WebAuthn PRF";
  // The label view has no terminator, so the zero separator is appended by hand. A 31-byte input
  // gives 12 + 1 + 31 = 44 bytes to hash, and the digest is again 32 bytes.
  Bytes message(kLabel.begin(), kLabel.end());
  message.push_back(0);
  message.insert(message.end(), input.begin(), input.end());
  return bytesOf(cryptokit::SHA256::hash(message));
}

std::optional<passkey::CreatePasskeyPrfInput> registrationPrfInput(const AS::ASPasskeyCredentialRequest& request) {
  const auto& extension = request.extensionInput();
  const auto* registration = extension ? std::get_if<AS::ASPasskeyRegistrationCredentialExtensionInput>(&*extension) : nullptr;
  if (!registration || !registration->prf) return std::nullopt;
  passkey::CreatePasskeyPrfInput input;
  // When PRF is requested without values, the result is present with `eval` unset, which differs
  // from the nullopt above: support was asked for, but nothing is to be evaluated.
  if (registration->prf->inputValues) input.eval = saltsOf<passkey::CreatePasskeyPrfValues>(*registration->prf->inputValues);
  return input;
}

std::optional<passkey::AuthenticatePasskeyPrfIosValues> assertionPrfValues(
    const Bytes& credentialId, const AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput& input) {
  const AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues* chosen = nullptr;
  if (input.perCredentialInputValues && !input.perCredentialInputValues->empty()) {
    if (auto it = input.perCredentialInputValues->find(credentialId); it != input.perCredentialInputValues->end()) {
      chosen = &it->second;
    }
  }
  // An entry found for the credential replaces the general values as a whole: if it has one salt
  // and the general values have two, the second general salt is not used.
  if (!chosen && input.inputValues) chosen = &*input.inputValues;
  if (!chosen) return std::nullopt;
  return saltsOf<passkey::AuthenticatePasskeyPrfIosValues>(*chosen);
}

std::optional<passkey::AuthenticatePasskeyPrfIosValues> requestAssertionPrfValues(
    const Bytes& credentialId, const AS::ASPasskeyCredentialRequest& request) {
  const auto& extension = request.extensionInput();
  const auto* assertion = extension ? std::get_if<AS::ASPasskeyAssertionCredentialExtensionInput>(&*extension) : nullptr;
  if (!assertion || !assertion->prf) return std::nullopt;
  return assertionPrfValues(credentialId, *assertion->prf);
}

void attachAssertionPrfOutput(const std::optional<passkey::AuthenticatePasskeyPrfIosValues>& values,
                              AS::ASPasskeyAssertionCredential& credential) {
  if (!values || !AS::isMacOS15OrLater()) return;
  credential.extensionOutput = AS::ASPasskeyAssertionCredentialExtensionOutput{
      AS::ASAuthorizationPublicKeyCredentialPRFAssertionOutput{keyOf(values->first), keyOf(values->second)}};
}

std::optional<AS::ASAuthorizationPublicKeyCredentialPRFRegistrationOutput> registrationPrfOutput(
    const passkey::CreatePasskeyPrfOutput& prf) {
  if (!prf.supported) return std::nullopt;
  // A `second` without a `first` is dropped: such a result falls through to plain support.
  if (prf.first) return AS::ASAuthorizationPublicKeyCredentialPRFRegistrationOutput(keyOf(*prf.first), keyOf(prf.second));
  return AS::ASAuthorizationPublicKeyCredentialPRFRegistrationOutput::supported();
}

std::shared_ptr<AS::ASPasskeyRegistrationCredential> makeRegistrationCredential(const CreatePasskeyResponse& response) {
  // Only an absent `rpId` falls back to the name; one that is present but empty is kept.
  std::string relyingParty = response.rpId.value_or(response.rpName);
  if (!AS::isMacOS15OrLater()) {
    return std::make_shared<AS::ASPasskeyRegistrationCredential>(std::move(relyingParty), response.clientDataHash,
                                                                 response.credentialId, response.attestationObject);
  }
  AS::ASPasskeyRegistrationCredentialExtensionOutput output;
  // Without a PRF result the output object is still attached, with its `prf` unset.
  if (response.prf) output.prf = registrationPrfOutput(*response.prf);
  return std::make_shared<AS::ASPasskeyRegistrationCredential>(std::move(relyingParty), response.clientDataHash,
                                                               response.credentialId, response.attestationObject,
                                                               std::move(output));
}

}  // namespace AutoFillEngine
