/*
 * Rebuilds a P-256 public key from a serialized stored passkey and checks an assertion's signature
 * against it. The record is deserialized and turned into a COSE key, its two coordinates are
 * wrapped as SubjectPublicKeyInfo, and the signature is checked over the authenticator data and
 * client data hash. An unreadable record, a missing coordinate or a failed key build gives the
 * same false as a signature that doesn't match.
 */
#include "AutoFillEngine/passkey_check.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "testing/signatures.h"

namespace AutoFillEngine::testing {
namespace {

// Matches integer labels whose value is a byte string. Entries of other types are passed over, so
// a matching label with a non-byte value still ends in nullopt.
std::optional<std::vector<std::uint8_t>> param(const passkey::cose::CoseKey& key, std::int64_t label) {
  for (const auto& [l, value] : key.params) {
    const auto* number = std::get_if<std::int64_t>(&l);
    const auto* bytes = std::get_if<base::SecretBytes>(&value);
    if (number && *number == label && bytes) return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

// The SubjectPublicKeyInfo DER of a P-256 point.
std::vector<std::uint8_t> p256Spki(const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
  // 0x04 marks an uncompressed point, so P-256 takes 65 bytes here: the prefix, 32 of x and 32 of
  // y.
  std::vector<std::uint8_t> point{0x04};
  point.insert(point.end(), x.begin(), x.end());
  point.insert(point.end(), y.begin(), y.end());
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                  EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return {};
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
  unsigned char* der = nullptr;
  // With `der` null, i2d_PUBKEY allocates the buffer itself, which is why it is copied out and
  // then released with OPENSSL_free.
  int size = i2d_PUBKEY(key.get(), &der);
  if (size <= 0) return {};
  std::vector<std::uint8_t> out(der, der + size);
  OPENSSL_free(der);
  return out;
}

}  // namespace

bool assertionVerifies(const std::vector<std::uint8_t>& storedPasskey, const std::vector<std::uint8_t>& authenticatorData,
                       const std::vector<std::uint8_t>& clientDataHash, const std::vector<std::uint8_t>& signature) {
  auto record = passkey::murvanepasskey::deserialize_stored_passkey(storedPasskey);
  if (!record) return false;
  auto key = passkey::murvanepasskey::key_to_cose(record->key);
  auto x = param(key, -2), y = param(key, -3);
  if (!x || !y) return false;
  auto spki = p256Spki(*x, *y);
  if (spki.empty()) return false;
  // WebAuthn signs the authenticator data with the client data hash appended; the reverse order
  // would not verify.
  std::vector<std::uint8_t> message = authenticatorData;
  message.insert(message.end(), clientDataHash.begin(), clientDataHash.end());
  return testsupport::spki_verifies(spki, message, signature, true);
}

}  // namespace AutoFillEngine::testing
