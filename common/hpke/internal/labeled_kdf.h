#pragma once

// HKDF-SHA256 with RFC 9180's labels: every extract and expand of the KEM and of the key
// schedule is prefixed with "HPKE-v1" and the suite id of its caller.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "common/base/secret_bytes.h"
#include "common/hpke/hpke.h"

namespace hpke::internal {

// "KEM" || I2OSP(kem_id, 2).
using KemSuiteId = std::array<std::uint8_t, 5>;
// "HPKE" || I2OSP(kem_id, 2) || I2OSP(kdf_id, 2) || I2OSP(aead_id, 2).
using HpkeSuiteId = std::array<std::uint8_t, 10>;

KemSuiteId kem_suite_id();
HpkeSuiteId hpke_suite_id(Aead aead);

inline constexpr std::size_t kHashSize = 32;  // Nh of HKDF-SHA256

// Extract(salt, "HPKE-v1" || suite_id || label || ikm): kHashSize bytes.
std::expected<base::SecretBytes, Error> labeled_extract(std::span<const std::uint8_t> suite_id,
                                                        std::span<const std::uint8_t> salt, std::string_view label,
                                                        std::span<const std::uint8_t> ikm);

// Expand(prk, I2OSP(length, 2) || "HPKE-v1" || suite_id || label || info, length).
std::expected<base::SecretBytes, Error> labeled_expand(std::span<const std::uint8_t> suite_id,
                                                       std::span<const std::uint8_t> prk, std::string_view label,
                                                       std::span<const std::uint8_t> info, std::size_t length);

}  // namespace hpke::internal
