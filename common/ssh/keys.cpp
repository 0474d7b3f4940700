// Keys built from their parts and generated keys, through OpenSSL's EVP and BIGNUM functions.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

#include "common/crypto/digest.h"
#include "common/crypto/openssl_handles.h"
#include "common/ssh/internal/key_format.h"
#include "common/ssh/internal/openssl_keys.h"
#include "common/ssh/ssh_key.h"

namespace ssh {
namespace {

using crypto::Bn;
using crypto::BnCtx;
using crypto::Group;
using crypto::must;
using crypto::Pkey;
using crypto::PkeyCtx;
using crypto::Point;

// Reads the bytes as a big-endian unsigned number. An empty span gives zero, so callers that
// cannot use zero test for it themselves.
Bn bn_of(std::span<const std::uint8_t> bytes) {
  return must(Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)));
}

// BN_num_bytes counts the significant bytes alone, so the result has no leading zeros: input 00 01
// 02 read by bn_of comes back as 01 02. Zero comes back as an empty buffer.
template <class Out>
Out bytes_of(const BIGNUM* bn) {
  Out out(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  return out;
}

std::span<const std::uint8_t> without_leading_zeros(std::span<const std::uint8_t> v) {
  while (!v.empty() && v[0] == 0) v = v.subspan(1);
  return v;
}

Group group_of(Curve curve) { return must(Group(EC_GROUP_new_by_curve_name(format::curve_nid(curve)))); }

// d < the curve's order, d > 0.
bool scalar_in_range(const EC_GROUP* group, const BIGNUM* d) {
  return !BN_is_zero(d) && BN_cmp(d, EC_GROUP_get0_order(group)) < 0;
}

// `bn` starts null so that OpenSSL allocates the number; the returned Bn then owns and frees it.
CodecResult<Bn> bn_param(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return std::unexpected(codec_error::cryptographic());
  return Bn(bn);
}

}  // namespace

namespace openssl_keys {

// Turns the generator's exception into a CodecResult, so key generation and the file writer can
// return it like their other errors.
CodecResult<void> fill_random(std::span<std::uint8_t> out) {
  try {
    crypto::random_bytes(out);
  } catch (const std::runtime_error&) {
    return std::unexpected(codec_error::random_generator());
  }
  return {};
}

CodecResult<void> check_point(Curve curve, std::span<const std::uint8_t> point) {
  // The length is tested first, so point[0] is never read from an empty span. A P-256 point has 1
  // + 2 * 32 = 65 bytes. Compressed points, which EC_POINT_oct2point would accept, stop here.
  if (point.size() != 1 + 2 * format::coordinate_size(curve) || point[0] != 0x04) {
    return std::unexpected(codec_error::ecdsa_encoding("point is not an uncompressed point of the curve"));
  }
  const Group group = group_of(curve);
  const Point p = must(Point(EC_POINT_new(group.get())));
  // Decoding also tests the curve equation, which is the purpose of the call; the decoded point
  // itself is dropped.
  if (EC_POINT_oct2point(group.get(), p.get(), point.data(), point.size(), nullptr) != 1) {
    return std::unexpected(codec_error::ecdsa_encoding("point is not on the curve"));
  }
  return {};
}

CodecResult<void> check_scalar(Curve curve, std::span<const std::uint8_t> scalar) {
  const Group group = group_of(curve);
  // The comparison is between numbers, so leading zero bytes do not matter. Zero, an empty scalar
  // and the order itself are refused.
  if (!scalar_in_range(group.get(), bn_of(scalar).get())) {
    return std::unexpected(codec_error::ecdsa_encoding("scalar out of range"));
  }
  return {};
}

}  // namespace openssl_keys

CodecResult<PrivateKey> ed25519_from_seed(std::span<const std::uint8_t> seed, std::string comment) {
  if (seed.size() != 32) return std::unexpected(codec_error::length());
  // OpenSSL keeps its copy of the seed in memory it wipes when the key is freed.
  const Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!pkey) return std::unexpected(codec_error::cryptographic());
  Ed25519Key key;
  // `n` goes in as the buffer's capacity and comes out as the length written, hence the comparison
  // after the call.
  std::size_t n = key.public_key.size();
  if (EVP_PKEY_get_raw_public_key(pkey.get(), key.public_key.data(), &n) != 1 || n != key.public_key.size()) {
    return std::unexpected(codec_error::cryptographic());
  }
  // Room for both halves at once: appending the public key then causes no reallocation while the
  // seed is in the buffer.
  key.secret.reserve(64);
  key.secret.assign(seed.begin(), seed.end());
  key.secret.insert(key.secret.end(), key.public_key.begin(), key.public_key.end());
  return PrivateKey{std::move(key), std::move(comment)};
}

CodecResult<PrivateKey> rsa_from_parts(const RsaParts& parts, std::string comment) {
  // Stripped before the size limit is applied, so zero padding does not count against a modulus of
  // the largest size.
  const auto n_bytes = without_leading_zeros(parts.n);
  if (n_bytes.size() > wire::kMaxMpintBytes) return std::unexpected(codec_error::length());
  const Bn n = bn_of(n_bytes), e = bn_of(parts.e), d = bn_of(parts.d), p = bn_of(parts.p), q = bn_of(parts.q);
  // Asks the OpenSSL routines that honour this flag to take their constant-time paths for the
  // private exponent.
  BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  const BnCtx ctx = must(BnCtx(BN_CTX_secure_new()));
  // `t` is scratch shared by the checks below: first it holds p q, then e d modulo each prime less
  // one.
  const Bn t = must(Bn(BN_secure_new()));
  const Bn one_less = must(Bn(BN_secure_new()));
  // n = p q, and e d = 1 modulo p - 1 and q - 1: the private half belongs to the public one.
  const auto congruent_to_one = [&](const BIGNUM* prime) {
    // The zero test refuses a prime of 1, which would leave 0 as the modulus. With p = 11, q = 5,
    // e = 3 and d = 7, e d = 21 leaves 1 modulo both 10 and 4, so the key passes.
    return BN_copy(one_less.get(), prime) != nullptr && BN_sub_word(one_less.get(), 1) == 1 &&
           !BN_is_zero(one_less.get()) && BN_mod_mul(t.get(), e.get(), d.get(), one_less.get(), ctx.get()) == 1 &&
           BN_is_one(t.get());
  };
  // The order matters: zero values are refused first, and t is compared with n before
  // congruent_to_one overwrites it. An OpenSSL failure in this chain is reported as a mismatch
  // too.
  if (BN_is_zero(e.get()) || BN_is_zero(p.get()) || BN_is_zero(q.get()) ||
      BN_mul(t.get(), p.get(), q.get(), ctx.get()) != 1 || BN_cmp(t.get(), n.get()) != 0 ||
      !congruent_to_one(p.get()) || !congruent_to_one(q.get())) {
    return std::unexpected(codec_error::public_key_incorrect());
  }
  const Bn iqmp = must(Bn(BN_secure_new()));
  // The inverse exists only when p and q share no factor, so p = q ends here. For p = 11 and q = 5
  // it is 9, since 5 * 9 = 45 = 4 * 11 + 1.
  if (BN_mod_inverse(iqmp.get(), q.get(), p.get(), ctx.get()) == nullptr) {
    return std::unexpected(codec_error::public_key_incorrect());
  }
  // Filled by position in RsaKey's order, where iqmp stands between d and p, unlike in RsaParts.
  RsaKey key{bytes_of<Bytes>(n.get()),          bytes_of<Bytes>(e.get()),
             bytes_of<base::SecretBytes>(d.get()), bytes_of<base::SecretBytes>(iqmp.get()),
             bytes_of<base::SecretBytes>(p.get()), bytes_of<base::SecretBytes>(q.get())};
  return PrivateKey{std::move(key), std::move(comment)};
}

CodecResult<PrivateKey> ecdsa_from_scalar(Curve curve, std::span<const std::uint8_t> scalar, std::string comment) {
  const Group group = group_of(curve);
  const Bn d = bn_of(scalar);
  BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  if (!scalar_in_range(group.get(), d.get())) return std::unexpected(codec_error::ecdsa_encoding("scalar out of range"));
  const Point q = must(Point(EC_POINT_new(group.get())));
  const BnCtx ctx = must(BnCtx(BN_CTX_new()));
  // The scalar is stored from the number rather than from the input, so padded and unpadded forms
  // of one scalar give equal keys.
  EcdsaKey key{curve, Bytes(1 + 2 * format::coordinate_size(curve)), bytes_of<base::SecretBytes>(d.get())};
  // With no second point given, this computes d times the curve's generator. EC_POINT_point2oct
  // returns the length written, or 0 on failure, so one comparison with the buffer's size covers
  // both.
  if (EC_POINT_mul(group.get(), q.get(), d.get(), nullptr, nullptr, ctx.get()) != 1 ||
      EC_POINT_point2oct(group.get(), q.get(), POINT_CONVERSION_UNCOMPRESSED, key.public_point.data(),
                         key.public_point.size(), ctx.get()) != key.public_point.size()) {
    return std::unexpected(codec_error::cryptographic());
  }
  return PrivateKey{std::move(key), std::move(comment)};
}

// Takes the raw parts out of the OpenSSL key and hands them to the builders above, so such a key
// meets the same checks and gets the same form as one built from parts.
CodecResult<PrivateKey> from_evp_pkey(const EVP_PKEY* pkey, std::string comment) {
  if (EVP_PKEY_is_a(pkey, "ED25519")) {
    base::SecretBytes seed(32);
    std::size_t n = seed.size();
    if (EVP_PKEY_get_raw_private_key(pkey, seed.data(), &n) != 1 || n != seed.size()) {
      return std::unexpected(codec_error::cryptographic());
    }
    return ed25519_from_seed(seed, std::move(comment));
  }
  if (EVP_PKEY_is_a(pkey, "RSA")) {
    // The names follow the order of RsaParts (n, e, d, p, q), because the values are passed on by
    // position. A key with only its public half fails at d.
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
                                 OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2};
    // Owns the bytes that the RsaParts spans point to, so it must outlive the call to
    // rsa_from_parts.
    base::SecretBytes values[5];
    for (int i = 0; i < 5; ++i) {
      auto bn = bn_param(pkey, names[i]);
      if (!bn) return std::unexpected(bn.error());
      values[i] = bytes_of<base::SecretBytes>(bn->get());
    }
    return rsa_from_parts({values[0], values[1], values[2], values[3], values[4]}, std::move(comment));
  }
  if (EVP_PKEY_is_a(pkey, "EC")) {
    char group[32] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1) {
      return std::unexpected(codec_error::ecdsa_encoding("no named curve"));
    }
    const std::string_view name(group, length);
    std::optional<Curve> curve;
    // Compares OpenSSL's short names, such as "prime256v1" for P-256. Any other named curve leaves
    // `curve` empty and is reported by its name.
    for (const Curve c : {Curve::P256, Curve::P384, Curve::P521}) {
      if (name == OBJ_nid2sn(format::curve_nid(c))) curve = c;
    }
    if (!curve) return std::unexpected(codec_error::unsupported_algorithm("EC " + std::string(name)));
    auto d = bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY);
    if (!d) return std::unexpected(d.error());
    return ecdsa_from_scalar(*curve, bytes_of<base::SecretBytes>(d->get()), std::move(comment));
  }
  const char* type = EVP_PKEY_get0_type_name(pkey);
  return std::unexpected(codec_error::unsupported_algorithm(type != nullptr ? type : "unknown"));
}

CodecResult<PrivateKey> generate_ed25519(std::string comment) {
  base::SecretBytes seed(32);
  if (auto ok = openssl_keys::fill_random(seed); !ok) return std::unexpected(ok.error());
  return ed25519_from_seed(seed, std::move(comment));
}

CodecResult<PrivateKey> generate_rsa(int bits, std::string comment) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  const Bn e = must(Bn(BN_new()));
  EVP_PKEY* raw = nullptr;
  // The chain stops at the first failure, and a null context is tested before anything uses it.
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
      BN_set_word(e.get(), RSA_F4) != 1 || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
      EVP_PKEY_generate(ctx.get(), &raw) != 1) {
    return std::unexpected(codec_error::cryptographic());
  }
  // Takes ownership before the conversion, so the OpenSSL key is freed whether from_evp_pkey
  // succeeds or not.
  const Pkey pkey(raw);
  return from_evp_pkey(pkey.get(), std::move(comment));
}

}  // namespace ssh
