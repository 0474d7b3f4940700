#pragma once

// The private keys of the credential exchange as PKCS#8 DER documents (RFC 5208, RFC 5958,
// RFC 8410), through OpenSSL 3.0: written from a passkey's COSE key parts or an OpenSSH key.
// Every seed, scalar, key part and document lives in base::SecretBytes; OpenSSL's own copies
// are freed with its clearing calls.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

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

}  // namespace cxf::keys
