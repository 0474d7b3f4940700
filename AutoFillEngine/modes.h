#pragma once

// The small values the engine's parts hand each other: what the system asked (AutoFillMode),
// what the user chose in the login list (AutoFillAction), a newly created passkey
// (CreatePasskeyResponse) and what completes a request (CredentialProviderRequest).
// Enumerations with payloads are a std::variant inside a struct, made with functions named as
// the cases: AutoFillMode::autoFill(request), AutoFillAction::cancel().

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AutoFillEngine/models.h"
#include "common/passkey/records/records.h"
#include "platform/authentication_services/credential.h"
#include "platform/authentication_services/request.h"

namespace AutoFillEngine {

namespace AS = authentication_services;
using Bytes = std::vector<std::uint8_t>;
using CredentialRequest = std::shared_ptr<const AS::ASCredentialRequest>;

struct AutoFillMode {
  struct AutoFill {
    CredentialRequest request;
  };
  struct AutoFillWithoutInteraction {
    CredentialRequest request;
  };
  struct ShowAllLogins {
    std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers;
    std::optional<AS::ASPasskeyCredentialRequestParameters> requestParameters;
  };
  struct PasskeyRegistration {
    CredentialRequest request;
  };
  struct ShowOneTimeCodes {
    std::vector<AS::ASCredentialServiceIdentifier> serviceIdentifiers;
  };
  struct Configuration {};
  struct TextInsertion {};

  using Value = std::variant<AutoFill, AutoFillWithoutInteraction, ShowAllLogins, PasskeyRegistration, ShowOneTimeCodes,
                             Configuration, TextInsertion>;
  Value value;

  static AutoFillMode autoFill(CredentialRequest request) { return {AutoFill{std::move(request)}}; }
  static AutoFillMode autoFillWithoutInteraction(CredentialRequest request) {
    return {AutoFillWithoutInteraction{std::move(request)}};
  }
  static AutoFillMode showAllLogins(std::vector<AS::ASCredentialServiceIdentifier> identifiers,
                                    std::optional<AS::ASPasskeyCredentialRequestParameters> parameters) {
    return {ShowAllLogins{std::move(identifiers), std::move(parameters)}};
  }
  static AutoFillMode passkeyRegistration(CredentialRequest request) { return {PasskeyRegistration{std::move(request)}}; }
  static AutoFillMode showOneTimeCodes(std::vector<AS::ASCredentialServiceIdentifier> identifiers) {
    return {ShowOneTimeCodes{std::move(identifiers)}};
  }
  static AutoFillMode configuration() { return {Configuration{}}; }
  static AutoFillMode textInsertion() { return {TextInsertion{}}; }
};

struct AutoFillAction {
  struct AutofillPassword {
    LoginUiModel login;
    std::optional<std::string> associatedUrl;
  };
  struct AuthenticatePasskey {
    LoginUiModel login;
    PasskeyUiModel passkey;
    AS::ASPasskeyCredentialRequestParameters parameters;
  };
  struct RegisterPasskey {
    LoginUiModel login;
    CredentialRequest request;
  };
  struct Cancel {};

  using Value = std::variant<AutofillPassword, AuthenticatePasskey, RegisterPasskey, Cancel>;
  Value value;

  static AutoFillAction autofillPassword(LoginUiModel login, std::optional<std::string> associatedUrl) {
    return {AutofillPassword{std::move(login), std::move(associatedUrl)}};
  }
  static AutoFillAction authenticatePasskey(LoginUiModel login, PasskeyUiModel passkey,
                                            AS::ASPasskeyCredentialRequestParameters parameters) {
    return {AuthenticatePasskey{std::move(login), std::move(passkey), std::move(parameters)}};
  }
  static AutoFillAction registerPasskey(LoginUiModel login, CredentialRequest request) {
    return {RegisterPasskey{std::move(login), std::move(request)}};
  }
  static AutoFillAction cancel() { return {Cancel{}}; }
};

// The login list's outcome: the user's decision, or the error that ended the list (a locked
// host, a login gone missing).
using LoginListResult = std::expected<AutoFillAction, std::exception_ptr>;

// A passkey the engine has just created (not the core library's record of the same name).
struct CreatePasskeyResponse {
  Bytes passkey;  // the stored passkey format
  std::string keyId;
  std::string domain;
  std::optional<std::string> rpId;
  std::string rpName;
  std::string userName;
  std::string userDisplayName;
  Bytes userId;
  Bytes credentialId;
  Bytes clientDataHash;
  std::optional<Bytes> userHandle;
  Bytes attestationObject;
  std::optional<passkey::CreatePasskeyPrfOutput> prf;

  friend bool operator==(const CreatePasskeyResponse&, const CreatePasskeyResponse&) = default;
};

// What completes a request: a credential for the system, or a text to insert (never built).
struct CredentialProviderRequest {
  struct AutoFill {
    std::shared_ptr<const AS::ASAuthorizationCredential> credential;
  };
  struct TextInsertion {
    std::string text;
  };
  std::variant<AutoFill, TextInsertion> value;

  static CredentialProviderRequest autoFill(std::shared_ptr<const AS::ASAuthorizationCredential> credential) {
    return {AutoFill{std::move(credential)}};
  }
  static CredentialProviderRequest textInsertion(std::string text) { return {TextInsertion{std::move(text)}}; }
};

}  // namespace AutoFillEngine

template <>
struct std::hash<AutoFillEngine::CreatePasskeyResponse> {
  // Over all thirteen fields in order; an absent optional hashes as absent.
  std::size_t operator()(const AutoFillEngine::CreatePasskeyResponse& r) const noexcept;
};
