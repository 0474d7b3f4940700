#pragma once

// Signing side of code identities, for the signing tool and tests: Ed25519 keys in PEM files
// and the writing of a trailer onto an executable.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/security/code_identity.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace security {

struct SigningKeyDeleter {
  void operator()(EVP_PKEY* key) const;
};
using SigningKey = std::unique_ptr<EVP_PKEY, SigningKeyDeleter>;

// A new Ed25519 key written to `path` (PEM, PKCS#8, mode 0600). Fails if the file exists.
std::expected<SigningKey, std::string> generate_signing_key(const std::filesystem::path& path);
std::expected<SigningKey, std::string> load_signing_key(const std::filesystem::path& path);
// The raw public key of a private key, or of a PEM public key file.
std::array<std::uint8_t, 32> raw_public_key(const SigningKey& key);
std::expected<std::array<std::uint8_t, 32>, std::string> load_public_key(const std::filesystem::path& path);

// Signs the executable at `path` in place: drops an earlier trailer, hashes the rest, and
// appends the trailer for `identity` (whose hash field is filled in here).
std::expected<void, std::string> sign_executable(const std::filesystem::path& path, CodeIdentity identity,
                                                 const SigningKey& key);

// Removes the trailer, leaving the executable unsigned.
std::expected<void, std::string> strip_signature(const std::filesystem::path& path);

}  // namespace security
