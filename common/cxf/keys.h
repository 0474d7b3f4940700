#pragma once

// The private keys of the credential exchange as PKCS#8 DER documents (RFC 5208, RFC 5958,
// RFC 8410), through OpenSSL 3.0: written from a passkey's COSE key parts or an OpenSSH key, and
// read back into them. Reading is strict: the whole input is one document, RSA keys are
// rsaEncryption (not RSASSA-PSS), EC keys name their curve; Ed25519 documents are read by a DER
// reader of our own, which takes both RFC 5958 versions (OpenSSL 3.0 refuses version 2).
// Every seed, scalar, key part and document lives in base::SecretBytes; OpenSSL's own copies
// are freed with its clearing calls.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/ssh/ssh_key.h"

namespace cxf::keys {

// The key library's description of a failure ("crypto error").
inline constexpr std::string_view kCryptoError = "crypto error";

// The PKCS#8 document of the Ed25519 key of a 32-byte seed: RFC 8410's form,
// 302e020100300506032b657004220420 followed by the seed.
std::expected<base::SecretBytes, std::string> ed25519_pkcs8(std::span<const std::uint8_t> seed);

// Whether `scalar` is a P-256 private scalar: 32 bytes, 1 <= d < n.
bool p256_scalar_valid(std::span<const std::uint8_t> scalar);

// The PKCS#8 document of the P-256 key of a 32-byte private scalar (1 <= d < n; a scalar of
// another length is invalid too), with its named curve and public point.
std::expected<base::SecretBytes, std::string> p256_pkcs8(std::span<const std::uint8_t> scalar);

// The PKCS#8 document of an OpenSSH key: Ed25519 from its seed (the derived public key must be
// the stored one), ECDSA on P-256, P-384 or P-521 from its scalar (read as a number whatever
// its length; 1 <= d < n), RSA rebuilt from n, e, d, p and q (exponents and coefficient
// computed). Nothing for DSA, the security-key kinds, or a conversion that fails.
std::optional<base::SecretBytes> ssh_key_pkcs8(const ssh::PrivateKey& key);

// A P-256 key pair: the 32-byte scalar d and the coordinates of d·G.
struct P256KeyPair {
  base::SecretBytes d;
  std::vector<std::uint8_t> x, y;
};

// The key of a PKCS#8 document of an ECDSA key on the named curve P-256
// (d2i_PKCS8_PRIV_KEY_INFO and EVP_PKCS82PKEY), its public point computed; nothing for any other
// document, for bytes after it and for a scalar outside 1 <= d < n.
std::optional<P256KeyPair> read_p256_pkcs8(std::span<const std::uint8_t> der);

struct Ed25519KeyPair {
  base::SecretBytes seed;
  std::array<std::uint8_t, 32> public_key;
};

// The key of an Ed25519 PKCS#8 document: version 1 (RFC 8410's form), or version 2 with the
// "[1]" public key, which must be the seed's (RFC 5958); attributes are skipped. Strict DER:
// minimal lengths, the algorithm without parameters, nothing after the document.
std::optional<Ed25519KeyPair> read_ed25519_pkcs8(std::span<const std::uint8_t> der);

enum class SshKeyFailure : std::uint8_t {
  Unsupported,  // none of the five kinds, or malformed
  BuildFailed,  // the key's parts were refused as an SSH key
};

// The OpenSSH key of a PKCS#8 document, with `comment`, trying Ed25519, RSA, ECDSA on P-256,
// P-384 and P-521 in this order; the public key is derived from the private one.
std::expected<ssh::PrivateKey, SshKeyFailure> ssh_key_from_pkcs8(std::span<const std::uint8_t> der,
                                                                 std::string comment);

}  // namespace cxf::keys
