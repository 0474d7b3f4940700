#pragma once

// DHKEM(X25519, HKDF-SHA256) of RFC 9180, section 4.1, with the ephemeral input keying material
// as an argument so that the published vectors can be replayed.

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "common/base/secret_bytes.h"
#include "common/hpke/hpke.h"

namespace hpke::internal {

// X25519 of our pair's private key and `public_key` (both kKeySize bytes); the pair's public
// half must belong to its private half. An all-zero result (a small-order public key) is
// refused by OpenSSL and reported as KeyAgreementFailed.
std::expected<base::SecretBytes, Error> dh(const KeyPair& ours, std::span<const std::uint8_t> public_key);

struct Encapsulation {
  base::SecretBytes shared_secret;
  std::array<std::uint8_t, kKeySize> enc;
};

// Encap(pkR) with the ephemeral key pair derived from `ikm_e`.
std::expected<Encapsulation, Error> encap(std::span<const std::uint8_t> recipient_public_key,
                                          std::span<const std::uint8_t> ikm_e);

// Decap(enc, skR), with pkR = pk(skR) taken from the pair.
std::expected<base::SecretBytes, Error> decap(std::span<const std::uint8_t> enc, const KeyPair& recipient);

}  // namespace hpke::internal
