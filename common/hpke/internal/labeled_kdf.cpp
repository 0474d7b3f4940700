/*
 * Builds the labelled inputs of HKDF-SHA256 and runs OpenSSL's HKDF on them. Both labelled
 * functions put their parts together in one SecretBytes buffer and hand it to run_hkdf, as the key
 * when extracting and as the info when expanding. The suite id functions supply the bytes that
 * keep the KEM's derivations apart from those of the key schedule. Failures of OpenSSL and a
 * length out of range are both reported as CryptoFailure.
 */
#include "common/hpke/internal/labeled_kdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "common/crypto/openssl_handles.h"

namespace hpke::internal {
namespace {

constexpr std::string_view kVersionLabel = "HPKE-v1";

// Fetched once: a fetch per call would cost more than the derivation itself.
EVP_KDF* hkdf() {
  // A failed fetch is kept too: the pointer then stays null for the life of the process and each
  // run_hkdf call returns CryptoFailure. The object is shared by all callers and not freed.
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
  return kdf;
}

void append(base::SecretBytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void append(base::SecretBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// `key` is the input keying material in extract mode and the pseudorandom key in expand mode.
// Extract must ask for exactly kHashSize bytes, since that mode yields one whole hash.
std::expected<base::SecretBytes, Error> run_hkdf(int mode, std::span<const std::uint8_t> key,
                                                 std::span<const std::uint8_t> salt,
                                                 std::span<const std::uint8_t> info, std::size_t length) {
  if (hkdf() == nullptr) return std::unexpected(Error::CryptoFailure);
  const crypto::KdfCtx ctx(EVP_KDF_CTX_new(hkdf()));
  if (!ctx) return std::unexpected(Error::CryptoFailure);
  // An array rather than a literal, because the parameter takes a non-const char pointer. The size
  // 0 below makes OpenSSL measure the string itself.
  char digest[] = "SHA256";
  OSSL_PARAM params[5];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.data()), key.size());
  // An empty salt is HKDF's default (Nh zero bytes): leave the parameter out.
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
  }
  if (!info.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size());
  }
  params[n] = OSSL_PARAM_construct_end();
  base::SecretBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) return std::unexpected(Error::CryptoFailure);
  return out;
}

}  // namespace

KemSuiteId kem_suite_id() {
  return {'K', 'E', 'M', static_cast<std::uint8_t>(kKemX25519HkdfSha256 >> 8),
          static_cast<std::uint8_t>(kKemX25519HkdfSha256 & 0xff)};
}

HpkeSuiteId hpke_suite_id(Aead aead) {
  // The enumerator's number is itself the AEAD id written into the suite id, so renumbering Aead
  // would change every key derived for it.
  const auto id = static_cast<std::uint16_t>(aead);
  return {'H',
          'P',
          'K',
          'E',
          static_cast<std::uint8_t>(kKemX25519HkdfSha256 >> 8),
          static_cast<std::uint8_t>(kKemX25519HkdfSha256 & 0xff),
          static_cast<std::uint8_t>(kKdfHkdfSha256 >> 8),
          static_cast<std::uint8_t>(kKdfHkdfSha256 & 0xff),
          static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(id & 0xff)};
}

std::expected<base::SecretBytes, Error> labeled_extract(std::span<const std::uint8_t> suite_id,
                                                        std::span<const std::uint8_t> salt, std::string_view label,
                                                        std::span<const std::uint8_t> ikm) {
  base::SecretBytes labeled;
  // Reserved in full so that the appends do not reallocate and move the keying material.
  labeled.reserve(kVersionLabel.size() + suite_id.size() + label.size() + ikm.size());
  append(labeled, kVersionLabel);
  append(labeled, suite_id);
  append(labeled, label);
  append(labeled, ikm);
  return run_hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, labeled, salt, {}, kHashSize);
}

std::expected<base::SecretBytes, Error> labeled_expand(std::span<const std::uint8_t> suite_id,
                                                       std::span<const std::uint8_t> prk, std::string_view label,
                                                       std::span<const std::uint8_t> info, std::size_t length) {
  // HKDF-Expand yields at most 255 * Nh bytes; the callers ask for 12 to 32.
  if (length == 0 || length > 255 * kHashSize) return std::unexpected(Error::CryptoFailure);
  base::SecretBytes labeled;
  labeled.reserve(2 + kVersionLabel.size() + suite_id.size() + label.size() + info.size());
  // The output length goes in first, high byte first: 32 becomes 0x00 0x20. The check above caps
  // it at 255 * 32 = 8160, which fits in two bytes. Asking for another length therefore changes
  // all of the output, not just where it ends.
  labeled.push_back(static_cast<std::uint8_t>(length >> 8));
  labeled.push_back(static_cast<std::uint8_t>(length & 0xff));
  append(labeled, kVersionLabel);
  append(labeled, suite_id);
  append(labeled, label);
  append(labeled, info);
  return run_hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, labeled, length);
}

}  // namespace hpke::internal
