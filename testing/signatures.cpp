/*
 * Checks signatures with OpenSSL's one-shot verification; an encoded key is parsed first and then
 * takes the same path as a ready one.
 */
#include "testing/signatures.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace testsupport {

bool key_verifies(EVP_PKEY* key, std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                  bool sha256) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx != nullptr &&
                  EVP_DigestVerifyInit(ctx, nullptr, sha256 ? EVP_sha256() : nullptr, nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

bool spki_verifies(std::span<const std::uint8_t> spki, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature, bool sha256) {
  // d2i_PUBKEY advances the pointer it is given, hence a local copy.
  const unsigned char* p = spki.data();
  EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
  if (pkey == nullptr) return false;
  const bool ok = key_verifies(pkey, message, signature, sha256);
  EVP_PKEY_free(pkey);
  return ok;
}

}  // namespace testsupport
