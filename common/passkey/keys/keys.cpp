// P-256 keys use the EC_KEY interface that OpenSSL 3.0 marks deprecated: an EVP key is built
// from its parameters with a new curve group each time, whose set-up (a Montgomery context
// with a modular inversion) costs about as much as the signature itself, and an assertion builds
// its key from the stored bytes every time. EC_KEY takes a copy of one group built once.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "common/passkey/keys/keys.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "common/crypto/digest.h"
#include "common/crypto/openssl_handles.h"

namespace passkey {
namespace {

constexpr std::size_t kFieldBytes = 32;

using crypto::Bn;
using crypto::Pkey;

std::expected<RawKeyPair, KeyError> generate_p256(std::int64_t alg) {
  Pkey pkey(EVP_EC_gen("P-256"));
  if (!pkey) return std::unexpected(KeyError::UnsupportedAlgorithm);
  RawKeyPair out{alg, KeyKind::P256, Bytes(kFieldBytes), Bytes(kFieldBytes), base::SecretBytes(kFieldBytes)};
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) {
    return std::unexpected(KeyError::UnsupportedAlgorithm);
  }
  const Bn d(raw);
  std::array<std::uint8_t, 1 + 2 * kFieldBytes> point{};
  std::size_t point_size = 0;
  if (BN_bn2binpad(d.get(), out.d.data(), kFieldBytes) != static_cast<int>(kFieldBytes) ||
      EVP_PKEY_get_octet_string_param(pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &point_size) != 1 ||
      point_size != point.size() || point[0] != 0x04) {
    return std::unexpected(KeyError::UnsupportedAlgorithm);
  }
  std::copy_n(point.begin() + 1, kFieldBytes, out.x.begin());
  std::copy_n(point.begin() + 1 + kFieldBytes, kFieldBytes, out.y.begin());
  return out;
}

std::expected<RawKeyPair, KeyError> generate_ed25519(std::int64_t alg) {
  Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!pkey) return std::unexpected(KeyError::UnsupportedAlgorithm);
  RawKeyPair out{alg, KeyKind::Ed25519, Bytes(kFieldBytes), {}, base::SecretBytes(kFieldBytes)};
  std::size_t size = kFieldBytes;
  if (EVP_PKEY_get_raw_private_key(pkey.get(), out.d.data(), &size) != 1 || size != kFieldBytes) {
    return std::unexpected(KeyError::UnsupportedAlgorithm);
  }
  size = kFieldBytes;
  if (EVP_PKEY_get_raw_public_key(pkey.get(), out.x.data(), &size) != 1 || size != kFieldBytes) {
    return std::unexpected(KeyError::UnsupportedAlgorithm);
  }
  return out;
}

struct EcKeyFree {
  void operator()(EC_KEY* k) const { EC_KEY_free(k); }
};
struct SigFree {
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
};

const EC_GROUP* p256_group() {
  static const EC_GROUP* const group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  return group;
}

// The signing key of a stored P-256 pair: the private scalar in [1, n-1] and a public point on
// the curve (checked, so that a damaged record is refused; it also gives the SubjectPublicKeyInfo).
std::unique_ptr<EC_KEY, EcKeyFree> p256_from_raw(const RawKeyPair& key) {
  const EC_GROUP* group = p256_group();
  if (group == nullptr) return nullptr;
  std::unique_ptr<EC_KEY, EcKeyFree> ec(EC_KEY_new());
  if (!ec || EC_KEY_set_group(ec.get(), group) != 1) return nullptr;
  const Bn d(BN_secure_new());
  if (!d || BN_bin2bn(key.d.data(), static_cast<int>(key.d.size()), d.get()) == nullptr || BN_is_zero(d.get()) ||
      BN_cmp(d.get(), EC_GROUP_get0_order(group)) >= 0 || EC_KEY_set_private_key(ec.get(), d.get()) != 1) {
    return nullptr;
  }
  std::array<std::uint8_t, 1 + 2 * kFieldBytes> encoded{};
  encoded[0] = 0x04;
  std::copy(key.x.begin(), key.x.end(), encoded.begin() + 1);
  std::copy(key.y.begin(), key.y.end(), encoded.begin() + 1 + kFieldBytes);
  // Decoded straight into the key (checked to lie on the curve) with a context of the thread's
  // own, which holds only public values: half the cost of a separate point and a new context.
  thread_local const crypto::BnCtx context(BN_CTX_new());
  if (!context || EC_KEY_oct2key(ec.get(), encoded.data(), encoded.size(), context.get()) != 1) return nullptr;
  return ec;
}

Pkey ed25519_from_raw(const RawKeyPair& key) {
  std::array<std::uint8_t, kFieldBytes> pub{};
  base::SecretBytes priv(key.d.begin(), key.d.end());
  std::copy(key.x.begin(), key.x.end(), pub.begin());
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data(), priv.size()),
      OSSL_PARAM_construct_end(),
  };
  // One context per thread: making it looks up the key manager, a cost every assertion would
  // pay again. A context is used by one thread at a time only.
  thread_local const crypto::PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* out = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_KEYPAIR, params) != 1) {
    return nullptr;
  }
  return Pkey(out);
}

mldsa::ParameterSet parameter_set(KeyKind kind) {
  switch (kind) {
    case KeyKind::MlDsa44: return mldsa::ParameterSet::MlDsa44;
    case KeyKind::MlDsa65: return mldsa::ParameterSet::MlDsa65;
    default: return mldsa::ParameterSet::MlDsa87;
  }
}

std::expected<RawKeyPair, KeyError> generate_mldsa(std::int64_t alg, KeyKind kind) {
  const mldsa::PrivateKey key = mldsa::PrivateKey::generate(parameter_set(kind));
  auto seed = key.seed();
  if (!seed) return std::unexpected(KeyError::UnsupportedAlgorithm);
  const mldsa::PublicKey public_key = key.public_key();
  const auto pub = public_key.bytes();
  return RawKeyPair{alg, kind, Bytes(pub.begin(), pub.end()), {}, std::move(*seed)};
}

void der_length(Bytes& out, std::size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  std::uint8_t digits[sizeof(std::size_t)];
  int n = 0;
  for (std::size_t l = length; l != 0; l >>= 8) digits[n++] = static_cast<std::uint8_t>(l);
  out.push_back(static_cast<std::uint8_t>(0x80 | n));
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

struct SigningKey::P256Key {
  std::shared_ptr<EC_KEY> key;
};

Bytes mldsa_subject_public_key_info(KeyKind kind, std::span<const std::uint8_t> public_key) {
  // 2.16.840.1.101.3.4.3.17, .18, .19 (NIST's sigAlgs arc).
  const std::uint8_t last = kind == KeyKind::MlDsa44 ? 0x11 : kind == KeyKind::MlDsa65 ? 0x12 : 0x13;
  const Bytes algorithm = {0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, last};
  Bytes bit_string = {0x03};
  der_length(bit_string, public_key.size() + 1);
  bit_string.push_back(0x00);  // no unused bits
  bit_string.insert(bit_string.end(), public_key.begin(), public_key.end());
  Bytes out = {0x30};
  der_length(out, algorithm.size() + bit_string.size());
  out.insert(out.end(), algorithm.begin(), algorithm.end());
  out.insert(out.end(), bit_string.begin(), bit_string.end());
  return out;
}

std::optional<KeyKind> key_kind(std::int64_t alg) {
  switch (alg) {
    case -7:
    case -9: return KeyKind::P256;
    case -8:
    case -19: return KeyKind::Ed25519;
    case -48: return KeyKind::MlDsa44;
    case -49: return KeyKind::MlDsa65;
    case -50: return KeyKind::MlDsa87;
    default: return std::nullopt;
  }
}

std::int64_t cose_key_type(KeyKind kind) {
  switch (kind) {
    case KeyKind::P256: return 2;
    case KeyKind::Ed25519: return 1;
    default: return 7;
  }
}

std::expected<RawKeyPair, KeyError> generate_key_pair(std::int64_t alg) {
  const auto kind = key_kind(alg);
  if (!kind) return std::unexpected(KeyError::UnsupportedAlgorithm);
  switch (*kind) {
    case KeyKind::P256: return generate_p256(alg);
    case KeyKind::Ed25519: return generate_ed25519(alg);
    default: return generate_mldsa(alg, *kind);
  }
}

std::expected<SigningKey, KeyError> SigningKey::from_raw(const RawKeyPair& key) {
  const auto kind = key_kind(key.alg);
  if (!kind) return std::unexpected(KeyError::UnsupportedAlgorithm);
  SigningKey out;
  out.alg_ = key.alg;
  out.kind_ = *kind;
  switch (*kind) {
    case KeyKind::P256: {
      if (key.x.size() != kFieldBytes || key.y.size() != kFieldBytes || key.d.size() != kFieldBytes) {
        return std::unexpected(KeyError::MalformedKey);
      }
      auto ec = p256_from_raw(key);
      if (!ec) return std::unexpected(KeyError::MalformedKey);
      out.p256_ = std::make_shared<const P256Key>(P256Key{std::shared_ptr<EC_KEY>(ec.release(), EcKeyFree{})});
      return out;
    }
    case KeyKind::Ed25519: {
      if (key.x.size() != kFieldBytes || key.d.size() != kFieldBytes) return std::unexpected(KeyError::MalformedKey);
      Pkey pkey = ed25519_from_raw(key);
      if (!pkey) return std::unexpected(KeyError::MalformedKey);
      out.pkey_ = std::shared_ptr<EVP_PKEY>(pkey.release(), PkeyFree{});
      return out;
    }
    default: {
      const auto set = parameter_set(*kind);
      if (key.x.size() != mldsa::public_key_size(set)) return std::unexpected(KeyError::MalformedKey);
      auto private_key = mldsa::PrivateKey::from_bytes(set, key.d);  // the seed, or the expanded key
      if (!private_key) return std::unexpected(KeyError::MalformedKey);
      out.mldsa_ = std::make_shared<const mldsa::PrivateKey>(std::move(*private_key));
      out.public_key_ = key.x;
      return out;
    }
  }
}

std::expected<Bytes, KeyError> SigningKey::sign(std::span<const std::uint8_t> message) const {
  if (mldsa_) return mldsa_->sign(message);
  if (p256_) {
    const std::array<std::uint8_t, 32> digest = crypto::sha256(message);
    std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), p256_->key.get()));
    if (!sig) return std::unexpected(KeyError::MalformedKey);
    // ASN.1 DER Ecdsa-Sig-Value, as WebAuthn wants it, encoded once into room for the longest.
    Bytes der(static_cast<std::size_t>(ECDSA_size(p256_->key.get())));
    unsigned char* p = der.data();
    const int size = i2d_ECDSA_SIG(sig.get(), &p);
    if (size <= 0 || static_cast<std::size_t>(size) > der.size()) return std::unexpected(KeyError::MalformedKey);
    der.resize(static_cast<std::size_t>(size));
    return der;
  }
  if (!pkey_) return std::unexpected(KeyError::MalformedKey);
  const crypto::MdCtx ctx(EVP_MD_CTX_new());
  // Ed25519 (RFC 8032) hashes the message itself: no digest is named.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey_.get()) != 1) {
    return std::unexpected(KeyError::MalformedKey);
  }
  std::size_t size = static_cast<std::size_t>(EVP_PKEY_get_size(pkey_.get()));
  Bytes signature(size);
  if (EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1) {
    return std::unexpected(KeyError::MalformedKey);
  }
  signature.resize(size);
  return signature;
}

Bytes SigningKey::subject_public_key_info() const {
  if (mldsa_) return mldsa_subject_public_key_info(kind_, public_key_);
  if (p256_) {
    const int size = i2d_EC_PUBKEY(p256_->key.get(), nullptr);  // named curve, uncompressed point
    if (size <= 0) return {};
    Bytes der(static_cast<std::size_t>(size));
    unsigned char* p = der.data();
    i2d_EC_PUBKEY(p256_->key.get(), &p);
    return der;
  }
  if (!pkey_) return {};
  const int size = i2d_PUBKEY(pkey_.get(), nullptr);
  if (size <= 0) return {};
  Bytes der(static_cast<std::size_t>(size));
  unsigned char* p = der.data();
  i2d_PUBKEY(pkey_.get(), &p);
  return der;
}

}  // namespace passkey
