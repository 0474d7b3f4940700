#pragma once

// The system's own authenticator: one slot for one passkey, the seven algorithms, the PRF
// secret, and a user check that never prompts. Make-credential and get-assertion follow CTAP2
// and answer a CTAP2 status on failure.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/passkey/cose/cose_key.h"
#include "common/passkey/keys/keys.h"
#include "common/passkey/prf/prf.h"
#include "common/passkey/webauthn/options.h"

namespace passkey {

inline constexpr std::size_t kCredentialIdSize = 16;
inline constexpr std::size_t kPrfSecretSize = 32;
inline constexpr std::uint8_t kStatusCredentialExcluded = 25;  // CTAP2_ERR_CREDENTIAL_EXCLUDED

struct StoredPrfSecret {
  base::SecretBytes cred_with_uv;
  std::optional<base::SecretBytes> cred_without_uv;
  friend bool operator==(const StoredPrfSecret&, const StoredPrfSecret&) = default;
};

// A passkey as the authenticator holds it: its COSE key with the private part, and its metadata.
struct Passkey {
  cose::CoseKey key;
  Bytes credential_id;
  std::string rp_id;
  std::optional<Bytes> user_handle;
  std::optional<std::string> user_name;
  std::optional<std::string> user_display_name;
  std::optional<std::uint32_t> counter;
  std::optional<StoredPrfSecret> prf_secret;
  friend bool operator==(const Passkey&, const Passkey&) = default;
};

// The COSE key of a key pair as a passkey stores it: kty, alg, then EC2 -1 = 1 (P-256), -2 x,
// -3 y, -4 d; OKP -1 = 6 (Ed25519), -2 x, -4 d; AKP -1 public key, -2 seed. No kid, kops, biv.
cose::CoseKey cose_key_from_key_pair(const RawKeyPair& key);

// The key pair of a stored COSE key: UnsupportedAlgorithm when its algorithm is not one of the
// seven, MalformedKey when its type or parameters do not fit that algorithm.
std::expected<RawKeyPair, KeyError> key_pair_from_cose_key(const cose::CoseKey& key);

struct UserCheck {
  bool present = false;
  bool verified = false;
};

// Answers at once that the user is present and verified, whatever was asked: the host platform
// has already confirmed the user before the manager is called.
UserCheck confirm_user(bool user_verification_requested);

// Holds nothing or one passkey.
class CredentialStore {
 public:
  static constexpr bool kEveryCredentialDiscoverable = true;

  void save(Passkey passkey) { slot_ = std::move(passkey); }

  // The slot's passkey when it is filled, belongs to `rp_id` (an empty stored relying-party
  // identifier belongs to any; others compare ASCII case-insensitively) and, when `ids` is not
  // empty, its identifier is among them; otherwise status 46.
  std::expected<const Passkey*, std::uint8_t> find(std::string_view rp_id,
                                                   std::span<const CredentialDescriptor> ids) const;

  const std::optional<Passkey>& slot() const { return slot_; }
  std::optional<Passkey> take() { return std::exchange(slot_, std::nullopt); }

 private:
  std::optional<Passkey> slot_;
};

struct AuthenticatorInfo {
  std::array<std::uint8_t, 16> aaguid{};
  std::vector<std::int64_t> algorithms;
  std::vector<std::string> extensions;
  bool resident_keys = false;
};

struct MakeCredentialRequest {
  Bytes client_data_hash;
  RelyingPartyEntity rp;  // rp.id is the effective relying-party identifier
  UserEntity user;
  std::vector<CredentialParameters> parameters;
  std::vector<CredentialDescriptor> exclude_credentials;
  bool resident_key = false;
  bool user_verification = false;
  bool user_presence = true;
  std::optional<RegistrationPrfInput> prf;
};

struct MakeCredentialResponse {
  Bytes authenticator_data;
  Bytes attestation_object;
  Bytes credential_id;
  std::int64_t algorithm = 0;
  Bytes public_key_info;           // SubjectPublicKeyInfo DER
  bool prf_enabled = false;        // a PRF secret was created
  std::optional<PrfOutput> prf_results;
};

struct GetAssertionRequest {
  std::string rp_id;
  Bytes client_data_hash;
  std::vector<CredentialDescriptor> allow_credentials;
  bool user_verification = false;
  bool user_presence = true;
  std::optional<AuthenticatorPrfInput> prf;
};

struct GetAssertionResponse {
  Bytes credential_id;
  Bytes authenticator_data;
  Bytes signature;
  std::optional<Bytes> user_handle;
  std::optional<PrfOutput> prf_results;
};

class Authenticator {
 public:
  explicit Authenticator(std::optional<Passkey> stored = std::nullopt);

  AuthenticatorInfo info() const;

  std::expected<MakeCredentialResponse, std::uint8_t> make_credential(const MakeCredentialRequest& request);
  std::expected<GetAssertionResponse, std::uint8_t> get_assertion(const GetAssertionRequest& request) const;

  CredentialStore& store() { return store_; }

 private:
  CredentialStore store_;
};

}  // namespace passkey
