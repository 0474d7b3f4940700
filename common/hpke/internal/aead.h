#pragma once

// The three AEADs over OpenSSL's EVP ciphers: 12-byte nonces, 16-byte tags appended to the
// ciphertext.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/hpke/hpke.h"

namespace hpke::internal {

inline constexpr std::size_t kNonceSize = 12;  // Nn of all three

// Nk: 16 for AES-128-GCM, 32 for the other two.
std::size_t aead_key_size(Aead aead);

std::expected<std::vector<std::uint8_t>, Error> aead_seal(Aead aead, std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> nonce,
                                                          std::span<const std::uint8_t> aad,
                                                          std::span<const std::uint8_t> plaintext);

// The plaintext, or AuthenticationFailed (CiphertextTooShort under kTagSize bytes).
std::expected<base::SecretBytes, Error> aead_open(Aead aead, std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> nonce,
                                                  std::span<const std::uint8_t> aad,
                                                  std::span<const std::uint8_t> ciphertext);

}  // namespace hpke::internal
