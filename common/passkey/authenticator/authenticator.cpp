/*
 * Creates passkeys and signs assertions with them, looking credentials up in a store with a single
 * slot. Creation generates a raw key pair, keeps it in the slot as a COSE key and returns the
 * public half with the authenticator data. An assertion finds the slot's passkey, turns its COSE
 * key back into a raw pair and signs with it. The two key conversions must therefore stay exact
 * inverses, or stored passkeys stop working. Failures travel as status bytes in std::expected.
 */
#include "common/passkey/authenticator/authenticator.h"

#include <algorithm>

#include "common/crypto/digest.h"
#include "common/passkey/authenticator/authenticator_data.h"
#include "common/passkey/webauthn/client_error.h"

namespace passkey {
namespace {

constexpr std::int64_t kCurveP256 = 1;
constexpr std::int64_t kCurveEd25519 = 6;

// Folds only A to Z, so other bytes must match exactly. The four-iterator form of std::equal also
// compares lengths, so a prefix does not count as equal.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

cose::CborValue bytes_value(std::span<const std::uint8_t> b) { return cose::CborValue(base::SecretBytes(b.begin(), b.end())); }

// Returns the first value under an integer label and passes over labels of other types. The
// pointer refers into the key and is valid only while its params stay unchanged.
const cose::CborValue* param(const cose::CoseKey& key, std::int64_t label) {
  for (const auto& [l, v] : key.params) {
    if (const auto* i = std::get_if<std::int64_t>(&l); i != nullptr && *i == label) return &v;
  }
  return nullptr;
}

// Null both for a missing label and for a value that is not a byte string, so callers treat the
// two alike.
const base::SecretBytes* bytes_param(const cose::CoseKey& key, std::int64_t label) {
  const cose::CborValue* v = param(key, label);
  return v == nullptr ? nullptr : std::get_if<base::SecretBytes>(v);
}

// Labels are held as 64-bit integers but integer values as Int128, so the value has to be looked
// up by that type.
bool int_param_is(const cose::CoseKey& key, std::int64_t label, std::int64_t expected) {
  const cose::CborValue* v = param(key, label);
  const auto* i = v == nullptr ? nullptr : std::get_if<cose::Int128>(v);
  return i != nullptr && *i == expected;
}

// Takes the number from a registered or a private-use algorithm. Any other form yields nothing,
// which key_pair_from_cose_key reports as unsupported.
std::optional<std::int64_t> algorithm_number(const cose::CoseKey& key) {
  if (!key.algorithm) return std::nullopt;
  if (const auto* a = std::get_if<cose::Algorithm>(&*key.algorithm)) return static_cast<std::int64_t>(*a);
  if (const auto* p = std::get_if<cose::PrivateUseAlgorithm>(&*key.algorithm)) return p->number;
  return std::nullopt;
}

Bytes to_bytes(const base::SecretBytes& b) { return Bytes(b.begin(), b.end()); }

}  // namespace

// Writes the private part d along with the public values, so the result is for storage; what
// leaves in a response is built by cose_public_key instead.
cose::CoseKey cose_key_from_key_pair(const RawKeyPair& key) {
  cose::CoseKey out;
  out.algorithm = cose::algorithm_from_number(key.alg);
  switch (key.kind) {
    case KeyKind::P256:
      out.key_type = cose::KeyType::EC2;
      out.params.emplace_back(std::int64_t{-1}, cose::CborValue(cose::Int128{kCurveP256}));
      out.params.emplace_back(std::int64_t{-2}, bytes_value(key.x));
      out.params.emplace_back(std::int64_t{-3}, bytes_value(key.y));
      out.params.emplace_back(std::int64_t{-4}, cose::CborValue(key.d));
      break;
    case KeyKind::Ed25519:
      out.key_type = cose::KeyType::OKP;
      out.params.emplace_back(std::int64_t{-1}, cose::CborValue(cose::Int128{kCurveEd25519}));
      out.params.emplace_back(std::int64_t{-2}, bytes_value(key.x));
      out.params.emplace_back(std::int64_t{-4}, cose::CborValue(key.d));
      break;
    // Here -1 is the public key and -2 the private one, while in the two cases above -2 is the
    // public x. The kind must be known before a label can be interpreted.
    default:
      out.key_type = cose::KeyType::AKP;
      out.params.emplace_back(std::int64_t{-1}, bytes_value(key.x));
      out.params.emplace_back(std::int64_t{-2}, cose::CborValue(key.d));
      break;
  }
  return out;
}

// The algorithm selects the kind, and the key type must then agree with it. An unknown algorithm
// is UnsupportedAlgorithm; a wrong type, curve or missing parameter is MalformedKey. get_assertion
// turns these into different statuses.
std::expected<RawKeyPair, KeyError> key_pair_from_cose_key(const cose::CoseKey& key) {
  const auto alg = algorithm_number(key);
  const auto kind = alg ? key_kind(*alg) : std::nullopt;
  if (!kind) return std::unexpected(KeyError::UnsupportedAlgorithm);
  const auto* type = std::get_if<cose::KeyType>(&key.key_type);
  if (type == nullptr || static_cast<std::int64_t>(*type) != cose_key_type(*kind)) {
    return std::unexpected(KeyError::MalformedKey);
  }
  RawKeyPair out;
  out.alg = *alg;
  out.kind = *kind;
  const base::SecretBytes* x = nullptr;
  const base::SecretBytes* d = nullptr;
  switch (*kind) {
    case KeyKind::P256: {
      const base::SecretBytes* y = bytes_param(key, -3);
      x = bytes_param(key, -2);
      d = bytes_param(key, -4);
      // Only this kind has a y, so it is checked here, while x and d are checked once for all
      // kinds after the switch.
      if (!int_param_is(key, -1, kCurveP256) || y == nullptr) return std::unexpected(KeyError::MalformedKey);
      out.y = to_bytes(*y);
      break;
    }
    case KeyKind::Ed25519:
      x = bytes_param(key, -2);
      d = bytes_param(key, -4);
      if (!int_param_is(key, -1, kCurveEd25519)) return std::unexpected(KeyError::MalformedKey);
      break;
    default:
      x = bytes_param(key, -1);
      d = bytes_param(key, -2);
      break;
  }
  if (x == nullptr || d == nullptr) return std::unexpected(KeyError::MalformedKey);
  out.x = to_bytes(*x);
  out.d = *d;
  return out;
}

UserCheck confirm_user(bool) { return UserCheck{true, true}; }

// An empty slot, another relying party and an id that is not listed all give the same status. The
// returned pointer refers into the slot, so it must not be kept across a save.
std::expected<const Passkey*, std::uint8_t> CredentialStore::find(std::string_view rp_id,
                                                                  std::span<const CredentialDescriptor> ids) const {
  if (!slot_) return std::unexpected(kStatusNoCredentials);
  // A passkey is scoped to its relying party: WebAuthn authenticators never use a credential
  // for another one. Records written without one are used as before.
  if (!slot_->rp_id.empty() && !ascii_iequal(slot_->rp_id, rp_id)) return std::unexpected(kStatusNoCredentials);
  // An empty list means no restriction on the id, not that nothing matches.
  if (!ids.empty() && std::none_of(ids.begin(), ids.end(), [&](const CredentialDescriptor& d) {
        return d.id == slot_->credential_id;
      })) {
    return std::unexpected(kStatusNoCredentials);
  }
  return &*slot_;
}

Authenticator::Authenticator(std::optional<Passkey> stored) {
  if (stored) store_.save(std::move(*stored));
}

AuthenticatorInfo Authenticator::info() const {
  return AuthenticatorInfo{kAaguid, {kAuthenticatorAlgorithms.begin(), kAuthenticatorAlgorithms.end()}, {kExtensionPrf},
                           CredentialStore::kEveryCredentialDiscoverable};
}

// The request is checked before any key is generated, and the passkey is saved only after the last
// step that can return an error. A failed call thus leaves the stored passkey as it was.
std::expected<MakeCredentialResponse, std::uint8_t> Authenticator::make_credential(const MakeCredentialRequest& request) {
  const std::string rp_id = request.rp.id.value_or("");
  // The guard is needed because find accepts any id when the list is empty. Without it, a request
  // that excludes nothing would be refused once a passkey for this relying party is stored.
  if (!request.exclude_credentials.empty()) {
    // Status 46 here means nothing excluded was found.
    if (store_.find(rp_id, request.exclude_credentials)) return std::unexpected(kStatusCredentialExcluded);
  }
  if (!request.user_presence) return std::unexpected(kStatusInvalidOption);

  // The outer search runs over the request, so the caller's order of preference decides and the
  // authenticator's own list only filters.
  const auto chosen = std::find_if(request.parameters.begin(), request.parameters.end(), [](const CredentialParameters& p) {
    return std::find(kAuthenticatorAlgorithms.begin(), kAuthenticatorAlgorithms.end(), p.alg) !=
           kAuthenticatorAlgorithms.end();
  });
  if (chosen == request.parameters.end()) return std::unexpected(kStatusUnsupportedAlgorithm);

  const UserCheck user = confirm_user(request.user_verification);

  Bytes credential_id(kCredentialIdSize);
  crypto::random_bytes(credential_id);
  auto key = generate_key_pair(chosen->alg);
  if (!key) return std::unexpected(kStatusUnsupportedAlgorithm);
  // Built before anything is stored, so a key that cannot sign ends the call here. The signer also
  // supplies the public key info for the response.
  auto signer = SigningKey::from_raw(*key);
  if (!signer) return std::unexpected(kStatusUnsupportedAlgorithm);

  MakeCredentialResponse response;
  std::optional<StoredPrfSecret> prf_secret;
  // An explicit hmac_secret decides by itself: true creates a secret, and false prevents one even
  // if prf is present. Only when it is absent does the presence of prf create one.
  if (request.prf && (request.prf->hmac_secret.value_or(false) || (!request.prf->hmac_secret && request.prf->prf))) {
    StoredPrfSecret secret{base::SecretBytes(kPrfSecretSize), std::nullopt};
    crypto::random_bytes(secret.cred_with_uv);
    response.prf_enabled = true;
    if (request.prf->prf && request.prf->prf->eval) {
      AuthenticatorPrfInput input{request.prf->prf->eval, {}};
      auto results = evaluate_prf(input, PrfSecret{secret.cred_with_uv, std::nullopt}, credential_id, user.verified);
      if (!results) return std::unexpected(results.error());
      response.prf_results = std::move(*results);
    }
    // Moved only now because the evaluation above still reads the secret.
    prf_secret = std::move(secret);
  }

  Passkey passkey;
  passkey.key = cose_key_from_key_pair(*key);
  // Copied, since the id is still needed for the authenticator data and is moved into the response
  // at the end.
  passkey.credential_id = credential_id;
  passkey.rp_id = rp_id;
  passkey.user_handle = request.user.id;
  passkey.user_name = request.user.name;
  passkey.user_display_name = request.user.display_name;
  passkey.prf_secret = std::move(prf_secret);
  store_.save(std::move(passkey));

  response.authenticator_data = creation_authenticator_data(rp_id, credential_id, cose_public_key(*key));
  response.attestation_object = none_attestation_object(response.authenticator_data);
  response.credential_id = std::move(credential_id);
  response.algorithm = chosen->alg;
  response.public_key_info = signer->subject_public_key_info();
  return response;
}

std::expected<GetAssertionResponse, std::uint8_t> Authenticator::get_assertion(const GetAssertionRequest& request) const {
  // An empty allow list selects the stored passkey if the relying party matches. The lookup comes
  // before the presence check, so a missing credential is reported first.
  auto found = store_.find(request.rp_id, request.allow_credentials);
  if (!found) return std::unexpected(found.error());
  const Passkey& passkey = **found;
  if (!request.user_presence) return std::unexpected(kStatusInvalidOption);
  const UserCheck user = confirm_user(request.user_verification);

  // The increase stays in this call: nothing is written back, and it wraps at 2^32.
  const std::uint32_t counter = passkey.counter ? static_cast<std::uint32_t>(*passkey.counter + 1u) : 0u;

  // Stays empty for a passkey without a PRF secret; evaluate_prf is called either way and its
  // error ends the assertion.
  std::optional<PrfSecret> secret;
  if (passkey.prf_secret) {
    secret = PrfSecret{passkey.prf_secret->cred_with_uv, std::nullopt};
    if (passkey.prf_secret->cred_without_uv) secret->cred_without_uv = *passkey.prf_secret->cred_without_uv;
  }
  auto prf_results = evaluate_prf(request.prf, secret, passkey.credential_id, user.verified);
  if (!prf_results) return std::unexpected(prf_results.error());

  auto key = key_pair_from_cose_key(passkey.key);
  if (!key) {
    // A stored key that is malformed, rather than of an unsupported algorithm, becomes the general
    // status.
    return std::unexpected(key.error() == KeyError::UnsupportedAlgorithm ? kStatusUnsupportedAlgorithm : kStatusOther);
  }
  auto signer = SigningKey::from_raw(*key);
  if (!signer) {
    return std::unexpected(signer.error() == KeyError::UnsupportedAlgorithm ? kStatusUnsupportedAlgorithm : kStatusOther);
  }

  GetAssertionResponse response;
  response.authenticator_data = assertion_authenticator_data(request.rp_id, counter);
  // The signature covers the authenticator data followed directly by the client data hash, the
  // order WebAuthn verifiers rebuild. The counter is part of that data, so it must be final by
  // now. Appending to a copy keeps the hash out of the response field.
  Bytes signed_data = response.authenticator_data;
  signed_data.insert(signed_data.end(), request.client_data_hash.begin(), request.client_data_hash.end());
  auto signature = signer->sign(signed_data);
  if (!signature) return std::unexpected(kStatusOther);
  response.signature = std::move(*signature);
  response.credential_id = passkey.credential_id;
  response.user_handle = passkey.user_handle;
  response.prf_results = std::move(*prf_results);
  return response;
}

}  // namespace passkey
