/*
 * Hashes, HMACs, random bytes and a constant-time comparison on top of OpenSSL 3. Digests and HMAC
 * contexts are looked up once, on first use, and then shared by later calls; hashing only reads
 * them, and each HMAC works on its own copy. Failures in OpenSSL come out as exceptions, so a
 * returned value is a finished one.
 */
#include "common/crypto/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace crypto {
namespace {

// Each digest fetched once: OpenSSL 3 looks EVP_sha256() and the like up again on every use,
// which costs more than hashing a short message.
const EVP_MD* md(HashAlgorithm algorithm) {
  struct Fetched {
    EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    EVP_MD* sha512 = EVP_MD_fetch(nullptr, "SHA2-512", nullptr);
  };
  // Initialised once even if several threads arrive together. A fetch that failed stays null, and
  // only requests for that algorithm throw.
  static const Fetched fetched;  // kept until exit
  const EVP_MD* out = nullptr;
  switch (algorithm) {
    case HashAlgorithm::Sha1: out = fetched.sha1; break;
    case HashAlgorithm::Sha256: out = fetched.sha256; break;
    case HashAlgorithm::Sha512: out = fetched.sha512; break;
  }
  if (out == nullptr) throw std::logic_error("hash algorithm unavailable");
  return out;
}

// OpenSSL takes key lengths as int; never hand it a truncated length.
int checked_int(std::size_t n) {
  // Without this check a length of 2^32 + 32 would become 32 when narrowed to int.
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("input too large for HMAC key");
  }
  return static_cast<int>(n);
}

}  // namespace

std::size_t digest_size(HashAlgorithm algorithm) { return static_cast<std::size_t>(EVP_MD_get_size(md(algorithm))); }

std::vector<std::uint8_t> hash(HashAlgorithm algorithm, std::span<const std::uint8_t> data) {
  // Sized from the same digest that EVP_Digest uses, so the buffer is filled exactly and len
  // needn't be consulted.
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
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md(HashAlgorithm::Sha256), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

namespace {

// One keyless HMAC context per hash, made once; each call works on a copy. This spares the
// algorithm look-ups that OpenSSL 3's one-shot HMAC() repeats on every call.
const EVP_MAC_CTX* hmac_template(HashAlgorithm algorithm) {
  struct Templates {
    EVP_MAC_CTX* ctx[3] = {};
    Templates() {
      EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
      // The enum value is the index into ctx, so this order must be that of HashAlgorithm's
      // values: SHA-1 at 0, SHA-256 at 1, SHA-512 at 2.
      const char* names[3] = {"SHA1", "SHA256", "SHA512"};
      for (int i = 0; mac != nullptr && i < 3; ++i) {
        ctx[i] = EVP_MAC_CTX_new(mac);
        // Length 0 makes OpenSSL measure the name itself.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>(names[i]), 0),
                               OSSL_PARAM_construct_end()};
        if (ctx[i] != nullptr && EVP_MAC_CTX_set_params(ctx[i], params) != 1) {
          EVP_MAC_CTX_free(ctx[i]);
          // A null entry makes hmac throw; a context left without its digest would look usable.
          ctx[i] = nullptr;
        }
      }
      // Each context holds its own reference to the algorithm, so this one can go.
      EVP_MAC_free(mac);
    }
  };
  static const Templates templates;
  return templates.ctx[static_cast<int>(algorithm)];
}

}  // namespace

std::vector<std::uint8_t> hmac(HashAlgorithm algorithm, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  static const std::uint8_t kEmpty = 0;  // OpenSSL wants a non-null key pointer
  const std::uint8_t* key_ptr = key.empty() ? &kEmpty : key.data();
  // Called only for its exception; the result isn't used.
  checked_int(key.size());
  const EVP_MAC_CTX* tmpl = hmac_template(algorithm);
  // The shared template is never given a key, so concurrent calls can't disturb each other.
  EVP_MAC_CTX* ctx = tmpl != nullptr ? EVP_MAC_CTX_dup(tmpl) : nullptr;
  std::size_t len = 0;
  const bool ok = ctx != nullptr && EVP_MAC_init(ctx, key_ptr, key.size(), nullptr) == 1 &&
                  EVP_MAC_update(ctx, data.data(), data.size()) == 1 && EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1;
  // Freed before the throw so that a failure doesn't leak the context; null is accepted.
  EVP_MAC_CTX_free(ctx);
  if (!ok) throw std::runtime_error("HMAC failed");
  // The buffer began at the largest digest size; this cuts it to the real one, 32 bytes for
  // SHA-256.
  out.resize(len);
  return out;
}

void random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // Slices of at most 1 MiB keep the length within RAND_bytes' int. If a later slice fails, the
    // earlier ones are already written, so the buffer must not be used after an exception.
    const std::size_t chunk = std::min<std::size_t>(out.size(), 1 << 20);
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      throw std::runtime_error("the system random generator failed");
    }
    out = out.subspan(chunk);
  }
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both. Its time
  // doesn't depend on where the contents differ; two empty spans are equal.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace crypto
