#pragma once

// The WebAuthn Level 3 creation and request options as this system reads them from their JSON
// form. Enumeration-valued members stay texts: WebAuthn asks clients to ignore values they do not
// know, which the client steps do when they interpret them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace passkey {

using Bytes = std::vector<std::uint8_t>;

struct RelyingPartyEntity {
  std::optional<std::string> id;
  std::string name;
  friend bool operator==(const RelyingPartyEntity&, const RelyingPartyEntity&) = default;
};

struct UserEntity {
  Bytes id;
  std::string name;
  std::string display_name;
  friend bool operator==(const UserEntity&, const UserEntity&) = default;
};

struct CredentialParameters {
  std::string type;
  std::int64_t alg = 0;
  friend bool operator==(const CredentialParameters&, const CredentialParameters&) = default;
};

struct CredentialDescriptor {
  std::string type;
  Bytes id;
  std::optional<std::vector<std::string>> transports;
  friend bool operator==(const CredentialDescriptor&, const CredentialDescriptor&) = default;
};

struct AuthenticatorSelection {
  std::optional<std::string> authenticator_attachment;
  std::optional<std::string> resident_key;
  bool require_resident_key = false;
  std::string user_verification = "preferred";
  friend bool operator==(const AuthenticatorSelection&, const AuthenticatorSelection&) = default;
};

// PRF values as a relying party gives them (or, under "prfAlreadyHashed", the salts themselves).
struct PrfValues {
  Bytes first;
  std::optional<Bytes> second;
  friend bool operator==(const PrfValues&, const PrfValues&) = default;
};

struct PrfInputs {
  std::optional<PrfValues> eval;
  // Keys are credential identifiers as the request wrote them (base64url text), in its order.
  std::optional<std::vector<std::pair<std::string, PrfValues>>> eval_by_credential;
  friend bool operator==(const PrfInputs&, const PrfInputs&) = default;
};

// The client-extension inputs this system acts on; every other member is ignored.
struct ExtensionInputs {
  std::optional<bool> cred_props;
  std::optional<PrfInputs> prf;
  std::optional<PrfInputs> prf_already_hashed;
  friend bool operator==(const ExtensionInputs&, const ExtensionInputs&) = default;
};

struct CreationOptions {
  RelyingPartyEntity rp;
  UserEntity user;
  Bytes challenge;
  std::vector<CredentialParameters> pub_key_cred_params;
  std::optional<std::uint32_t> timeout;
  std::vector<CredentialDescriptor> exclude_credentials;
  std::optional<AuthenticatorSelection> authenticator_selection;
  std::vector<std::string> hints;
  std::string attestation = "none";
  std::vector<std::string> attestation_formats;
  std::optional<ExtensionInputs> extensions;
  friend bool operator==(const CreationOptions&, const CreationOptions&) = default;
};

struct RequestOptions {
  Bytes challenge;
  std::optional<std::uint32_t> timeout;
  std::optional<std::string> rp_id;
  std::vector<CredentialDescriptor> allow_credentials;
  std::string user_verification = "preferred";
  std::vector<std::string> hints;
  std::string attestation = "none";
  std::vector<std::string> attestation_formats;
  std::optional<ExtensionInputs> extensions;
  friend bool operator==(const RequestOptions&, const RequestOptions&) = default;
};

}  // namespace passkey
