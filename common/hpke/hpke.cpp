/*
 * Offers one-call sealing and opening on top of the KEM and the Context in internal. Sealing draws
 * fresh ephemeral keying material from the kernel and hands it to internal::seal_with_ikm. Opening
 * recovers the shared secret from the encapsulated key, derives a new context from it and opens a
 * single message. No state outlives a call, and the error of the first step that fails is passed
 * on unchanged.
 */
#include "common/hpke/hpke.h"

#include <sys/random.h>

#include <cerrno>

#include "common/hpke/internal/context.h"
#include "common/hpke/internal/x25519_kem.h"

namespace hpke {
namespace {

// A cast can put any 16-bit value in an Aead, such as 0xffff, so seal and open check it before
// spending random bytes or a key agreement.
bool is_known(Aead aead) {
  return aead == Aead::Aes128Gcm || aead == Aead::Aes256Gcm || aead == Aead::ChaCha20Poly1305;
}

// Input keying material straight from the kernel's random source, as the protocol asks.
std::expected<base::SecretBytes, Error> os_random(std::size_t size) {
  base::SecretBytes out(size);
  // getrandom may return fewer bytes than asked for, so each round continues at out + filled. An
  // interrupted call leaves filled as it was and is tried again.
  for (std::size_t filled = 0; filled < size;) {
    const ssize_t n = getrandom(out.data() + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::RandomSourceFailed);
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::string_view message(Error error) {
  switch (error) {
    case Error::InvalidPublicKey: return "invalid X25519 public key";
    case Error::InvalidPrivateKey: return "invalid X25519 private key";
    case Error::InvalidEncapsulatedKey: return "invalid encapsulated key";
    case Error::KeyAgreementFailed: return "X25519 key agreement failed";
    case Error::CiphertextTooShort: return "ciphertext is shorter than the AEAD tag";
    case Error::AuthenticationFailed: return "AEAD authentication failed";
    case Error::MessageLimitReached: return "message limit reached";
    case Error::RandomSourceFailed: return "the operating system's random source failed";
    case Error::CryptoFailure: return "cryptographic library failure";
  }
  // Reached only by a value that is no enumerator. With no default in the switch, compilers can
  // warn when a new Error lacks its text.
  return "cryptographic library failure";
}

std::expected<KeyPair, Error> generate_key_pair() {
  const auto ikm = os_random(kKeySize);
  if (!ikm) return std::unexpected(ikm.error());
  return derive_key_pair(*ikm);
}

std::expected<Sealed, Error> seal(Aead aead, std::span<const std::uint8_t> recipient_public_key,
                                  std::span<const std::uint8_t> info, std::span<const std::uint8_t> aad,
                                  std::span<const std::uint8_t> plaintext) {
  if (!is_known(aead)) return std::unexpected(Error::CryptoFailure);
  const auto ikm_e = os_random(kKeySize);
  if (!ikm_e) return std::unexpected(ikm_e.error());
  return internal::seal_with_ikm(aead, recipient_public_key, info, aad, plaintext, *ikm_e);
}

std::expected<base::SecretBytes, Error> open(Aead aead, const KeyPair& recipient,
                                             std::span<const std::uint8_t> enc, std::span<const std::uint8_t> info,
                                             std::span<const std::uint8_t> aad,
                                             std::span<const std::uint8_t> ciphertext) {
  if (!is_known(aead)) return std::unexpected(Error::CryptoFailure);
  // Key errors come out before the ciphertext is looked at: a 31-byte enc with a 3-byte ciphertext
  // gives InvalidEncapsulatedKey, not CiphertextTooShort.
  const auto shared_secret = internal::decap(enc, recipient);
  if (!shared_secret) return std::unexpected(shared_secret.error());
  auto context = internal::Context::base_mode(aead, *shared_secret, info);
  if (!context) return std::unexpected(context.error());
  return context->open(aad, ciphertext);
}

}  // namespace hpke
