#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <span>

namespace testsupport {

// Whether `signature` over `message` verifies with `key`, checked by OpenSSL on its own: ECDSA
// and RSA signatures over the message's SHA-256 (`sha256`), Ed25519 over the message itself.
bool key_verifies(EVP_PKEY* key, std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                  bool sha256);

// The same with the public key of the DER SubjectPublicKeyInfo `spki` (false for one OpenSSL
// cannot read).
bool spki_verifies(std::span<const std::uint8_t> spki, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature, bool sha256);

}  // namespace testsupport
