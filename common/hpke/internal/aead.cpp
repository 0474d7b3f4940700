/*
 * Encrypts and decrypts one whole message per call, with the tag at the end of the ciphertext.
 * Both directions let start set up a context with key, nonce and AAD, then pass the text through
 * update and finish. The tag's place in that order differs: sealing reads it after the final call,
 * while opening must supply it before, since the final call does the comparison. Running out of
 * memory in a vector or buffer becomes CryptoFailure.
 */
#include "common/hpke/internal/aead.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <new>

#include "common/crypto/openssl_handles.h"

namespace hpke::internal {
namespace {

using Ctx = crypto::CipherCtx;

// Fetched once per cipher: the implicit fetch of EVP_aes_128_gcm() and friends runs on every
// initialisation.
const EVP_CIPHER* cipher(Aead aead) {
  // Local statics are initialised once even when threads race, and these are kept for the life of
  // the process. A failed fetch stays null, which start reports as a failure.
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  static EVP_CIPHER* const chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  switch (aead) {
    case Aead::Aes128Gcm: return aes128;
    case Aead::Aes256Gcm: return aes256;
    case Aead::ChaCha20Poly1305: return chacha;
  }
  return nullptr;
}

// EVP takes int lengths: longer inputs go through in slices. A null `out` feeds AAD.
bool update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, std::span<const std::uint8_t> in) {
  // 2^30 fits an int, whose largest value is 2^31 - 1. An input of 2.5 GiB takes three calls: 1, 1
  // and 0.5 GiB. Empty input makes no call at all.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  for (std::size_t pos = 0; pos < in.size();) {
    const std::size_t n = std::min(kSlice, in.size() - pos);
    int written = 0;
    if (EVP_CipherUpdate(ctx, out == nullptr ? nullptr : out + pos, &written, in.data() + pos, static_cast<int>(n)) != 1) {
      return false;
    }
    // These ciphers give out as many bytes as they take in, and writing at out + pos relies on
    // that.
    if (out != nullptr && static_cast<std::size_t>(written) != n) return false;
    pos += n;
  }
  return true;
}

Ctx start(Aead aead, bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
          std::span<const std::uint8_t> aad) {
  const EVP_CIPHER* c = cipher(aead);
  // OpenSSL gets bare pointers and reads as many bytes as the cipher needs, so the lengths have to
  // be checked here.
  if (c == nullptr || key.size() != aead_key_size(aead) || nonce.size() != kNonceSize) return nullptr;
  Ctx ctx(EVP_CIPHER_CTX_new());
  // All three ciphers default to 12-byte nonces.
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), c, key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1 ||
      !update(ctx.get(), nullptr, aad)) {
    return nullptr;
  }
  return ctx;
}

}  // namespace

// An unknown value also yields 32, but start refuses it because cipher returns null.
std::size_t aead_key_size(Aead aead) { return aead == Aead::Aes128Gcm ? 16 : 32; }

std::expected<std::vector<std::uint8_t>, Error> aead_seal(Aead aead, std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> nonce,
                                                          std::span<const std::uint8_t> aad,
                                                          std::span<const std::uint8_t> plaintext) try {
  const Ctx ctx = start(aead, true, key, nonce, aad);
  if (!ctx) return std::unexpected(Error::CryptoFailure);
  std::vector<std::uint8_t> out(plaintext.size() + kTagSize);
  int tail = 0;
  // The tag exists only after the final call. It is written right behind the text, at offset 7 for
  // 7 bytes, so the final call must add no bytes of its own.
  if (!update(ctx.get(), out.data(), plaintext) || EVP_CipherFinal_ex(ctx.get(), out.data() + plaintext.size(), &tail) != 1 ||
      tail != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, out.data() + plaintext.size()) != 1) {
    return std::unexpected(Error::CryptoFailure);
  }
  return out;
} catch (const std::bad_alloc&) {
  return std::unexpected(Error::CryptoFailure);
}

std::expected<base::SecretBytes, Error> aead_open(Aead aead, std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> nonce,
                                                  std::span<const std::uint8_t> aad,
                                                  std::span<const std::uint8_t> ciphertext) try {
  // Comes first because the subtraction below would wrap around for a shorter input. Exactly 16
  // bytes is valid and means an empty plaintext.
  if (ciphertext.size() < kTagSize) return std::unexpected(Error::CiphertextTooShort);
  const auto body = ciphertext.first(ciphertext.size() - kTagSize);
  const auto tag = ciphertext.last(kTagSize);
  const Ctx ctx = start(aead, false, key, nonce, aad);
  if (!ctx) return std::unexpected(Error::CryptoFailure);
  // Decrypted before the tag is checked: the buffer is wiped when dropped on failure.
  base::SecretBytes out(body.size());
  if (!update(ctx.get(), out.data(), body) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, const_cast<std::uint8_t*>(tag.data())) != 1) {
    return std::unexpected(Error::CryptoFailure);
  }
  int tail = 0;
  // A wrong key, nonce, AAD, body or tag all fail here alike, and the caller gets no part of the
  // decrypted bytes.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + out.size(), &tail) != 1) return std::unexpected(Error::AuthenticationFailed);
  return out;
} catch (const std::bad_alloc&) {
  return std::unexpected(Error::CryptoFailure);
}

}  // namespace hpke::internal
