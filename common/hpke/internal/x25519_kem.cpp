/*
 * Turns an X25519 key agreement into a KEM shared secret on both sides. The sender's path derives
 * an ephemeral pair from its keying material, runs dh against the recipient's public key and
 * hashes the result together with both public keys. The recipient's path runs dh with the roles
 * swapped and hashes the same two keys in the same order, which is why both arrive at the same
 * secret. No state is kept between calls, and the first error met is returned.
 */
#include "common/hpke/internal/x25519_kem.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include "common/crypto/openssl_handles.h"
#include "common/hpke/internal/labeled_kdf.h"

namespace hpke::internal {
namespace {

using crypto::Pkey;
using crypto::PkeyCtx;

Pkey private_key_of(std::span<const std::uint8_t> bytes) {
  // OpenSSL returns null for a span of the wrong size, so callers test the handle.
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
}

// The key from both halves: OpenSSL then takes the public key as given, where a private key
// alone costs a scalar multiplication to complete (as much as the key agreement itself).
Pkey key_pair_of(const KeyPair& pair) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
  // The const_casts only satisfy the constructor's signature: these entries are inputs. They point
  // into `pair`, which has to live until EVP_PKEY_fromdata returns.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<std::uint8_t*>(pair.private_key.data()),
                                        pair.private_key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(pair.public_key.data()),
                                        pair.public_key.size()),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1) {
    return nullptr;
  }
  return Pkey(key);
}

std::expected<std::array<std::uint8_t, kKeySize>, Error> public_key_of(std::span<const std::uint8_t> private_key) {
  if (private_key.size() != kKeySize) return std::unexpected(Error::InvalidPrivateKey);
  const Pkey key = private_key_of(private_key);
  if (!key) return std::unexpected(Error::InvalidPrivateKey);
  std::array<std::uint8_t, kKeySize> out{};
  // In: the room in `out`. Out: the bytes written, which must again be kKeySize.
  std::size_t n = out.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &n) != 1 || n != out.size()) {
    return std::unexpected(Error::CryptoFailure);
  }
  return out;
}

// ExtractAndExpand(dh, kem_context) of DHKEM.
std::expected<base::SecretBytes, Error> extract_and_expand(std::span<const std::uint8_t> dh_secret,
                                                           std::span<const std::uint8_t> enc,
                                                           std::span<const std::uint8_t> recipient_public_key) {
  const KemSuiteId suite = kem_suite_id();
  // The label differs from the "dkp_prk" of derive_key_pair, so the same input bytes would give
  // unrelated keys in the two uses.
  auto prk = labeled_extract(suite, {}, "eae_prk", dh_secret);
  if (!prk) return std::unexpected(prk.error());
  // 64 bytes: the encapsulated key in 0 to 31, the recipient's public key in 32 to 63. Both spans
  // must hold kKeySize bytes, since the copies do not check; encap and decap see to that
  // beforehand. Swapping the halves on one side alone would make the two secrets differ.
  std::array<std::uint8_t, 2 * kKeySize> kem_context{};
  std::copy(enc.begin(), enc.end(), kem_context.begin());
  std::copy(recipient_public_key.begin(), recipient_public_key.end(), kem_context.begin() + kKeySize);
  return labeled_expand(suite, *prk, "shared_secret", kem_context, kHashSize);
}

}  // namespace

std::expected<base::SecretBytes, Error> dh(const KeyPair& ours_pair, std::span<const std::uint8_t> public_key) {
  // The sizes are tested first so that a wrong length is blamed on the right key.
  if (ours_pair.private_key.size() != kKeySize) return std::unexpected(Error::InvalidPrivateKey);
  if (public_key.size() != kKeySize) return std::unexpected(Error::InvalidPublicKey);
  const Pkey ours = key_pair_of(ours_pair);
  if (!ours) return std::unexpected(Error::InvalidPrivateKey);
  const Pkey theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, public_key.data(), public_key.size()));
  if (!theirs) return std::unexpected(Error::InvalidPublicKey);
  const PkeyCtx ctx(EVP_PKEY_CTX_new(ours.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1) {
    return std::unexpected(Error::KeyAgreementFailed);
  }
  base::SecretBytes secret(kKeySize);
  std::size_t n = secret.size();
  // OpenSSL fails the derivation when the result is all zero (RFC 7748, section 6.1).
  if (EVP_PKEY_derive(ctx.get(), secret.data(), &n) != 1 || n != secret.size()) {
    return std::unexpected(Error::KeyAgreementFailed);
  }
  return secret;
}

std::expected<Encapsulation, Error> encap(std::span<const std::uint8_t> recipient_public_key,
                                          std::span<const std::uint8_t> ikm_e) {
  if (recipient_public_key.size() != kKeySize) return std::unexpected(Error::InvalidPublicKey);
  // The pair depends on ikm_e alone: the same bytes give the same ephemeral key and, for the same
  // recipient, the same shared secret. Callers need fresh random bytes for each encapsulation
  // unless they are replaying a vector.
  auto ephemeral = derive_key_pair(ikm_e);
  if (!ephemeral) return std::unexpected(ephemeral.error());
  auto dh_secret = dh(*ephemeral, recipient_public_key);
  if (!dh_secret) return std::unexpected(dh_secret.error());
  auto shared = extract_and_expand(*dh_secret, ephemeral->public_key, recipient_public_key);
  if (!shared) return std::unexpected(shared.error());
  return Encapsulation{std::move(*shared), ephemeral->public_key};
}

std::expected<base::SecretBytes, Error> decap(std::span<const std::uint8_t> enc, const KeyPair& recipient) {
  if (enc.size() != kKeySize) return std::unexpected(Error::InvalidEncapsulatedKey);
  auto dh_secret = dh(recipient, enc);
  if (!dh_secret) {
    // To dh the encapsulated key is just the peer's public key, so its InvalidPublicKey is renamed
    // to the input the caller passed. Other errors, such as KeyAgreementFailed, go through
    // unchanged.
    return std::unexpected(dh_secret.error() == Error::InvalidPublicKey ? Error::InvalidEncapsulatedKey
                                                                         : dh_secret.error());
  }
  // The public key is taken from the pair and not recomputed. If it did not belong to the private
  // key, the context would differ from the sender's and so would the secret.
  return extract_and_expand(*dh_secret, enc, recipient.public_key);
}

}  // namespace hpke::internal

namespace hpke {

std::expected<KeyPair, Error> derive_key_pair(std::span<const std::uint8_t> ikm) {
  const internal::KemSuiteId suite = internal::kem_suite_id();
  // Extract then expand, so `ikm` may be of any length while the private key is always kKeySize
  // bytes. The result is deterministic, and the public half is computed from the private one, so
  // the two belong together as dh requires.
  auto prk = internal::labeled_extract(suite, {}, "dkp_prk", ikm);
  if (!prk) return std::unexpected(prk.error());
  // For X25519 any 32 bytes are a private key (clamped when used): no rejection loop.
  auto sk = internal::labeled_expand(suite, *prk, "sk", {}, kKeySize);
  if (!sk) return std::unexpected(sk.error());
  const auto pk = internal::public_key_of(*sk);
  if (!pk) return std::unexpected(pk.error());
  return KeyPair{std::move(*sk), *pk};
}

}  // namespace hpke
