#pragma once

// ML-DSA signatures (FIPS 204, August 2024) for passkeys: the pure form with an empty context
// string, so the signed message M' is 0x00 || 0x00 || message; no HashML-DSA.
//
// Stored keys: a passkey keeps its private key (COSE key parameter -2) as the 32-byte seed
// (draft-ietf-cose-dilithium), and every signature expands it again. When reading a stored key,
// a -2 of the expanded length (2560, 4032 or 4896 bytes) is also accepted and used directly; any
// other length is refused. PrivateKey::from_bytes applies this rule.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/base/secret_bytes.h"

namespace mldsa {

// The COSE algorithms -48, -49 and -50.
enum class ParameterSet { MlDsa44, MlDsa65, MlDsa87 };

inline constexpr std::size_t kSeedSize = 32;

// 1312, 1952 or 2592 bytes.
std::size_t public_key_size(ParameterSet set);
// The expanded private key: 2560, 4032 or 4896 bytes.
std::size_t expanded_private_key_size(ParameterSet set);
// 2420, 3309 or 4627 bytes.
std::size_t signature_size(ParameterSet set);

enum class KeyError {
  WrongLength,  // "ML-DSA key has the wrong length"
  Malformed,    // "ML-DSA private key is malformed"
};

std::string_view error_message(KeyError error);

class PublicKey {
 public:
  // Reads an encoded public key; refuses any length but the set's (every such string is a key).
  static std::expected<PublicKey, KeyError> from_bytes(ParameterSet set, std::span<const std::uint8_t> bytes);

  ParameterSet parameter_set() const { return set_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // True only for a valid signature of `message`; false for any other input, of any length.
  bool verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const;

  friend bool operator==(const PublicKey&, const PublicKey&) = default;

 private:
  PublicKey(ParameterSet set, std::vector<std::uint8_t> bytes) : set_(set), bytes_(std::move(bytes)) {}
  friend class PrivateKey;

  ParameterSet set_;
  std::vector<std::uint8_t> bytes_;
};

// A key pair, expanded once so that each signature costs only the signing itself. Its secrets
// are wiped when it is dropped. Movable, not copyable.
class PrivateKey {
 public:
  // ML-DSA.KeyGen_internal from a 32-byte seed.
  static PrivateKey from_seed(ParameterSet set, std::span<const std::uint8_t, kSeedSize> seed);

  // A new key pair from 32 fresh random bytes; throws std::runtime_error when the system's
  // random generator fails.
  static PrivateKey generate(ParameterSet set);

  // Reads a stored private key under the rule above: the seed, or the expanded encoding, which
  // must be one that KeyGen can produce (coefficients in range, t0 and tr matching).
  static std::expected<PrivateKey, KeyError> from_bytes(ParameterSet set,
                                                        std::span<const std::uint8_t> bytes);

  PrivateKey(PrivateKey&&) noexcept;
  PrivateKey& operator=(PrivateKey&&) noexcept;
  ~PrivateKey();

  ParameterSet parameter_set() const;
  PublicKey public_key() const;

  // The seed, which is what a passkey stores; nothing for a key read in expanded form.
  std::optional<base::SecretBytes> seed() const;

  // The expanded encoding of FIPS 204 (skEncode).
  base::SecretBytes expanded() const;

  // Hedged signature with 32 fresh random bytes; throws std::runtime_error when the system's
  // random generator fails.
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message) const;

  // The deterministic form (32 zero bytes for the randomness), for tests and known answers.
  std::vector<std::uint8_t> sign_deterministic(std::span<const std::uint8_t> message) const;

  class Impl;

 private:
  explicit PrivateKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mldsa
