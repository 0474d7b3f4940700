#pragma once

// The key pairs of the system's authenticator, by COSE algorithm: ECDSA on P-256 (-7, -9),
// Ed25519 (-8, -19) and ML-DSA (-48, -49, -50). Keys travel as their COSE parameters (raw
// bytes); a SigningKey is the prepared form that signs.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/mldsa/mldsa.h"

namespace passkey {

using Bytes = std::vector<std::uint8_t>;

// COSE algorithm identifiers, in the authenticator's order of preference.
inline constexpr std::array<std::int64_t, 7> kAuthenticatorAlgorithms = {-7, -9, -8, -19, -48, -49, -50};

enum class KeyKind { P256, Ed25519, MlDsa44, MlDsa65, MlDsa87 };

// The kind of key an algorithm of the list signs with; nothing for any other algorithm.
std::optional<KeyKind> key_kind(std::int64_t alg);

// The COSE key types: EC2 (2), OKP (1), AKP (7).
std::int64_t cose_key_type(KeyKind kind);

// A key pair as its COSE parameters. EC2: `x`, `y` and `d` (32 bytes each). OKP: `x` (public) and
// `d` (the 32-byte seed). AKP: `x` holds the public key and `d` the 32-byte seed, or an expanded
// private key when read from a record that holds one.
struct RawKeyPair {
  std::int64_t alg = 0;
  KeyKind kind = KeyKind::P256;
  Bytes x;
  Bytes y;
  base::SecretBytes d;
};

// Why a stored key cannot sign: its algorithm is not one of the list, or its material is
// malformed (the authenticator reports these as statuses 38 and 127).
enum class KeyError { UnsupportedAlgorithm, MalformedKey };

// A new key pair from the CSPRNG.
std::expected<RawKeyPair, KeyError> generate_key_pair(std::int64_t alg);

class SigningKey {
 public:
  // Prepares the key for signing; refuses material of the wrong shape.
  static std::expected<SigningKey, KeyError> from_raw(const RawKeyPair& key);

  // The WebAuthn signature over `message`: ASN.1 DER for ECDSA, 64 raw bytes for Ed25519, the
  // FIPS 204 signature (empty context) for ML-DSA.
  std::expected<Bytes, KeyError> sign(std::span<const std::uint8_t> message) const;

  // The SubjectPublicKeyInfo DER of the public key.
  Bytes subject_public_key_info() const;

  std::int64_t alg() const { return alg_; }

 private:
  struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  };
  std::int64_t alg_ = 0;
  KeyKind kind_ = KeyKind::P256;
  std::shared_ptr<EVP_PKEY> pkey_;                  // P-256 and Ed25519
  std::shared_ptr<const mldsa::PrivateKey> mldsa_;  // ML-DSA
  Bytes public_key_;                                // ML-DSA: as stored
};

// The SubjectPublicKeyInfo DER of an ML-DSA public key (RFC 9881): the algorithm identifier
// id-ml-dsa-44, -65 or -87 without parameters, and the key as the BIT STRING.
Bytes mldsa_subject_public_key_info(KeyKind kind, std::span<const std::uint8_t> public_key);

}  // namespace passkey
