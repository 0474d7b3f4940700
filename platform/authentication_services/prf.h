/*
 * Holds the PRF values that travel with passkey requests and credentials, as plain data compared
 * member by member. Inputs carry salts and outputs carry the symmetric keys evaluated from them,
 * with separate types for assertion and registration. Each kind is wrapped in an extension struct
 * whose optional prf tells whether the extension is present at all, and the two input wrappers
 * form the variant a passkey request carries.
 */
#pragma once

// The WebAuthn PRF extension as the system hands it to a credential provider (macOS 15 or
// later): inputs in requests, outputs on credentials. Large-blob inputs and outputs are not
// modelled: the system leaves them empty.

#include <map>
#include <optional>
#include <variant>

#include "platform/authentication_services/credential_identity.h"
#include "platform/cryptokit/cryptokit.h"

namespace authentication_services {

struct ASAuthorizationPublicKeyCredentialPRFAssertionInput {
  // One or two salts; the first is required. An absent second salt and an empty one compare as
  // different.
  struct InputValues {
    Bytes saltInput1;
    std::optional<Bytes> saltInput2;
    friend bool operator==(const InputValues&, const InputValues&) = default;
  };
  // Applies to credentials without an entry of their own in the map below, as in WebAuthn. An
  // absent map and an empty one are not equal.
  std::optional<InputValues> inputValues;
  // Per credential identifier.
  std::optional<std::map<Bytes, InputValues>> perCredentialInputValues;
  friend bool operator==(const ASAuthorizationPublicKeyCredentialPRFAssertionInput&,
                         const ASAuthorizationPublicKeyCredentialPRFAssertionInput&) = default;
};

// Has no map per credential, since the credential does not exist yet when it is being registered.
// A present input without values still differs from an absent prf: the extension is asked for,
// with nothing to evaluate.
struct ASAuthorizationPublicKeyCredentialPRFRegistrationInput {
  std::optional<ASAuthorizationPublicKeyCredentialPRFAssertionInput::InputValues> inputValues;
  friend bool operator==(const ASAuthorizationPublicKeyCredentialPRFRegistrationInput&,
                         const ASAuthorizationPublicKeyCredentialPRFRegistrationInput&) = default;
};

struct ASAuthorizationPublicKeyCredentialPRFAssertionOutput {
  cryptokit::SymmetricKey first;
  // Answers the second salt, if one was given; the type itself does not enforce the match.
  std::optional<cryptokit::SymmetricKey> second;
  friend bool operator==(const ASAuthorizationPublicKeyCredentialPRFAssertionOutput&,
                         const ASAuthorizationPublicKeyCredentialPRFAssertionOutput&) = default;
};

struct ASAuthorizationPublicKeyCredentialPRFRegistrationOutput {
  // Both constructors set this to true, so the initial false does not show in a newly built
  // object.
  bool isSupported = false;
  std::optional<cryptokit::SymmetricKey> first;
  std::optional<cryptokit::SymmetricKey> second;

  // Support with evaluated values.
  ASAuthorizationPublicKeyCredentialPRFRegistrationOutput(cryptokit::SymmetricKey first,
                                                          std::optional<cryptokit::SymmetricKey> second)
      : isSupported(true), first(std::move(first)), second(std::move(second)) {}
  // Support without values.
  static ASAuthorizationPublicKeyCredentialPRFRegistrationOutput supported() {
    return ASAuthorizationPublicKeyCredentialPRFRegistrationOutput();
  }
  friend bool operator==(const ASAuthorizationPublicKeyCredentialPRFRegistrationOutput&,
                         const ASAuthorizationPublicKeyCredentialPRFRegistrationOutput&) = default;

 private:
  // Private so that other code must write supported(), which makes an output without keys a
  // visible choice.
  ASAuthorizationPublicKeyCredentialPRFRegistrationOutput() : isSupported(true) {}
};

struct ASPasskeyAssertionCredentialExtensionInput {
  std::optional<ASAuthorizationPublicKeyCredentialPRFAssertionInput> prf;
  friend bool operator==(const ASPasskeyAssertionCredentialExtensionInput&,
                         const ASPasskeyAssertionCredentialExtensionInput&) = default;
};

// A type of its own, though it has the same shape as the assertion's, so that the variant below
// can tell the two kinds apart.
struct ASPasskeyRegistrationCredentialExtensionInput {
  std::optional<ASAuthorizationPublicKeyCredentialPRFRegistrationInput> prf;
  friend bool operator==(const ASPasskeyRegistrationCredentialExtensionInput&,
                         const ASPasskeyRegistrationCredentialExtensionInput&) = default;
};

// A passkey request's extension input: of the assertion or of the registration kind.
using ASPasskeyCredentialExtensionInput =
    std::variant<ASPasskeyAssertionCredentialExtensionInput, ASPasskeyRegistrationCredentialExtensionInput>;

struct ASPasskeyAssertionCredentialExtensionOutput {
  std::optional<ASAuthorizationPublicKeyCredentialPRFAssertionOutput> prf;
  friend bool operator==(const ASPasskeyAssertionCredentialExtensionOutput&,
                         const ASPasskeyAssertionCredentialExtensionOutput&) = default;
};

struct ASPasskeyRegistrationCredentialExtensionOutput {
  std::optional<ASAuthorizationPublicKeyCredentialPRFRegistrationOutput> prf;
  friend bool operator==(const ASPasskeyRegistrationCredentialExtensionOutput&,
                         const ASPasskeyRegistrationCredentialExtensionOutput&) = default;
};

}  // namespace authentication_services
