/*
 * Derives the keys for one HPKE session and numbers its messages. base_mode runs the key schedule
 * over the shared secret and info; the resulting Context keeps the AEAD key, a base nonce and a
 * counter. seal and open each take their nonce from the counter and advance it on success, so
 * sender and receiver stay in step only if messages are opened in the order they were sealed.
 * seal_with_ikm chains encapsulation, key schedule and a first message.
 */
#include "common/hpke/internal/context.h"

#include <array>
#include <limits>

#include "common/hpke/internal/aead.h"
#include "common/hpke/internal/labeled_kdf.h"
#include "common/hpke/internal/x25519_kem.h"

namespace hpke::internal {

std::expected<Context, Error> Context::base_mode(Aead aead, std::span<const std::uint8_t> shared_secret,
                                                 std::span<const std::uint8_t> info) {
  constexpr std::uint8_t kModeBase = 0x00;
  const HpkeSuiteId suite = hpke_suite_id(aead);
  // The PSK identifier is empty in base mode, yet its hash is still part of the context below.
  const auto psk_id_hash = labeled_extract(suite, {}, "psk_id_hash", {});
  const auto info_hash = labeled_extract(suite, {}, "info_hash", info);
  if (!psk_id_hash || !info_hash) return std::unexpected(!psk_id_hash ? psk_id_hash.error() : info_hash.error());
  // The layout is the mode byte, the psk_id hash at offset 1 and the info hash at 1 + kHashSize.
  // Both sides must build the same bytes, so another info gives other keys.
  std::array<std::uint8_t, 1 + 2 * kHashSize> context{kModeBase};
  std::copy(psk_id_hash->begin(), psk_id_hash->end(), context.begin() + 1);
  std::copy(info_hash->begin(), info_hash->end(), context.begin() + 1 + kHashSize);

  // psk = "" in base mode.
  const auto secret = labeled_extract(suite, shared_secret, "secret", {});
  if (!secret) return std::unexpected(secret.error());
  // The three outputs share secret and context; the label, with the length, is what sets them
  // apart.
  auto key = labeled_expand(suite, *secret, "key", context, aead_key_size(aead));
  auto base_nonce = labeled_expand(suite, *secret, "base_nonce", context, kNonceSize);
  auto exporter_secret = labeled_expand(suite, *secret, "exp", context, kHashSize);
  if (!key) return std::unexpected(key.error());
  if (!base_nonce) return std::unexpected(base_nonce.error());
  if (!exporter_secret) return std::unexpected(exporter_secret.error());
  return Context(aead, std::move(*key), std::move(*base_nonce), std::move(*exporter_secret));
}

Context::Context(Aead aead, base::SecretBytes key, base::SecretBytes base_nonce, base::SecretBytes exporter_secret)
    : aead_(aead), key_(std::move(key)), base_nonce_(std::move(base_nonce)), exporter_secret_(std::move(exporter_secret)) {}

// Gives the nonce for the next message without advancing the counter, so calling it twice returns
// the same value.
std::expected<base::SecretBytes, Error> Context::nonce() const {
  // The RFC's limit is 2^96 - 1 messages; a 64-bit counter runs out first.
  if (sequence_ == std::numeric_limits<std::uint64_t>::max()) return std::unexpected(Error::MessageLimitReached);
  base::SecretBytes out = base_nonce_;
  // XORs the counter, big-endian, into the last 8 of the 12 bytes. Number 256 changes only
  // out[10], by 1, and number 0 leaves the base nonce as it is.
  for (std::size_t i = 0; i < 8; ++i) out[kNonceSize - 1 - i] ^= static_cast<std::uint8_t>(sequence_ >> (8 * i));
  return out;
}

std::expected<std::vector<std::uint8_t>, Error> Context::seal(std::span<const std::uint8_t> aad,
                                                              std::span<const std::uint8_t> plaintext) {
  const auto n = nonce();
  if (!n) return std::unexpected(n.error());
  auto ciphertext = aead_seal(aead_, key_, *n, aad, plaintext);
  // Two messages under one key and nonce would break the AEAD, so each success moves on. A failure
  // hands out no ciphertext, so its number can be used again.
  if (ciphertext) ++sequence_;
  return ciphertext;
}

std::expected<base::SecretBytes, Error> Context::open(std::span<const std::uint8_t> aad,
                                                      std::span<const std::uint8_t> ciphertext) {
  const auto n = nonce();
  if (!n) return std::unexpected(n.error());
  auto plaintext = aead_open(aead_, key_, *n, aad, ciphertext);
  // A message that fails to open leaves the counter alone, so a corrupted one does not stop the
  // genuine one with that number from opening.
  if (plaintext) ++sequence_;
  return plaintext;
}

// ikm_e alone determines the ephemeral key, so it must be fresh and secret for each message; fixed
// bytes suit only known vectors.
std::expected<Sealed, Error> seal_with_ikm(Aead aead, std::span<const std::uint8_t> recipient_public_key,
                                           std::span<const std::uint8_t> info, std::span<const std::uint8_t> aad,
                                           std::span<const std::uint8_t> plaintext,
                                           std::span<const std::uint8_t> ikm_e) {
  const auto encapsulation = encap(recipient_public_key, ikm_e);
  if (!encapsulation) return std::unexpected(encapsulation.error());
  auto context = Context::base_mode(aead, encapsulation->shared_secret, info);
  if (!context) return std::unexpected(context.error());
  auto ciphertext = context->seal(aad, plaintext);
  if (!ciphertext) return std::unexpected(ciphertext.error());
  return Sealed{encapsulation->enc, std::move(*ciphertext)};
}

}  // namespace hpke::internal
