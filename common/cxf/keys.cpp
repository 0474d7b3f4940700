/*
 * Builds PKCS#8 private-key documents and takes them apart again. When writing, raw key parts
 * become an OpenSSL key, directly for Ed25519 and through a parameter list for EC and RSA, and
 * pkcs8_of then encodes that key. When reading, read_pkcs8 decodes and classifies RSA and EC
 * documents, while Ed25519 is picked apart element by element with Der. Algorithm and curve are
 * checked before OpenSSL turns a decoded document into a key. A refused key comes back as an error
 * or an empty result, whereas a failed allocation can throw.
 */
#include "common/cxf/keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "common/crypto/openssl_handles.h"

namespace cxf::keys {
namespace {

using crypto::Bn;
using crypto::BnCtx;
using crypto::Group;
using crypto::must;
using crypto::ParamBld;
using crypto::Params;
using crypto::Pkcs8;
using crypto::Pkey;
using crypto::PkeyCtx;
using crypto::Point;

// One text serves all writing failures, so a caller learns that the key was refused but not which
// step refused it.
std::unexpected<std::string> crypto_error() { return std::unexpected(std::string(kCryptoError)); }

// Reads the bytes as an unsigned big-endian number, so leading zeros do not change the value and
// the result is never negative. Range checks are left to the caller.
Bn secret_bn(std::span<const std::uint8_t> bytes) {
  Bn bn = must(Bn(BN_secure_new()));
  if (BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), bn.get()) == nullptr) {
    throw std::runtime_error("OpenSSL allocation failed");
  }
  // The flag belongs to this number and makes the OpenSSL operations that honour it choose
  // constant-time paths.
  BN_set_flags(bn.get(), BN_FLG_CONSTTIME);
  return bn;
}

// A value outside the three curves gives NID_undef, for which OpenSSL has no group, so ec_pkcs8
// cannot go on with it.
int curve_nid(ssh::Curve curve) {
  switch (curve) {
    case ssh::Curve::P256: return NID_X9_62_prime256v1;
    case ssh::Curve::P384: return NID_secp384r1;
    case ssh::Curve::P521: return NID_secp521r1;
  }
  return NID_undef;
}

// The document of a key OpenSSL holds, written straight into wiped memory.
std::expected<base::SecretBytes, std::string> pkcs8_of(const EVP_PKEY* pkey) {
  const Pkcs8 info(EVP_PKEY2PKCS8(pkey));
  if (!info) return crypto_error();
  // With a null output pointer the encoder only reports the length, which sizes the buffer for the
  // second call.
  const int size = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
  if (size <= 0) return crypto_error();
  base::SecretBytes out(static_cast<std::size_t>(size));
  // The encoder moves the pointer it is given past what it wrote, so it gets a copy and not the
  // buffer's own pointer.
  unsigned char* p = out.data();
  if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &p) != size) return crypto_error();
  return out;
}

// Imports a parameter list as a private and public key together; null on any failure, which the
// callers turn into the crypto error. The cast is there because EVP_PKEY_fromdata takes a
// non-const array.
Pkey from_params(const char* type, const OSSL_PARAM* params) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, const_cast<OSSL_PARAM*>(params)) != 1) {
    return nullptr;
  }
  return Pkey(raw);
}

// An EC key from its scalar (checked: 1 <= d < n) with the point d·G.
std::expected<base::SecretBytes, std::string> ec_pkcs8(int nid, std::span<const std::uint8_t> scalar) {
  const Group group = must(Group(EC_GROUP_new_by_curve_name(nid)));
  const Bn d = secret_bn(scalar);
  // This must come before the multiplication: d = 0 or d = n would give the point at infinity,
  // whose encoding is one byte long and would pass the zero-size test below.
  if (BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) >= 0) return crypto_error();
  const BnCtx ctx = must(BnCtx(BN_CTX_secure_new()));
  const Point q = must(Point(EC_POINT_new(group.get())));
  // Sized for the largest curve: a P-521 coordinate takes 66 bytes, so the uncompressed point
  // takes 1 + 2 * 66 = 133. P-256 fills 65 of them and P-384 fills 97, which is why point_size is
  // passed on and not the array's size.
  std::array<std::uint8_t, 1 + 2 * 66> point{};
  const std::size_t point_size = EC_POINT_mul(group.get(), q.get(), d.get(), nullptr, nullptr, ctx.get()) == 1
                                     ? EC_POINT_point2oct(group.get(), q.get(), POINT_CONVERSION_UNCOMPRESSED,
                                                          point.data(), point.size(), ctx.get())
                                     : 0;
  if (point_size == 0) return crypto_error();
  const ParamBld bld = must(ParamBld(OSSL_PARAM_BLD_new()));
  // The builder keeps pointers to d and to the point bytes and copies them only in
  // OSSL_PARAM_BLD_to_param, so both must stay alive and unchanged until then.
  if (OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point_size) != 1) {
    return crypto_error();
  }
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  if (!params) return crypto_error();
  const Pkey pkey = from_params("EC", params.get());
  if (!pkey) return crypto_error();
  return pkcs8_of(pkey.get());
}

// Computes the three values an SSH key does not hand over here: dp = d mod (p - 1), dq = d mod (q
// - 1) and qinv = the inverse of q mod p. With p = 11, q = 3 and d = 7 they are 7, 1 and 4, since
// 3 * 4 = 12 = 1 mod 11.
std::expected<base::SecretBytes, std::string> rsa_pkcs8(const ssh::RsaKey& key) {
  const Bn n = secret_bn(key.n), e = secret_bn(key.e), d = secret_bn(key.d), p = secret_bn(key.p), q = secret_bn(key.q);
  const BnCtx ctx = must(BnCtx(BN_CTX_secure_new()));
  const Bn dp = must(Bn(BN_secure_new())), dq = must(Bn(BN_secure_new())), qinv = must(Bn(BN_secure_new())),
           t = must(Bn(BN_secure_new()));
  // The order matters, as t holds p - 1 for dp and is then overwritten with q - 1 for dq. Factors
  // of 0 and 1 are refused first because they leave no usable modulus after the subtraction. The
  // inverse fails when p and q share a factor, for example when they are equal.
  if (BN_is_zero(p.get()) || BN_is_zero(q.get()) || BN_is_one(p.get()) || BN_is_one(q.get()) ||
      BN_copy(t.get(), p.get()) == nullptr || BN_sub_word(t.get(), 1) != 1 ||
      BN_mod(dp.get(), d.get(), t.get(), ctx.get()) != 1 || BN_copy(t.get(), q.get()) == nullptr ||
      BN_sub_word(t.get(), 1) != 1 || BN_mod(dq.get(), d.get(), t.get(), ctx.get()) != 1 ||
      BN_mod_inverse(qinv.get(), q.get(), p.get(), ctx.get()) == nullptr) {
    return crypto_error();
  }
  const ParamBld bld = must(ParamBld(OSSL_PARAM_BLD_new()));
  const std::pair<const char*, const BIGNUM*> parts[] = {
      {OSSL_PKEY_PARAM_RSA_N, n.get()},          {OSSL_PKEY_PARAM_RSA_E, e.get()},
      {OSSL_PKEY_PARAM_RSA_D, d.get()},          {OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()},
      {OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()},    {OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()},
      {OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()},
  };
  // As with the EC key, the numbers are only referenced until the list is built, so n to qinv must
  // outlive this loop.
  for (const auto& [name, value] : parts) {
    if (OSSL_PARAM_BLD_push_BN(bld.get(), name, value) != 1) return crypto_error();
  }
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  if (!params) return crypto_error();
  const Pkey pkey = from_params("RSA", params.get());
  if (!pkey) return crypto_error();
  return pkcs8_of(pkey.get());
}

// ---- reading ----

// A PKCS#8 document that is the whole input, with its algorithm and, for an EC key, its named
// curve (NID_undef when the parameters name none).
struct Pkcs8Document {
  Pkcs8 info;
  int algorithm = NID_undef;
  int curve = NID_undef;
};

std::optional<Pkcs8Document> read_pkcs8(std::span<const std::uint8_t> der) {
  // The decoder takes its length as a long, which has 32 bits on some platforms; the bound keeps
  // the cast from turning negative.
  if (der.empty() || der.size() > 0x7FFFFFFF) return std::nullopt;
  const unsigned char* p = der.data();
  Pkcs8Document out{Pkcs8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())))};
  // The decoder leaves p just after the document it read, so any other position than the end means
  // trailing bytes.
  if (!out.info || p != der.data() + der.size()) return std::nullopt;
  const ASN1_OBJECT* algorithm = nullptr;
  const X509_ALGOR* identifier = nullptr;
  // Both pointers lead into out.info and are not freed here.
  if (PKCS8_pkey_get0(&algorithm, nullptr, nullptr, &identifier, out.info.get()) != 1) return std::nullopt;
  out.algorithm = OBJ_obj2nid(algorithm);
  if (out.algorithm == NID_X9_62_id_ecPublicKey) {
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(nullptr, &type, &value, identifier);
    // A named curve is stored as an object identifier. Explicit curve parameters have another
    // ASN.1 type, so they leave curve at NID_undef and the callers refuse the key.
    if (type == V_ASN1_OBJECT) out.curve = OBJ_obj2nid(static_cast<const ASN1_OBJECT*>(value));
  }
  return out;
}

// The group is shared between calls and stays owned by the static; callers must neither free nor
// change it.
const EC_GROUP* p256_group() {
  // Built once: setting a group up costs about as much as the multiplication itself.
  static const Group group = must(Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)));
  return group.get();
}

// A minimal DER reader over one buffer.
class Der {
 public:
  // Holds a view, not a copy, so the buffer must outlive the reader and the spans it hands out.
  // Each successful element() moves past what it returned; a failed one leaves the position as it
  // was.
  explicit Der(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return bytes_.empty(); }
  bool peek(std::uint8_t tag) const { return !bytes_.empty() && bytes_[0] == tag; }
  // The content of the next element if its tag is `tag`, in minimal definite form.
  std::optional<std::span<const std::uint8_t>> element(std::uint8_t tag) {
    if (bytes_.size() < 2 || bytes_[0] != tag) return std::nullopt;
    std::size_t length = bytes_[1], header = 2;
    // Below 0x80 the byte is the length itself; from 0x80 on, its low seven bits count the length
    // bytes that follow.
    if (length >= 0x80) {
      const std::size_t count = length & 0x7F;
      // A count of 0 is the indefinite form, which DER forbids. At most two length bytes are
      // taken, so content ends at 65535 bytes.
      if (count == 0 || count > 2 || bytes_.size() < 2 + count || bytes_[2] == 0) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = length << 8 | bytes_[2 + i];
      // Refuses a long form where a shorter one would do: 81 7F fails because 127 fits in one
      // byte, while 81 80 gives 128 and 82 01 00 gives 256.
      if (length < 0x80 || (count == 2 && length < 0x100)) return std::nullopt;
      header += count;
    }
    // The checks above guarantee at least header bytes, so the subtraction cannot wrap.
    if (bytes_.size() - header < length) return std::nullopt;
    const auto content = bytes_.subspan(header, length);
    bytes_ = bytes_.subspan(header + length);
    return content;
  }
  // The next element's content if it is exactly `expected`.
  bool fixed(std::uint8_t tag, std::span<const std::uint8_t> expected) {
    // The element is consumed even when its content differs, so a caller should give up on false
    // and not try another reading.
    const auto content = element(tag);
    return content && std::ranges::equal(*content, expected);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::expected<base::SecretBytes, std::string> ed25519_pkcs8(std::span<const std::uint8_t> seed) {
  if (seed.size() != 32) return crypto_error();
  // OpenSSL keeps its copy of the seed in memory it clears when the key is freed.
  const Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!pkey) return crypto_error();
  return pkcs8_of(pkey.get());
}

// Both ends are strict: 1 and n - 1 pass, 0 and n do not. A 31-byte scalar is refused even if its
// number is in range.
bool p256_scalar_valid(std::span<const std::uint8_t> scalar) {
  if (scalar.size() != 32) return false;
  const Group group = must(Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)));
  const Bn d = secret_bn(scalar);
  return !BN_is_zero(d.get()) && BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) < 0;
}

std::expected<base::SecretBytes, std::string> p256_pkcs8(std::span<const std::uint8_t> scalar) {
  // The length is checked here because ec_pkcs8 reads a scalar of any length as a number; the
  // range is checked there.
  if (scalar.size() != 32) return crypto_error();
  return ec_pkcs8(NID_X9_62_prime256v1, scalar);
}

std::optional<base::SecretBytes> ssh_key_pkcs8(const ssh::PrivateKey& key) {
  // Starting from an error makes the key kinds without a branch below end in an empty result.
  std::expected<base::SecretBytes, std::string> document = crypto_error();
  if (const auto* ed = std::get_if<ssh::Ed25519Key>(&key.data)) {
    if (ed->secret.size() != 64) return std::nullopt;
    const Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, ed->seed().data(), 32));
    std::array<std::uint8_t, 32> derived{};
    std::size_t size = derived.size();
    // A stored public key that does not belong to the seed would otherwise vanish unnoticed, as
    // the document is made from the seed alone.
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), derived.data(), &size) != 1 || size != 32 ||
        derived != ed->public_key) {
      return std::nullopt;
    }
    document = pkcs8_of(pkey.get());
  } else if (const auto* ec = std::get_if<ssh::EcdsaKey>(&key.data)) {
    document = ec_pkcs8(curve_nid(ec->curve), ec->scalar);
  } else if (const auto* rsa = std::get_if<ssh::RsaKey>(&key.data)) {
    document = rsa_pkcs8(*rsa);
  }
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<P256KeyPair> read_p256_pkcs8(std::span<const std::uint8_t> der) {
  const auto document = read_pkcs8(der);
  if (!document || document->algorithm != NID_X9_62_id_ecPublicKey || document->curve != NID_X9_62_prime256v1) {
    return std::nullopt;
  }
  const Pkey pkey(EVP_PKCS82PKEY(document->info.get()));
  BIGNUM* raw = nullptr;
  // With raw null, OpenSSL allocates the number and the caller owns it; Bn takes it over on the
  // next line.
  if (!pkey || EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return std::nullopt;
  const Bn d(raw);
  BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  const EC_GROUP* group = p256_group();
  if (BN_is_zero(d.get()) || BN_is_negative(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group)) >= 0) {
    return std::nullopt;
  }
  P256KeyPair out{base::SecretBytes(32), std::vector<std::uint8_t>(32), std::vector<std::uint8_t>(32)};
  const BnCtx ctx = must(BnCtx(BN_CTX_secure_new()));
  const Point q = must(Point(EC_POINT_new(group)));
  std::array<std::uint8_t, 65> point{};
  // Pads with leading zeros to exactly 32 bytes, so d = 1 becomes 31 zero bytes and 01.
  if (BN_bn2binpad(d.get(), out.d.data(), 32) != 32 ||
      EC_POINT_mul(group, q.get(), d.get(), nullptr, nullptr, ctx.get()) != 1 ||
      EC_POINT_point2oct(group, q.get(), POINT_CONVERSION_UNCOMPRESSED, point.data(), point.size(), ctx.get()) !=
          point.size()) {
    return std::nullopt;
  }
  // The uncompressed point is a 04 byte, then x at offsets 1 to 32 and y at 33 to 64.
  std::copy_n(point.begin() + 1, 32, out.x.begin());
  std::copy_n(point.begin() + 33, 32, out.y.begin());
  return out;
}

// Walks the document in its fixed order: version, algorithm, private key, optional attributes,
// optional public key. An element out of place stops the reading, because done() must hold at the
// end of each level.
std::optional<Ed25519KeyPair> read_ed25519_pkcs8(std::span<const std::uint8_t> der) {
  static constexpr std::uint8_t kVersion1[] = {0x00}, kVersion2[] = {0x01};
  static constexpr std::uint8_t kAlgorithm[] = {0x06, 0x03, 0x2b, 0x65, 0x70};  // id-Ed25519, no parameters
  Der outer(der);
  const auto sequence = outer.element(0x30);
  if (!sequence || !outer.done()) return std::nullopt;
  Der in(*sequence);
  const auto version = in.element(0x02);
  if (!version) return std::nullopt;
  const bool v2 = std::ranges::equal(*version, kVersion2);
  if (!v2 && !std::ranges::equal(*version, kVersion1)) return std::nullopt;
  if (!in.fixed(0x30, kAlgorithm)) return std::nullopt;
  const auto private_key = in.element(0x04);
  if (!private_key) return std::nullopt;
  // The seed is wrapped twice, as an octet string inside an octet string: 04 22 04 20 and the
  // seed, where 0x22 = 34 counts the inner two-byte header and 32 bytes.
  Der curve_key(*private_key);
  const auto seed = curve_key.element(0x04);
  if (!seed || seed->size() != 32 || !curve_key.done()) return std::nullopt;
  if (in.peek(0xa0) && !in.element(0xa0)) return std::nullopt;  // attributes, skipped
  std::optional<std::span<const std::uint8_t>> public_key;
  if (in.peek(0x81)) {
    public_key = in.element(0x81);
    // The public key is a bit string, whose first content byte counts unused bits and must be 0,
    // hence 1 + 32 = 33 bytes. Version 1 has no such member.
    if (!v2 || !public_key || public_key->size() != 33 || (*public_key)[0] != 0) return std::nullopt;
  }
  if (!in.done()) return std::nullopt;

  Ed25519KeyPair out{base::secret_bytes(*seed), {}};
  const Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, out.seed.data(), out.seed.size()));
  std::size_t size = out.public_key.size();
  if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), out.public_key.data(), &size) != 1 || size != 32) {
    return std::nullopt;
  }
  // The returned public key is the one derived from the seed; the document's copy, without its
  // unused-bits byte, only has to agree.
  if (public_key && !std::ranges::equal(public_key->subspan(1), out.public_key)) return std::nullopt;
  return out;
}

std::expected<ssh::PrivateKey, SshKeyFailure> ssh_key_from_pkcs8(std::span<const std::uint8_t> der,
                                                                 std::string comment) {
  // A document refused here goes on to read_pkcs8, where a malformed Ed25519 one still ends as
  // Unsupported since its algorithm is neither RSA nor EC. The comment is moved only on a path
  // that returns, so it is intact for the later branch.
  if (auto ed = read_ed25519_pkcs8(der)) {
    auto key = ssh::ed25519_from_seed(ed->seed, std::move(comment));
    if (!key) return std::unexpected(SshKeyFailure::BuildFailed);
    return std::move(*key);
  }
  const auto document = read_pkcs8(der);
  if (!document) return std::unexpected(SshKeyFailure::Unsupported);
  const bool rsa = document->algorithm == NID_rsaEncryption;
  const bool ec =
      document->algorithm == NID_X9_62_id_ecPublicKey &&
      (document->curve == NID_X9_62_prime256v1 || document->curve == NID_secp384r1 || document->curve == NID_secp521r1);
  if (!rsa && !ec) return std::unexpected(SshKeyFailure::Unsupported);
  const Pkey pkey(EVP_PKCS82PKEY(document->info.get()));
  if (!pkey) return std::unexpected(SshKeyFailure::Unsupported);
  auto key = ssh::from_evp_pkey(pkey.get(), std::move(comment));
  if (!key) return std::unexpected(SshKeyFailure::BuildFailed);
  return std::move(*key);
}

}  // namespace cxf::keys
