#pragma once

// The OpenSSH key codec: public-key blobs and their one-line text form, the "openssh-key-v1"
// private-key file in its PEM armour, its decryption (bcrypt-pbkdf and the file ciphers), and
// keys built from their parts or generated. This is the interface the core library's SSH users
// call (SshKeyManager, the credential exchange):
//
//   read_private_key(text)        the file: cipher and KDF names, the public key, and the key
//                                 itself when the file is not encrypted
//   decrypt(file, password)       the key of an encrypted file (bcrypt rounds capped)
//   PrivateKey                    kind, parts (`KeyData`) and comment (bytes, as stored)
//   write_private_key(key)        the unencrypted file text, in wiped memory
//   public_key_line(key)          "<algorithm> <base64 blob>[ <comment>]"
//   clean_comment(text)           the comment rule of key generation
//   ed25519_from_seed, rsa_from_parts, ecdsa_from_scalar, from_evp_pkey
//                                 keys built from their parts, checked
//
// Reading is strict: every length is checked against the bytes left before anything is copied,
// mpints are canonical, no byte may follow a key or the file, a file holds exactly one key, and
// an RSA modulus is at most 16384 bits. Secret parts live in base::SecretBytes (wiped when
// released); so do decoded files and every text this codec writes. Nothing here logs.
// Failures are CodecError texts (codec_error.h); OpenSSL failing where it cannot (memory) throws
// std::runtime_error, which the offered objects turn into the internal error.

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/ssh/codec_error.h"

namespace ssh {

using Bytes = std::vector<std::uint8_t>;

// The key kinds we read. Ed25519, RSA and ECDSA are also built and written; DSA and the
// security-key kinds are written back only as they were read.
enum class KeyKind : std::uint8_t { Ed25519, Rsa, EcdsaP256, EcdsaP384, EcdsaP521, Dsa, SkEcdsaP256, SkEd25519 };

// "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ..., "ssh-dss",
// "sk-ecdsa-sha2-nistp256@openssh.com", "sk-ssh-ed25519@openssh.com".
std::string_view algorithm_name(KeyKind kind);

enum class Curve : std::uint8_t { P256, P384, P521 };

// The parts of each kind, as the file stores them. Integers are big-endian magnitudes without
// leading zero bytes; points are uncompressed (0x04 || x || y).
struct Ed25519Key {
  std::array<std::uint8_t, 32> public_key;
  base::SecretBytes secret;  // 64 bytes: the seed, then the public key
  std::span<const std::uint8_t> seed() const { return std::span(secret).first(32); }
  friend bool operator==(const Ed25519Key&, const Ed25519Key&) = default;
};
struct RsaKey {
  Bytes n, e;
  base::SecretBytes d, iqmp, p, q;  // iqmp = q^-1 mod p
  friend bool operator==(const RsaKey&, const RsaKey&) = default;
};
struct EcdsaKey {
  Curve curve;
  Bytes public_point;
  base::SecretBytes scalar;
  friend bool operator==(const EcdsaKey&, const EcdsaKey&) = default;
};
struct DsaKey {
  Bytes p, q, g, y;
  base::SecretBytes x;
  friend bool operator==(const DsaKey&, const DsaKey&) = default;
};
// Security-key kinds: the private part is the token's key handle.
struct SkEcdsaKey {
  Bytes public_point;  // P-256
  std::string application;
  std::uint8_t flags;
  base::SecretBytes key_handle;
  Bytes reserved;
  friend bool operator==(const SkEcdsaKey&, const SkEcdsaKey&) = default;
};
struct SkEd25519Key {
  std::array<std::uint8_t, 32> public_key;
  std::string application;
  std::uint8_t flags;
  base::SecretBytes key_handle;
  Bytes reserved;
  friend bool operator==(const SkEd25519Key&, const SkEd25519Key&) = default;
};

using KeyData = std::variant<Ed25519Key, RsaKey, EcdsaKey, DsaKey, SkEcdsaKey, SkEd25519Key>;

struct PrivateKey {
  KeyData data;
  std::string comment;  // bytes as stored: a key file need not hold UTF-8 here

  KeyKind kind() const;
  // The public-key blob (RFC 4253 section 6.6 and its successors).
  Bytes public_blob() const;
  friend bool operator==(const PrivateKey&, const PrivateKey&) = default;
};

// A public key read from its blob: the blob was checked whole (structure, lengths, mpints, the
// ECDSA point on its curve, nothing after the key).
struct PublicKey {
  KeyKind kind;
  Bytes blob;
  friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

CodecResult<PublicKey> read_public_blob(std::span<const std::uint8_t> blob);

// The one-line public form "<algorithm> <base64 blob>" followed by " <comment>" when the comment
// is not empty. The comment is written as it is.
std::string public_key_line(const PublicKey& key, std::string_view comment);
std::string public_key_line(const PrivateKey& key);

struct PublicKeyLine {
  PublicKey key;
  std::string comment;
};

// Reads a one-line public key: trailing ASCII white space (a final line break included) is
// ignored; then exactly "<algorithm> <base64>" and optionally " <comment>" (the rest of the
// line). The algorithm must be the blob's ("unknown algorithm" otherwise); a line break before
// the end is refused ("character encoding invalid").
CodecResult<PublicKeyLine> read_public_key_line(std::string_view text);

// Key derivation options of a "bcrypt" file.
struct BcryptOptions {
  Bytes salt;
  std::uint32_t rounds;
};

// A private-key file as read: names and options as they stand, the public key, and either the
// key (not encrypted) or the encrypted private section.
struct PrivateKeyFile {
  std::string cipher_name;  // "none" when not encrypted
  std::string kdf_name;     // "none" when not encrypted
  Bytes kdf_options;        // raw
  std::optional<BcryptOptions> bcrypt;  // when kdf_name is "bcrypt"
  PublicKey public_key;
  std::optional<PrivateKey> key;  // exactly when not encrypted
  Bytes encrypted_section;        // when encrypted: the ciphertext ...
  Bytes tag;                      // ... and the tag after it (AEAD ciphers)

  bool encrypted() const { return cipher_name != "none"; }
};

// Reads a private key in its PEM armour. A file that is not encrypted is read whole: check
// integers equal ("cryptographic error"), padding 1, 2, 3, ... ("format encoding error"), the
// key's public parts those of the file's public key ("public key is incorrect"). An encrypted
// file is read without deriving anything: any cipher name, any KDF and any number of rounds;
// for a cipher we know the section's length is checked against its block size.
CodecResult<PrivateKeyFile> read_private_key(std::string_view text);

// The most bcrypt rounds that decryption spends: each costs about 10 ms for a 48-byte key, and
// the file names any 32-bit number.
inline constexpr std::uint32_t kMaxDecryptionRounds = 1024;

// "bcrypt rounds <n> exceed the limit of 1024" for an encrypted bcrypt file over the limit.
std::optional<CodecError> rounds_over_limit(const PrivateKeyFile& file);

// The key of an encrypted file: bcrypt-pbkdf of the password (refusing an empty one, an empty
// salt and 0 rounds), then the file's cipher ("3des-cbc" and every name we do not know fail), then
// the checks of read_private_key. Every failure is "cryptographic error" but the padding
// ("format encoding error"), the public key ("public key is incorrect") and the rounds limit
// (rounds_over_limit). A file that is not encrypted: "private key is already decrypted".
CodecResult<PrivateKey> decrypt(const PrivateKeyFile& file, std::span<const std::uint8_t> password);

// The step after the key derivation: `key_and_iv` in place of bcrypt-pbkdf's output (exactly
// key_material_size bytes). For tests and fuzzing, which cannot afford bcrypt per input.
CodecResult<PrivateKey> decrypt_with_key_material(const PrivateKeyFile& file,
                                                 std::span<const std::uint8_t> key_and_iv);

// Key and IV bytes the file's cipher needs, or nothing for a cipher we cannot decrypt.
std::optional<std::size_t> key_material_size(std::string_view cipher_name);

// The unencrypted file text (cipher and KDF "none", a random check integer, padding to 8
// bytes) in its PEM armour: 70-character lines, each ended by LF.
CodecResult<base::SecretBytes> write_private_key(const PrivateKey& key);

// The file encrypted under `passphrase`: "aes256-ctr", "bcrypt" with 16 random salt bytes and
// `rounds` rounds, a random check integer. An empty passphrase: "cryptographic error".
CodecResult<base::SecretBytes> write_encrypted_private_key(const PrivateKey& key,
                                                           std::span<const std::uint8_t> passphrase,
                                                           std::uint32_t rounds = 16);

// A written text as a std::string (the caller's copy; the buffer stays wiped on release).
inline std::string text_of(const base::SecretBytes& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The comment rule of key generation: every LF and CR becomes one space, then Unicode
// White_Space is trimmed from both ends. Nothing else changes.
std::string clean_comment(std::string_view comment);

// Keys from their parts, checked:
// Ed25519 from its 32-byte seed (the public key derived).
CodecResult<PrivateKey> ed25519_from_seed(std::span<const std::uint8_t> seed, std::string comment);
// RSA from n, e, d, p, q (leading zero bytes allowed): n = p q, e d = 1 modulo p - 1 and q - 1,
// n at most 16384 bits; iqmp computed.
struct RsaParts {
  std::span<const std::uint8_t> n, e, d, p, q;
};
CodecResult<PrivateKey> rsa_from_parts(const RsaParts& parts, std::string comment);
// ECDSA from its private scalar (any length, read as a number; 1 <= d < the curve's order),
// the public point derived.
CodecResult<PrivateKey> ecdsa_from_scalar(Curve curve, std::span<const std::uint8_t> scalar, std::string comment);
// An OpenSSL key of a kind above (Ed25519, RSA, EC on P-256, P-384 or P-521); other keys:
// "unsupported algorithm: <OpenSSL's key type name>".
CodecResult<PrivateKey> from_evp_pkey(const EVP_PKEY* pkey, std::string comment);

// New keys from the calling thread's generator: Ed25519 from 32 random bytes; RSA with a
// modulus of `bits` bits and e = 65537.
CodecResult<PrivateKey> generate_ed25519(std::string comment);
CodecResult<PrivateKey> generate_rsa(int bits, std::string comment);

}  // namespace ssh
