#include "common/crypto/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace crypto {
namespace {

const EVP_MD* md(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Sha1: return EVP_sha1();
    case HashAlgorithm::Sha256: return EVP_sha256();
    case HashAlgorithm::Sha512: return EVP_sha512();
  }
  throw std::logic_error("unknown hash algorithm");
}

// OpenSSL takes key lengths as int; never hand it a truncated length.
int checked_int(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("input too large for HMAC key");
  }
  return static_cast<int>(n);
}

}  // namespace

std::size_t digest_size(HashAlgorithm algorithm) { return static_cast<std::size_t>(EVP_MD_get_size(md(algorithm))); }

std::vector<std::uint8_t> hash(HashAlgorithm algorithm, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(digest_size(algorithm));
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md(algorithm), nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return out;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::vector<std::uint8_t> hmac(HashAlgorithm algorithm, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  static const std::uint8_t kEmpty = 0;  // HMAC() wants a non-null key pointer
  const std::uint8_t* key_ptr = key.empty() ? &kEmpty : key.data();
  if (HMAC(md(algorithm), key_ptr, checked_int(key.size()), data.data(), data.size(), out.data(), &len) ==
      nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  out.resize(len);
  return out;
}

void random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const std::size_t chunk = std::min<std::size_t>(out.size(), 1 << 20);
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      throw std::runtime_error("the system random generator failed");
    }
    out = out.subspan(chunk);
  }
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace crypto
