/*
 * Models what a provider is asked for: a password, a one-time code, or a passkey assertion or
 * registration. A common base holds the identity and leaves the kind to type(); the passkey
 * request adds the data to be signed over and the limits on the answer. Fields are private and
 * read through const accessors, so a shared request can be read from several places without
 * copying. A separate parameter struct accompanies a credential list, where no single identity has
 * been chosen yet.
 */
#pragma once

// Credential requests: what the system asks a credential provider to answer. Immutable objects
// shared by std::shared_ptr<const ...>; the kind is the dynamic type and `type()`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/authentication_services/credential_identity.h"
#include "platform/authentication_services/prf.h"

namespace authentication_services {

using ASCOSEAlgorithmIdentifier = std::int64_t;
// "required", "preferred" or "discouraged".
using ASAuthorizationPublicKeyCredentialUserVerificationPreference = std::string;

// Four kinds for three request classes: assertion and registration share
// ASPasskeyCredentialRequest, so the dynamic type alone does not separate them.
enum class ASCredentialRequestType { password, passkeyAssertion, passkeyRegistration, oneTimeCode };

class ASCredentialRequest {
 public:
  virtual ~ASCredentialRequest() = default;
  virtual ASCredentialRequestType type() const = 0;
  // The identity the request is about (of any kind: the system decides).
  const std::shared_ptr<const ASCredentialIdentity>& credentialIdentity() const { return identity_; }

 protected:
  // The pointer is stored without a check, so a null identity comes back as null from
  // credentialIdentity().
  explicit ASCredentialRequest(std::shared_ptr<const ASCredentialIdentity> identity) : identity_(std::move(identity)) {}

 private:
  std::shared_ptr<const ASCredentialIdentity> identity_;
};

class ASPasswordCredentialRequest final : public ASCredentialRequest {
 public:
  explicit ASPasswordCredentialRequest(std::shared_ptr<const ASCredentialIdentity> identity)
      : ASCredentialRequest(std::move(identity)) {}
  ASCredentialRequestType type() const override { return ASCredentialRequestType::password; }
};

class ASOneTimeCodeCredentialRequest final : public ASCredentialRequest {
 public:
  explicit ASOneTimeCodeCredentialRequest(std::shared_ptr<const ASCredentialIdentity> identity)
      : ASCredentialRequest(std::move(identity)) {}
  ASCredentialRequestType type() const override { return ASCredentialRequestType::oneTimeCode; }
};

// A passkey assertion or registration.
class ASPasskeyCredentialRequest final : public ASCredentialRequest {
 public:
  // type comes last and defaults to assertion, so a registration must name it, and must then pass
  // extensionInput too, if only as std::nullopt. The constructor does not compare the two: the
  // caller has to pair a registration type with the registration alternative of the variant.
  ASPasskeyCredentialRequest(std::shared_ptr<const ASCredentialIdentity> identity, Bytes clientDataHash,
                             ASAuthorizationPublicKeyCredentialUserVerificationPreference userVerificationPreference,
                             std::vector<ASCOSEAlgorithmIdentifier> supportedAlgorithms,
                             std::optional<ASPasskeyCredentialExtensionInput> extensionInput = std::nullopt,
                             ASCredentialRequestType type = ASCredentialRequestType::passkeyAssertion)
      : ASCredentialRequest(std::move(identity)),
        client_data_hash_(std::move(clientDataHash)),
        user_verification_preference_(std::move(userVerificationPreference)),
        supported_algorithms_(std::move(supportedAlgorithms)),
        extension_input_(std::move(extensionInput)),
        type_(type) {}
  ASCredentialRequestType type() const override { return type_; }
  const Bytes& clientDataHash() const { return client_data_hash_; }
  const ASAuthorizationPublicKeyCredentialUserVerificationPreference& userVerificationPreference() const {
    return user_verification_preference_;
  }
  const std::vector<ASCOSEAlgorithmIdentifier>& supportedAlgorithms() const { return supported_algorithms_; }
  // macOS 15 or later; nothing before.
  const std::optional<ASPasskeyCredentialExtensionInput>& extensionInput() const { return extension_input_; }

 private:
  Bytes client_data_hash_;
  ASAuthorizationPublicKeyCredentialUserVerificationPreference user_verification_preference_;
  // COSE numbers, which are signed: ES256, for example, is -7. The order given by the caller is
  // kept.
  std::vector<ASCOSEAlgorithmIdentifier> supported_algorithms_;
  std::optional<ASPasskeyCredentialExtensionInput> extension_input_;
  ASCredentialRequestType type_;
};

// What the system gives with a credential list for a passkey assertion.
struct ASPasskeyCredentialRequestParameters {
  std::string relyingPartyIdentifier;
  // One hash serves whichever credential the user picks from the list.
  Bytes clientDataHash;
  ASAuthorizationPublicKeyCredentialUserVerificationPreference userVerificationPreference;
  // Credential identifiers the answer may use; in WebAuthn an empty list sets no such limit.
  std::vector<Bytes> allowedCredentials;
  // macOS 15 or later.
  std::optional<ASPasskeyAssertionCredentialExtensionInput> extensionInput;
  friend bool operator==(const ASPasskeyCredentialRequestParameters&, const ASPasskeyCredentialRequestParameters&) = default;
};

}  // namespace authentication_services
