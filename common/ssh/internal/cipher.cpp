/*
 * Decrypts the private section of OpenSSH key files and encrypts it with AES-256 in counter mode.
 * A caller looks up a Params row with find and passes it to decrypt, which checks the sizes and
 * then takes one of two paths: the AES modes go through a single call of run, while
 * ChaCha20-Poly1305 derives a one-time key, checks the tag and only then decrypts. Every failure
 * comes back as the same cryptographic error, so the caller cannot tell a wrong size from a failed
 * tag.
 */
#include "common/ssh/internal/cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <climits>

#include "common/crypto/openssl_handles.h"

namespace ssh::cipher {
namespace {

// The numbers are key, IV, block and tag size in bytes. find hands out pointers to these rows,
// which stay valid for the whole run of the program.
constexpr Params kCiphers[] = {
    {"aes128-cbc", Mode::Cbc, 16, 16, 16, 0},
    {"aes192-cbc", Mode::Cbc, 24, 16, 16, 0},
    {"aes256-cbc", Mode::Cbc, 32, 16, 16, 0},
    {"aes128-ctr", Mode::Ctr, 16, 16, 16, 0},
    {"aes192-ctr", Mode::Ctr, 24, 16, 16, 0},
    {"aes256-ctr", Mode::Ctr, 32, 16, 16, 0},
    {"aes128-gcm@openssh.com", Mode::Gcm, 16, 12, 16, 16},
    {"aes256-gcm@openssh.com", Mode::Gcm, 32, 12, 16, 16},
    // 64 key bytes: the first half keys the payload, the second (the packet-length key of the
    // transport) is not used for key files; no IV, the nonce is the sequence number 0.
    {"chacha20-poly1305@openssh.com", Mode::ChaChaPoly, 64, 0, 8, 16},
};

const EVP_CIPHER* evp_cipher(const Params& params) {
  switch (params.mode) {
    case Mode::Cbc:
      // The last alternative takes any size not named before it, so a new row with another key
      // size needs its own branch here.
      return params.key_size == 16 ? EVP_aes_128_cbc() : params.key_size == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case Mode::Ctr:
      return params.key_size == 16 ? EVP_aes_128_ctr() : params.key_size == 24 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    case Mode::Gcm: return params.key_size == 16 ? EVP_aes_128_gcm() : EVP_aes_256_gcm();
    case Mode::ChaChaPoly: return EVP_chacha20();
  }
  return nullptr;
}

// One pass of `cipher` over `in` into `out` (same size; may be the same memory).
bool run(const EVP_CIPHER* cipher, bool encrypt, const std::uint8_t* key, const std::uint8_t* iv,
         std::span<const std::uint8_t> in, std::uint8_t* out, std::span<const std::uint8_t> gcm_tag = {}) {
  // OpenSSL takes the length as an int, so a larger input would be cut by the casts below.
  if (in.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const crypto::CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
  // The key format brings its own padding, which must come out as plain bytes; with OpenSSL's
  // padding left on, CBC decryption would try to check and strip it. In exchange, CBC input must
  // be a whole number of blocks, or the final step fails.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // The tag has to be set before the final call, which is where GCM compares it. For CBC and CTR
  // the tag is empty and this step is skipped.
  if (!gcm_tag.empty() &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(gcm_tag.size()),
                          const_cast<std::uint8_t*>(gcm_tag.data())) != 1) {
    return false;
  }
  int n = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &n, in.data(), static_cast<int>(in.size())) != 1) return false;
  int tail = 0;
  // With GCM the plaintext is already in out before the tag is verified, so on false the caller
  // must discard the buffer.
  return EVP_CipherFinal_ex(ctx.get(), out + n, &tail) == 1 && static_cast<std::size_t>(n + tail) == in.size();
}

// The Poly1305 tag of `data` under the one-time key (ChaCha20 block 0 of the payload key).
bool poly1305(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data, std::uint8_t (&tag)[16]) {
  const crypto::Mac mac(EVP_MAC_fetch(nullptr, "POLY1305", nullptr));
  if (!mac) return false;
  const crypto::MacCtx ctx(EVP_MAC_CTX_new(mac.get()));
  std::size_t n = 0;
  return ctx && EVP_MAC_init(ctx.get(), key.data(), key.size(), nullptr) == 1 &&
         EVP_MAC_update(ctx.get(), data.data(), data.size()) == 1 &&
         EVP_MAC_final(ctx.get(), tag, &n, sizeof tag) == 1 && n == sizeof tag;
}

CodecResult<base::SecretBytes> decrypt_chacha_poly(std::span<const std::uint8_t> key,
                                                   std::span<const std::uint8_t> ciphertext,
                                                   std::span<const std::uint8_t> tag) {
  // OpenSSL's ChaCha20 IV is the 32-bit little-endian block counter and a 96-bit nonce; with
  // the transport's 64-bit counter and the 64-bit sequence number 0 both halves are zero but
  // the counter.
  const std::array<std::uint8_t, 16> block0{};
  std::array<std::uint8_t, 16> block1{};
  // The counter is little-endian, so its value 1 goes in the first byte. Block 0 is spent on the
  // Poly1305 key, and the payload's key stream starts at block 1.
  block1[0] = 1;
  const auto payload_key = key.first(32);

  base::SecretBytes poly_key(32);
  // Encrypting zeros yields the bare key stream, whose first 32 bytes are the one-time key.
  const std::array<std::uint8_t, 32> zeros{};
  if (!run(EVP_chacha20(), true, payload_key.data(), block0.data(), zeros, poly_key.data())) {
    return std::unexpected(codec_error::cryptographic());
  }
  std::uint8_t expected[16];
  // The tag covers the ciphertext, so it is checked before anything is decrypted. CRYPTO_memcmp
  // takes the same time wherever the bytes differ, and decrypt has already made sure that tag has
  // the 16 bytes read here.
  if (!poly1305(poly_key, ciphertext, expected) || CRYPTO_memcmp(expected, tag.data(), sizeof expected) != 0) {
    return std::unexpected(codec_error::cryptographic());
  }
  base::SecretBytes out(ciphertext.size());
  if (!run(EVP_chacha20(), false, payload_key.data(), block1.data(), ciphertext, out.data())) {
    return std::unexpected(codec_error::cryptographic());
  }
  return out;
}

}  // namespace

const Params* find(std::string_view name) {
  for (const auto& params : kCiphers) {
    if (params.name == name) return &params;
  }
  return nullptr;
}

std::size_t block_size(std::string_view cipher_name) {
  const Params* params = find(cipher_name);
  return params != nullptr ? params->block_size : 8;
}

CodecResult<base::SecretBytes> decrypt(const Params& params, std::span<const std::uint8_t> key_and_iv,
                                       std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag) {
  if (key_and_iv.size() != params.key_size + params.iv_size || tag.size() != params.tag_size) {
    return std::unexpected(codec_error::cryptographic());
  }
  const auto key = key_and_iv.first(params.key_size);
  const auto iv = key_and_iv.subspan(params.key_size);
  if (params.mode == Mode::ChaChaPoly) return decrypt_chacha_poly(key, ciphertext, tag);

  base::SecretBytes out(ciphertext.size());
  if (!run(evp_cipher(params), false, key.data(), iv.data(), ciphertext, out.data(), tag)) {
    return std::unexpected(codec_error::cryptographic());
  }
  return out;
}

CodecResult<void> encrypt_aes256_ctr(std::span<const std::uint8_t> key_and_iv, std::span<std::uint8_t> data) {
  // The 48 bytes are a 32-byte key and then a 16-byte initial counter block. Counter mode keeps
  // the length, so data can serve as both input and output.
  if (key_and_iv.size() != 48 ||
      !run(EVP_aes_256_ctr(), true, key_and_iv.data(), key_and_iv.data() + 32, data, data.data())) {
    return std::unexpected(codec_error::cryptographic());
  }
  return {};
}

}  // namespace ssh::cipher
