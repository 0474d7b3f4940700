/*
 * Holds the results a provider can return: a password, a one-time code, a passkey assertion or a
 * passkey registration. A credential is filled by its constructor and given to the matching
 * completion method of the extension context, which takes it as a pointer to const. The fields are
 * public and mutable, so any change has to come before that hand-over.
 */
#pragma once

// Credentials: what a credential provider hands back to complete a request. Shared by
// std::shared_ptr; the kind is the dynamic type. None of them prints its secret.

#include <memory>
#include <optional>
#include <string>

#include "platform/authentication_services/credential_identity.h"
#include "platform/authentication_services/prf.h"

namespace authentication_services {

class ASAuthorizationCredential {
 public:
  // Being virtual, it makes the hierarchy polymorphic, so dynamic_cast can find the kind behind a
  // base pointer.
  virtual ~ASAuthorizationCredential() = default;
};

class ASPasswordCredential final : public ASAuthorizationCredential {
 public:
  ASPasswordCredential(std::string user, std::string password) : user(std::move(user)), password(std::move(password)) {}
  std::string user;
  std::string password;
};

class ASOneTimeCodeCredential final : public ASAuthorizationCredential {
 public:
  explicit ASOneTimeCodeCredential(std::string code) : code(std::move(code)) {}
  std::string code;
};

class ASPasskeyAssertionCredential final : public ASAuthorizationCredential {
 public:
  // Four of the six arguments after the first are also Bytes, so swapping two of them still
  // compiles; keep to this order. The extension output is no argument and stays empty until it is
  // assigned.
  ASPasskeyAssertionCredential(Bytes userHandle, std::string relyingParty, Bytes signature, Bytes clientDataHash,
                               Bytes authenticatorData, Bytes credentialID)
      : userHandle(std::move(userHandle)),
        relyingParty(std::move(relyingParty)),
        signature(std::move(signature)),
        clientDataHash(std::move(clientDataHash)),
        authenticatorData(std::move(authenticatorData)),
        credentialID(std::move(credentialID)) {}
  Bytes userHandle;
  std::string relyingParty;
  Bytes signature;
  Bytes clientDataHash;
  Bytes authenticatorData;
  Bytes credentialID;
  // macOS 15 or later.
  std::optional<ASPasskeyAssertionCredentialExtensionOutput> extensionOutput;
};

class ASPasskeyRegistrationCredential final : public ASAuthorizationCredential {
 public:
  // Before macOS 15: no extension output.
  ASPasskeyRegistrationCredential(std::string relyingParty, Bytes clientDataHash, Bytes credentialID,
                                  Bytes attestationObject)
      : relyingParty(std::move(relyingParty)),
        clientDataHash(std::move(clientDataHash)),
        credentialID(std::move(credentialID)),
        attestationObject(std::move(attestationObject)) {}
  // macOS 15 or later.
  ASPasskeyRegistrationCredential(std::string relyingParty, Bytes clientDataHash, Bytes credentialID,
                                  Bytes attestationObject, ASPasskeyRegistrationCredentialExtensionOutput extensionOutput)
      : ASPasskeyRegistrationCredential(std::move(relyingParty), std::move(clientDataHash), std::move(credentialID),
                                        std::move(attestationObject)) {
    // A delegating constructor cannot initialize members itself, so the output is set here;
    // `this->` is needed because the parameter hides the field.
    this->extensionOutput = std::move(extensionOutput);
  }
  std::string relyingParty;
  Bytes clientDataHash;
  Bytes credentialID;
  Bytes attestationObject;
  std::optional<ASPasskeyRegistrationCredentialExtensionOutput> extensionOutput;
};

}  // namespace authentication_services
