#pragma once

// The ciphers of OpenSSH private-key files, over OpenSSL: which names we know, their key, IV,
// block and tag sizes, and decryption of a private section (encryption with aes256-ctr only).

#include <cstdint>
#include <span>
#include <string_view>

#include "common/base/secret_bytes.h"
#include "common/ssh/codec_error.h"

namespace ssh::cipher {

enum class Mode { Cbc, Ctr, Gcm, ChaChaPoly };

struct Params {
  std::string_view name;
  Mode mode;
  std::size_t key_size;
  std::size_t iv_size;
  std::size_t block_size;
  std::size_t tag_size;  // bytes after the encrypted section (AEAD only)
};

// A cipher we can decrypt, or null. "none" is not one of them.
const Params* find(std::string_view name);

// The block size of the private section for `cipher_name`: 8 for "none" and for names we do
// not know (which we read but cannot decrypt), the cipher's own otherwise.
std::size_t block_size(std::string_view cipher_name);

// Decrypts `ciphertext` (and checks `tag` for AEAD ciphers) under the key followed by the IV
// in `key_and_iv` (exactly key_size + iv_size bytes). A failed tag: "cryptographic error".
CodecResult<base::SecretBytes> decrypt(const Params& params, std::span<const std::uint8_t> key_and_iv,
                                       std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag);

// AES-256 in counter mode, the one cipher we write; `key_and_iv` is 48 bytes. In place.
CodecResult<void> encrypt_aes256_ctr(std::span<const std::uint8_t> key_and_iv, std::span<std::uint8_t> data);

}  // namespace ssh::cipher
