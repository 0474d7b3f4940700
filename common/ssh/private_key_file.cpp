// The "openssh-key-v1" container: reading, decryption and writing.

#include <string>

#include "common/ssh/bcrypt_pbkdf.h"
#include "common/ssh/internal/cipher.h"
#include "common/ssh/internal/key_format.h"
#include "common/ssh/internal/openssl_keys.h"
#include "common/ssh/internal/pem.h"
#include "common/ssh/internal/wire.h"
#include "common/ssh/ssh_key.h"

namespace ssh {
namespace {

// The explicit length keeps the final NUL, which belongs to the magic: 14 characters and the NUL
// make 15. Built from the literal alone, the view would end before it.
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kNone = "none";
constexpr std::string_view kBcrypt = "bcrypt";
constexpr std::string_view kWrittenCipher = "aes256-ctr";
constexpr std::size_t kSaltSize = 16;

// Declares `var` in the enclosing scope and returns from the enclosing function on error. It
// expands to several statements, so it cannot be the unbraced body of an `if`. `var` stays the
// CodecResult: use *var for the value.
#define SSH_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var.error()))

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

CodecResult<std::uint32_t> random_u32() {
  std::uint8_t b[4];
  if (auto ok = openssl_keys::fill_random(b); !ok) return std::unexpected(ok.error());
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// A template so that the same code serves the counting pass and the writing pass. The fields must
// keep the order in which read_private_key takes them; the magic goes in raw, without a length,
// and the 1 is the number of keys.
template <class Buffer>
void write_container(Buffer& out, std::string_view cipher, std::string_view kdf, std::span<const std::uint8_t> options,
                     std::span<const std::uint8_t> public_blob, std::span<const std::uint8_t> section) {
  wire::Writer<Buffer> w(out);
  w.raw(as_bytes(kMagic));
  w.text(cipher);
  w.text(kdf);
  w.string(options);
  w.u32(1);
  w.string(public_blob);
  w.string(section);
}

// The container in wiped memory reserved to its size, then armoured.
base::SecretBytes armoured(std::string_view cipher, std::string_view kdf, std::span<const std::uint8_t> options,
                           std::span<const std::uint8_t> public_blob, std::span<const std::uint8_t> section) {
  // The first pass only counts. Both passes need the same arguments, or the reserved size no
  // longer fits and the container may reallocate while it holds an unencrypted key.
  wire::SizeCounter counter;
  write_container(counter, cipher, kdf, options, public_blob, section);
  base::SecretBytes container;
  container.reserve(counter.size);
  write_container(container, cipher, kdf, options, public_blob, section);
  return pem::encode(container);
}

// The options are a string and a number: a 16-byte salt takes 4 + 16 bytes and the rounds 4, 24 in
// all. Bytes left over are an error.
CodecResult<BcryptOptions> read_bcrypt_options(std::span<const std::uint8_t> options) {
  wire::Reader r(options);
  SSH_TRY(salt, r.string());
  SSH_TRY(rounds, r.u32());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return BcryptOptions{Bytes(salt->begin(), salt->end()), *rounds};
}

}  // namespace

CodecResult<PrivateKeyFile> read_private_key(std::string_view text) {
  SSH_TRY(bytes, pem::decode(text));
  wire::Reader r(*bytes);
  // Input shorter than the magic is read as far as it goes; std::equal compares lengths as well,
  // so it gets the same format error as a wrong magic.
  SSH_TRY(magic, r.bytes(std::min(kMagic.size(), bytes->size())));
  if (!std::equal(magic->begin(), magic->end(), as_bytes(kMagic).begin(), as_bytes(kMagic).end())) {
    return std::unexpected(codec_error::format_encoding());
  }
  SSH_TRY(cipher, r.text());
  SSH_TRY(kdf, r.text());
  SSH_TRY(options, r.string());
  SSH_TRY(count, r.u32());
  if (*count != 1) return std::unexpected(codec_error::length());
  SSH_TRY(blob, r.string());
  // Read before the encryption branch, so the public key is available from an encrypted file
  // without its password.
  SSH_TRY(public_key, read_public_blob(*blob));
  SSH_TRY(section, r.string());

  PrivateKeyFile file;
  file.cipher_name = std::string(*cipher);
  file.kdf_name = std::string(*kdf);
  file.kdf_options.assign(options->begin(), options->end());
  file.public_key = std::move(*public_key);

  // encrypted() looks at cipher_name alone, so it must be set by now. A cipher of "none" combined
  // with another KDF or with KDF options is refused inside.
  if (!file.encrypted()) {
    if (*kdf != kNone || !options->empty()) return std::unexpected(codec_error::format_encoding());
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
    if (section->size() % cipher::block_size(kNone) != 0) return std::unexpected(codec_error::format_encoding());
    SSH_TRY(key, format::read_private_section(*section, file.public_key));
    file.key = std::move(*key);
    return file;
  }

  // Under another KDF the options stay raw and `bcrypt` stays empty, which decrypt later reports
  // as a cryptographic error.
  if (*kdf == kBcrypt) {
    SSH_TRY(bcrypt, read_bcrypt_options(*options));
    file.bcrypt = std::move(*bcrypt);
  }
  const cipher::Params* params = cipher::find(*cipher);
  // The tag follows the section, outside its length prefix. For an unknown cipher no tag is taken,
  // so any byte after the section makes finish() fail.
  SSH_TRY(tag, r.bytes(params != nullptr ? params->tag_size : 0));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  // Empty needs its own test, since 0 is a multiple of every block size.
  if (params != nullptr && (section->empty() || section->size() % params->block_size != 0)) {
    return std::unexpected(codec_error::format_encoding());
  }
  file.encrypted_section.assign(section->begin(), section->end());
  file.tag.assign(tag->begin(), tag->end());
  return file;
}

std::optional<CodecError> rounds_over_limit(const PrivateKeyFile& file) {
  // The limit itself is allowed: 1024 rounds pass, 1025 give the error.
  if (!file.encrypted() || !file.bcrypt || file.bcrypt->rounds <= kMaxDecryptionRounds) return std::nullopt;
  return CodecError{"bcrypt rounds " + std::to_string(file.bcrypt->rounds) + " exceed the limit of " +
                    std::to_string(kMaxDecryptionRounds)};
}

std::optional<std::size_t> key_material_size(std::string_view cipher_name) {
  const cipher::Params* params = cipher::find(cipher_name);
  if (params == nullptr) return std::nullopt;
  // For "aes256-ctr" this is 32 + 16 = 48 bytes, the key first and then the IV.
  return params->key_size + params->iv_size;
}

CodecResult<PrivateKey> decrypt(const PrivateKeyFile& file, std::span<const std::uint8_t> password) {
  if (!file.encrypted()) return std::unexpected(codec_error::already_decrypted());
  // Tested before the derivation, so a file naming a huge number of rounds costs no bcrypt work.
  if (auto over = rounds_over_limit(file)) return std::unexpected(std::move(*over));
  const auto size = key_material_size(file.cipher_name);
  if (!size || !file.bcrypt) return std::unexpected(codec_error::cryptographic());
  base::SecretBytes key_and_iv(*size);
  if (!bcrypt_pbkdf(password, file.bcrypt->salt, file.bcrypt->rounds, key_and_iv)) {
    return std::unexpected(codec_error::cryptographic());
  }
  return decrypt_with_key_material(file, key_and_iv);
}

CodecResult<PrivateKey> decrypt_with_key_material(const PrivateKeyFile& file,
                                                 std::span<const std::uint8_t> key_and_iv) {
  // Repeated from decrypt because this function can also be called directly.
  if (!file.encrypted()) return std::unexpected(codec_error::already_decrypted());
  const cipher::Params* params = cipher::find(file.cipher_name);
  if (params == nullptr) return std::unexpected(codec_error::cryptographic());
  SSH_TRY(section, cipher::decrypt(*params, key_and_iv, file.encrypted_section, file.tag));
  // A cipher without a tag decrypts under a wrong key as well, into meaningless bytes; the check
  // integers read here are what reveal a wrong password.
  return format::read_private_section(*section, file.public_key);
}

CodecResult<base::SecretBytes> write_private_key(const PrivateKey& key) {
  SSH_TRY(check, random_u32());
  const base::SecretBytes section = format::private_section(key, *check, cipher::block_size(kNone));
  return armoured(kNone, kNone, {}, key.public_blob(), section);
}

CodecResult<base::SecretBytes> write_encrypted_private_key(const PrivateKey& key,
                                                           std::span<const std::uint8_t> passphrase,
                                                           std::uint32_t rounds) {
  // Dereferenced without a test: kWrittenCipher must remain a name that cipher::find knows, and
  // the one that encrypt_aes256_ctr implements.
  const cipher::Params& params = *cipher::find(kWrittenCipher);
  SSH_TRY(check, random_u32());
  std::uint8_t salt[kSaltSize];
  if (auto ok = openssl_keys::fill_random(salt); !ok) return std::unexpected(ok.error());

  base::SecretBytes key_and_iv(params.key_size + params.iv_size);
  if (!bcrypt_pbkdf(passphrase, salt, rounds, key_and_iv)) return std::unexpected(codec_error::cryptographic());
  // Padded to the cipher's block size, then encrypted in place: after the next step the same
  // buffer holds the ciphertext that goes into the container.
  base::SecretBytes section = format::private_section(key, *check, params.block_size);
  if (auto ok = cipher::encrypt_aes256_ctr(key_and_iv, section); !ok) return std::unexpected(ok.error());

  // The same layout that read_bcrypt_options takes apart: the salt with its length, then the
  // rounds.
  Bytes options;
  wire::Writer<Bytes> w(options);
  w.string(salt);
  w.u32(rounds);
  return armoured(kWrittenCipher, kBcrypt, options, key.public_blob(), section);
}

}  // namespace ssh
