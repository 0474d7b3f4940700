#pragma once

#include <cstdint>
#include <span>

namespace testsupport {

// Whether `signature` over `message` verifies with the public key of the DER
// SubjectPublicKeyInfo `spki`, checked by OpenSSL on its own: P-256 signatures over the
// message's SHA-256 (`sha256`), Ed25519 over the message itself.
bool spki_verifies(std::span<const std::uint8_t> spki, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature, bool sha256);

}  // namespace testsupport
