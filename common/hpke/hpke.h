#pragma once

// Hybrid Public Key Encryption (RFC 9180) in base mode, for the one KEM and KDF the core library
// speaks: DHKEM(X25519, HKDF-SHA256) with HKDF-SHA256, and the AEADs AES-128-GCM, AES-256-GCM
// and ChaCha20-Poly1305. Built over OpenSSL 3.0's X25519, HKDF and EVP ciphers (3.0 has no HPKE).
//
// Single-shot only: one seal, one open, sequence number 0. Every secret (private keys, the
// shared secret, AEAD keys and nonces, opened plaintext) lives in base::SecretBytes. Failures
// carry one fixed text of ours, never OpenSSL's error queue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "common/base/secret_bytes.h"

namespace hpke {

// AEAD identifiers of RFC 9180's registry.
enum class Aead : std::uint16_t { Aes128Gcm = 0x0001, Aes256Gcm = 0x0002, ChaCha20Poly1305 = 0x0003 };

inline constexpr std::uint16_t kKemX25519HkdfSha256 = 0x0020;
inline constexpr std::uint16_t kKdfHkdfSha256 = 0x0001;
// X25519 private keys, public keys and encapsulated keys are all this long.
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kTagSize = 16;

enum class Error : std::uint8_t {
  InvalidPublicKey,
  InvalidPrivateKey,
  InvalidEncapsulatedKey,
  KeyAgreementFailed,  // among others, the all-zero shared secret of a small-order point
  CiphertextTooShort,
  AuthenticationFailed,
  MessageLimitReached,
  RandomSourceFailed,
  CryptoFailure,  // OpenSSL failed where it should not (allocation, internal state)
};

// The fixed one-line text of `error`, such as "AEAD authentication failed".
std::string_view message(Error error);

struct KeyPair {
  base::SecretBytes private_key;  // kKeySize bytes
  std::array<std::uint8_t, kKeySize> public_key;
};

// The KEM's DeriveKeyPair: the key pair that `ikm` (input keying material) determines.
std::expected<KeyPair, Error> derive_key_pair(std::span<const std::uint8_t> ikm);

// A fresh key pair: 32 bytes from the operating system (getrandom(2)) through derive_key_pair.
std::expected<KeyPair, Error> generate_key_pair();

struct Sealed {
  std::array<std::uint8_t, kKeySize> enc;  // the encapsulated key
  std::vector<std::uint8_t> ciphertext;    // plaintext size + kTagSize
};

// Seals `plaintext` to `recipient_public_key` with a fresh ephemeral key from the operating
// system, binding `info` (to the key schedule) and `aad` (to the ciphertext).
std::expected<Sealed, Error> seal(Aead aead, std::span<const std::uint8_t> recipient_public_key,
                                  std::span<const std::uint8_t> info, std::span<const std::uint8_t> aad,
                                  std::span<const std::uint8_t> plaintext);

// Opens what seal made for `recipient`'s public key, with the same info and aad. The pair is
// taken whole so that its public key need not be computed again (a second X25519 operation).
std::expected<base::SecretBytes, Error> open(Aead aead, const KeyPair& recipient,
                                             std::span<const std::uint8_t> enc, std::span<const std::uint8_t> info,
                                             std::span<const std::uint8_t> aad,
                                             std::span<const std::uint8_t> ciphertext);

}  // namespace hpke
