/*
 * Wraps OpenSSL for SHA-256 hashing and for a key type that owns its bytes. Every way a key gives
 * up its bytes either hands the buffer on by a move or goes through wipe.
 */
#include "platform/cryptokit/cryptokit.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace cryptokit {

SHA256Digest SHA256::hash(std::span<const std::uint8_t> data) {
  SHA256Digest digest;
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.bytes.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.bytes.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

SymmetricKey::SymmetricKey(std::span<const std::uint8_t> data) : bytes_(data.begin(), data.end()) {}

SymmetricKey::SymmetricKey(const SymmetricKey& other) : bytes_(other.bytes_) {}

SymmetricKey::SymmetricKey(SymmetricKey&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
  // Without this check, assigning a key to itself would wipe the source before copying it.
  if (this != &other) {
    wipe();
    bytes_ = other.bytes_;
  }
  return *this;
}

SymmetricKey& SymmetricKey::operator=(SymmetricKey&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

SymmetricKey::~SymmetricKey() { wipe(); }

void SymmetricKey::wipe() {
  // Clearing a vector leaves its old bytes in memory, so they are overwritten first.
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

bool operator==(const SymmetricKey& a, const SymmetricKey& b) {
  // The sizes must match first, because the constant-time comparison reads a's length from both.
  return a.bytes_.size() == b.bytes_.size() && CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size()) == 0;
}

}  // namespace cryptokit
