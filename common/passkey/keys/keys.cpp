// P-256 keys use the EC_KEY interface that OpenSSL 3.0 marks deprecated: an EVP key is built
// from its parameters with a new curve group each time, whose set-up (a Montgomery context
// with a modular inversion) costs about as much as the signature itself, and an assertion builds
// its key from the stored bytes every time. Even an EC_KEY of its own per key copies the group
// and takes a lock; so a P-256 key is kept as its checked bytes, and each thread signs through
// one EC_KEY that holds the curve and, for the length of one signature only, the private scalar.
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

using EncodedPoint = std::array<std::uint8_t, 1 + 2 * kFieldBytes>;  // uncompressed: 04 || x || y

// A private scalar must lie in [1, n-1]; compared as big-endian bytes of the same length.
bool valid_p256_scalar(std::span<const std::uint8_t> d) {
  static const std::array<std::uint8_t, kFieldBytes> order = [] {
    std::array<std::uint8_t, kFieldBytes> out{};
    BN_bn2binpad(EC_GROUP_get0_order(p256_group()), out.data(), kFieldBytes);
    return out;
  }();
  return std::any_of(d.begin(), d.end(), [](std::uint8_t b) { return b != 0; }) &&
         std::lexicographical_compare(d.begin(), d.end(), order.begin(), order.end());
}

// A context of the thread's own, for work on public values only.
BN_CTX* public_context() {
  thread_local const crypto::BnCtx context(BN_CTX_new());
  return context.get();
}

// Decodes the point, which checks that it lies on the curve, into a point of the thread's own.
bool on_p256_curve(const EncodedPoint& encoded) {
  thread_local const crypto::Point point(EC_POINT_new(p256_group()));
  return point && public_context() != nullptr &&
         EC_POINT_oct2point(p256_group(), point.get(), encoded.data(), encoded.size(), public_context()) == 1;
}

// Signs through the thread's EC_KEY, whose curve is set once: it is lent the private scalar for
// this one signature and cleared again, so between signatures it holds nothing secret.
ECDSA_SIG* p256_sign(std::span<const std::uint8_t, 32> digest, std::span<const std::uint8_t> d) {
  thread_local const std::unique_ptr<EC_KEY, EcKeyFree> signer = [] {
    std::unique_ptr<EC_KEY, EcKeyFree> key(EC_KEY_new());
    if (key && EC_KEY_set_group(key.get(), p256_group()) != 1) key.reset();
    return key;
  }();
  const Bn scalar(BN_secure_new());
  if (!signer || !scalar || BN_bin2bn(d.data(), static_cast<int>(d.size()), scalar.get()) == nullptr ||
      EC_KEY_set_private_key(signer.get(), scalar.get()) != 1) {  // the key takes a copy of its own
    return nullptr;
  }
  ECDSA_SIG* sig = ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), signer.get());
  EC_KEY_set_private_key(signer.get(), nullptr);  // clears and frees that copy
  return sig;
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
  base::SecretBytes d;  // big-endian, in [1, n-1]
  EncodedPoint point;   // on the curve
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
      // The public point is not needed to sign; it is checked so that a damaged record is refused.
      EncodedPoint point{0x04};
      std::copy(key.x.begin(), key.x.end(), point.begin() + 1);
      std::copy(key.y.begin(), key.y.end(), point.begin() + 1 + kFieldBytes);
      if (p256_group() == nullptr || !valid_p256_scalar(key.d) || !on_p256_curve(point)) {
        return std::unexpected(KeyError::MalformedKey);
      }
      out.p256_ = std::make_shared<const P256Key>(P256Key{key.d, point});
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
    const std::unique_ptr<ECDSA_SIG, SigFree> sig(p256_sign(digest, p256_->d));
    if (!sig) return std::unexpected(KeyError::MalformedKey);
    // ASN.1 DER Ecdsa-Sig-Value, as WebAuthn wants it, encoded once into room for the longest
    // (two 33-byte INTEGERs in a SEQUENCE).
    Bytes der(2 + 2 * (2 + kFieldBytes + 1));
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
    std::unique_ptr<EC_KEY, EcKeyFree> ec(EC_KEY_new());
    if (!ec || EC_KEY_set_group(ec.get(), p256_group()) != 1 ||
        EC_KEY_oct2key(ec.get(), p256_->point.data(), p256_->point.size(), public_context()) != 1) {
      return {};
    }
    const int size = i2d_EC_PUBKEY(ec.get(), nullptr);  // named curve, uncompressed point
    if (size <= 0) return {};
    Bytes der(static_cast<std::size_t>(size));
    unsigned char* p = der.data();
    i2d_EC_PUBKEY(ec.get(), &p);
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
