#pragma once

// The base-mode key schedule of RFC 9180 (section 5.1) and the encryption context it yields,
// which counts sequence numbers as the RFC's multi-message contexts do. The public single-shot
// functions use one message at sequence number 0; the tests replay the published vectors.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/hpke/hpke.h"

namespace hpke::internal {

class Context {
 public:
  // KeySchedule(mode_base, shared_secret, info, psk = "", psk_id = "").
  static std::expected<Context, Error> base_mode(Aead aead, std::span<const std::uint8_t> shared_secret,
                                                 std::span<const std::uint8_t> info);

  const base::SecretBytes& key() const { return key_; }
  const base::SecretBytes& base_nonce() const { return base_nonce_; }
  const base::SecretBytes& exporter_secret() const { return exporter_secret_; }
  std::uint64_t sequence() const { return sequence_; }
  // base_nonce XOR I2OSP(sequence, Nn), or MessageLimitReached when the counter is spent.
  std::expected<base::SecretBytes, Error> nonce() const;

  // Seal and Open at the current sequence number, which then advances (Open only on success).
  std::expected<std::vector<std::uint8_t>, Error> seal(std::span<const std::uint8_t> aad,
                                                       std::span<const std::uint8_t> plaintext);
  std::expected<base::SecretBytes, Error> open(std::span<const std::uint8_t> aad,
                                               std::span<const std::uint8_t> ciphertext);

 private:
  Context(Aead aead, base::SecretBytes key, base::SecretBytes base_nonce, base::SecretBytes exporter_secret);
  Aead aead_;
  base::SecretBytes key_;
  base::SecretBytes base_nonce_;
  base::SecretBytes exporter_secret_;
  std::uint64_t sequence_ = 0;
};

// seal() with the ephemeral input keying material given.
std::expected<Sealed, Error> seal_with_ikm(Aead aead, std::span<const std::uint8_t> recipient_public_key,
                                           std::span<const std::uint8_t> info, std::span<const std::uint8_t> aad,
                                           std::span<const std::uint8_t> plaintext,
                                           std::span<const std::uint8_t> ikm_e);

}  // namespace hpke::internal
