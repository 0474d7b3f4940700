/*
 * Converts SSH keys to and from two wire layouts, the public blob and the private section of a key
 * file. The writers are templates over the buffer, so the same code first runs on a SizeCounter to
 * measure and then on real storage. Reading starts with the algorithm name, which kind_of maps to
 * a KeyKind, and that kind decides which fields must follow; the first failure ends the read. A
 * private section is accepted only if the public blob rebuilt from its fields equals the file's,
 * so write_public and check_public_fields have to agree on the layout.
 */
#include "common/ssh/internal/key_format.h"

#include <openssl/obj_mac.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/ssh/internal/openssl_keys.h"

namespace ssh {
namespace {

using wire::Reader;
using wire::Writer;

constexpr std::string_view kCertificateSuffix = "-cert-v01@openssh.com";
constexpr std::string_view kOpensshSuffix = "@openssh.com";
// kind_of searches this list, so a kind missing here could be written but its name would not be
// recognised on reading.
constexpr KeyKind kKinds[] = {KeyKind::Ed25519,   KeyKind::Rsa, KeyKind::EcdsaP256,   KeyKind::EcdsaP384,
                              KeyKind::EcdsaP521, KeyKind::Dsa, KeyKind::SkEcdsaP256, KeyKind::SkEd25519};

// Every kind other than P-384 and P-521 falls through to P-256, so this is only meaningful for the
// ECDSA kinds its callers pass.
Curve curve_of(KeyKind kind) {
  return kind == KeyKind::EcdsaP384 ? Curve::P384 : kind == KeyKind::EcdsaP521 ? Curve::P521 : Curve::P256;
}

KeyKind ecdsa_kind(Curve curve) {
  return curve == Curve::P256 ? KeyKind::EcdsaP256 : curve == Curve::P384 ? KeyKind::EcdsaP384 : KeyKind::EcdsaP521;
}

template <class Out, class In>
Out copy_of(In in) {
  // The caller picks the container: Bytes for public fields, SecretBytes for private ones.
  return Out(in.begin(), in.end());
}

// ---- writing

template <class Buffer>
void write_public(Writer<Buffer>& w, const KeyData& data) {
  // The branch is picked at compile time from the key's type. The closing else stands for
  // SkEd25519Key, so a type added to KeyData needs its own branch before it.
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Ed25519Key>) {
          w.text(algorithm_name(KeyKind::Ed25519));
          w.string(k.public_key);
        } else if constexpr (std::is_same_v<T, RsaKey>) {
          w.text(algorithm_name(KeyKind::Rsa));
          // The public blob has e before n, while the private section has n before e. Swapping
          // either pair would still parse, but the key would be wrong.
          w.mpint(k.e);
          w.mpint(k.n);
        } else if constexpr (std::is_same_v<T, EcdsaKey>) {
          w.text(algorithm_name(ecdsa_kind(k.curve)));
          w.text(format::curve_name(k.curve));
          w.string(k.public_point);
        } else if constexpr (std::is_same_v<T, DsaKey>) {
          w.text(algorithm_name(KeyKind::Dsa));
          for (const auto* v : {&k.p, &k.q, &k.g, &k.y}) w.mpint(*v);
        } else if constexpr (std::is_same_v<T, SkEcdsaKey>) {
          w.text(algorithm_name(KeyKind::SkEcdsaP256));
          w.text(format::curve_name(Curve::P256));
          w.string(k.public_point);
          w.text(k.application);
        } else {
          w.text(algorithm_name(KeyKind::SkEd25519));
          w.string(k.public_key);
          w.text(k.application);
        }
      },
      data);
}

// Writes the layout that read_private_fields expects, field for field; a change in one needs the
// same change in the other. Public fields are repeated here, which lets the reader rebuild the
// public blob from the section alone.
template <class Buffer>
void write_private_fields(Writer<Buffer>& w, const KeyData& data) {
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Ed25519Key>) {
          w.text(algorithm_name(KeyKind::Ed25519));
          w.string(k.public_key);
          w.string(k.secret);
        } else if constexpr (std::is_same_v<T, RsaKey>) {
          w.text(algorithm_name(KeyKind::Rsa));
          w.mpint(k.n);
          w.mpint(k.e);
          w.mpint(k.d);
          w.mpint(k.iqmp);
          w.mpint(k.p);
          w.mpint(k.q);
        } else if constexpr (std::is_same_v<T, EcdsaKey>) {
          w.text(algorithm_name(ecdsa_kind(k.curve)));
          w.text(format::curve_name(k.curve));
          w.string(k.public_point);
          w.mpint(k.scalar);
        } else if constexpr (std::is_same_v<T, DsaKey>) {
          w.text(algorithm_name(KeyKind::Dsa));
          for (const auto* v : {&k.p, &k.q, &k.g, &k.y}) w.mpint(*v);
          w.mpint(k.x);
        } else if constexpr (std::is_same_v<T, SkEcdsaKey>) {
          w.text(algorithm_name(KeyKind::SkEcdsaP256));
          w.text(format::curve_name(Curve::P256));
          w.string(k.public_point);
          w.text(k.application);
          // Security keys have no private scalar to write; flags, key handle and reserved data
          // take its place.
          w.u8(k.flags);
          w.string(k.key_handle);
          w.string(k.reserved);
        } else {
          w.text(algorithm_name(KeyKind::SkEd25519));
          w.string(k.public_key);
          w.text(k.application);
          w.u8(k.flags);
          w.string(k.key_handle);
          w.string(k.reserved);
        }
      },
      data);
}

template <class Buffer>
void write_section(Buffer& out, const PrivateKey& key, std::uint32_t check) {
  Writer<Buffer> w(out);
  // The same number is written twice so that the reader can tell a wrong decryption key: garbage
  // would hardly yield two equal values.
  w.u32(check);
  w.u32(check);
  write_private_fields(w, key.data);
  w.text(key.comment);
}

// ---- reading

#define SSH_TRY(var, expr)                                  \
  auto var = (expr);                                        \
  if (!var) return std::unexpected(std::move(var.error()))

CodecResult<std::array<std::uint8_t, 32>> ed25519_public(Reader& r) {
  // SSH_TRY declares an expected value under the given name and returns its error from the
  // enclosing function, so past this line *pk holds a value. It expands to two statements and
  // needs a block around it.
  SSH_TRY(pk, r.string());
  if (pk->size() != 32) return std::unexpected(codec_error::length());
  std::array<std::uint8_t, 32> out;
  std::copy(pk->begin(), pk->end(), out.begin());
  return out;
}

CodecResult<Bytes> ecdsa_point(Reader& r, Curve curve) {
  SSH_TRY(name, r.text());
  // The curve appears in the algorithm name and again as a field, and both must agree:
  // ecdsa-sha2-nistp256 followed by nistp384 is refused as a curve mismatch.
  if (*name != format::curve_name(curve)) return std::unexpected(codec_error::ecdsa_encoding("curve mismatch"));
  SSH_TRY(point, r.string());
  // The point is checked against the curve before it is copied, so the returned bytes have passed
  // check_point.
  if (auto ok = openssl_keys::check_point(curve, *point); !ok) return std::unexpected(ok.error());
  return copy_of<Bytes>(*point);
}

CodecResult<KeyKind> read_name(Reader& r) {
  SSH_TRY(name, r.text());
  return format::kind_of(*name);
}

// The fields of one key after its name, in the public blob's layout.
CodecResult<void> check_public_fields(Reader& r, KeyKind kind) {
  // Reads each field only to prove that it is there and well formed; the values are dropped, since
  // read_public_blob keeps the blob as a whole. The braces give the variables of SSH_TRY a scope
  // of their own, as a jump to a later case may not pass over their initialisation.
  switch (kind) {
    case KeyKind::Ed25519: {
      SSH_TRY(pk, ed25519_public(r));
      return {};
    }
    case KeyKind::Rsa: {
      SSH_TRY(e, r.mpint());
      SSH_TRY(n, r.mpint());
      return {};
    }
    case KeyKind::EcdsaP256:
    case KeyKind::EcdsaP384:
    case KeyKind::EcdsaP521: {
      SSH_TRY(point, ecdsa_point(r, curve_of(kind)));
      return {};
    }
    case KeyKind::Dsa:
      // The four numbers are p, q, g and y, in the order write_public stores them.
      for (int i = 0; i < 4; ++i) {
        SSH_TRY(v, r.mpint());
      }
      return {};
    case KeyKind::SkEcdsaP256: {
      SSH_TRY(point, ecdsa_point(r, Curve::P256));
      SSH_TRY(application, r.text());
      return {};
    }
    case KeyKind::SkEd25519: {
      SSH_TRY(pk, ed25519_public(r));
      SSH_TRY(application, r.text());
      return {};
    }
  }
  return std::unexpected(codec_error::unknown_algorithm());
}

CodecResult<KeyData> read_private_fields(Reader& r) {
  // The section names its algorithm itself. It is not compared with the file's public key here;
  // read_private_section does that at the end through the whole blob.
  SSH_TRY(kind, read_name(r));
  switch (*kind) {
    case KeyKind::Ed25519: {
      SSH_TRY(pk, ed25519_public(r));
      SSH_TRY(secret, r.string());
      // OpenSSH stores the 32-byte seed followed by the 32-byte public key, hence 64.
      if (secret->size() != 64) return std::unexpected(codec_error::length());
      return Ed25519Key{*pk, copy_of<base::SecretBytes>(*secret)};
    }
    case KeyKind::Rsa: {
      SSH_TRY(n, r.mpint());
      SSH_TRY(e, r.mpint());
      SSH_TRY(d, r.mpint());
      SSH_TRY(iqmp, r.mpint());
      SSH_TRY(p, r.mpint());
      SSH_TRY(q, r.mpint());
      // The arguments follow the order in which the section was read, n first; p and q come after
      // iqmp.
      return RsaKey{copy_of<Bytes>(*n), copy_of<Bytes>(*e), copy_of<base::SecretBytes>(*d),
                    copy_of<base::SecretBytes>(*iqmp), copy_of<base::SecretBytes>(*p), copy_of<base::SecretBytes>(*q)};
    }
    case KeyKind::EcdsaP256:
    case KeyKind::EcdsaP384:
    case KeyKind::EcdsaP521: {
      const Curve curve = curve_of(*kind);
      SSH_TRY(point, ecdsa_point(r, curve));
      SSH_TRY(scalar, r.mpint());
      // The scalar is checked for the curve that the algorithm name chose, after the point has
      // passed its own check.
      if (auto ok = openssl_keys::check_scalar(curve, *scalar); !ok) return std::unexpected(ok.error());
      return EcdsaKey{curve, std::move(*point), copy_of<base::SecretBytes>(*scalar)};
    }
    case KeyKind::Dsa: {
      SSH_TRY(p, r.mpint());
      SSH_TRY(q, r.mpint());
      SSH_TRY(g, r.mpint());
      SSH_TRY(y, r.mpint());
      SSH_TRY(x, r.mpint());
      return DsaKey{copy_of<Bytes>(*p), copy_of<Bytes>(*q), copy_of<Bytes>(*g), copy_of<Bytes>(*y),
                    copy_of<base::SecretBytes>(*x)};
    }
    case KeyKind::SkEcdsaP256: {
      SSH_TRY(point, ecdsa_point(r, Curve::P256));
      SSH_TRY(application, r.text());
      SSH_TRY(flags, r.u8());
      SSH_TRY(handle, r.string());
      SSH_TRY(reserved, r.string());
      return SkEcdsaKey{std::move(*point), std::string(*application), *flags, copy_of<base::SecretBytes>(*handle),
                        copy_of<Bytes>(*reserved)};
    }
    case KeyKind::SkEd25519: {
      SSH_TRY(pk, ed25519_public(r));
      SSH_TRY(application, r.text());
      SSH_TRY(flags, r.u8());
      SSH_TRY(handle, r.string());
      SSH_TRY(reserved, r.string());
      return SkEd25519Key{*pk, std::string(*application), *flags, copy_of<base::SecretBytes>(*handle),
                          copy_of<Bytes>(*reserved)};
    }
  }
  return std::unexpected(codec_error::unknown_algorithm());
}

}  // namespace

// These strings are part of the stored format and are also what kind_of compares, so changing one
// makes existing keys unreadable.
std::string_view algorithm_name(KeyKind kind) {
  switch (kind) {
    case KeyKind::Ed25519: return "ssh-ed25519";
    case KeyKind::Rsa: return "ssh-rsa";
    case KeyKind::EcdsaP256: return "ecdsa-sha2-nistp256";
    case KeyKind::EcdsaP384: return "ecdsa-sha2-nistp384";
    case KeyKind::EcdsaP521: return "ecdsa-sha2-nistp521";
    case KeyKind::Dsa: return "ssh-dss";
    case KeyKind::SkEcdsaP256: return "sk-ecdsa-sha2-nistp256@openssh.com";
    case KeyKind::SkEd25519: return "sk-ssh-ed25519@openssh.com";
  }
  return "";
}

KeyKind PrivateKey::kind() const {
  return std::visit(
      [](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Ed25519Key>) return KeyKind::Ed25519;
        if constexpr (std::is_same_v<T, RsaKey>) return KeyKind::Rsa;
        // The one type that covers several kinds: the curve stored in the key decides which.
        if constexpr (std::is_same_v<T, EcdsaKey>) return ecdsa_kind(k.curve);
        if constexpr (std::is_same_v<T, DsaKey>) return KeyKind::Dsa;
        if constexpr (std::is_same_v<T, SkEcdsaKey>) return KeyKind::SkEcdsaP256;
        if constexpr (std::is_same_v<T, SkEd25519Key>) return KeyKind::SkEd25519;
      },
      data);
}

Bytes PrivateKey::public_blob() const {
  // The first pass only counts bytes, so the second writes into storage reserved at its final
  // size. Both call write_public, which keeps count and content in step.
  wire::SizeCounter counter;
  Writer<wire::SizeCounter> count(counter);
  write_public(count, data);
  Bytes out;
  out.reserve(counter.size);
  Writer<Bytes> w(out);
  write_public(w, data);
  return out;
}

CodecResult<PublicKey> read_public_blob(std::span<const std::uint8_t> blob) {
  Reader r(blob);
  SSH_TRY(kind, read_name(r));
  // The fields are checked first, then finish() has its say on what remains, and only then are the
  // original bytes copied. Those bytes are what read_private_section later compares.
  if (auto ok = check_public_fields(r, *kind); !ok) return std::unexpected(ok.error());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return PublicKey{*kind, copy_of<Bytes>(blob)};
}

namespace format {

CodecResult<KeyKind> kind_of(std::string_view name) {
  for (const KeyKind kind : kKinds) {
    if (algorithm_name(kind) == name) return kind;
  }
  // A certificate names its key's algorithm with the suffix in place of "@openssh.com" (or added).
  if (name.ends_with(kCertificateSuffix)) {
    const std::string_view base = name.substr(0, name.size() - kCertificateSuffix.size());
    for (const KeyKind kind : kKinds) {
      std::string_view kind_name = algorithm_name(kind);
      if (kind_name.ends_with(kOpensshSuffix)) kind_name.remove_suffix(kOpensshSuffix.size());
      if (kind_name == base) return std::unexpected(codec_error::unsupported_algorithm(name));
    }
  }
  return std::unexpected(codec_error::unknown_algorithm());
}

std::string_view curve_name(Curve curve) {
  return curve == Curve::P256 ? "nistp256" : curve == Curve::P384 ? "nistp384" : "nistp521";
}

// P-521 needs 66 bytes because 521 bits fill 65 bytes and one bit more.
std::size_t coordinate_size(Curve curve) { return curve == Curve::P256 ? 32 : curve == Curve::P384 ? 48 : 66; }

int curve_nid(Curve curve) {
  return curve == Curve::P256 ? NID_X9_62_prime256v1 : curve == Curve::P384 ? NID_secp384r1 : NID_secp521r1;
}

base::SecretBytes private_section(const PrivateKey& key, std::uint32_t check, std::size_t block_size) {
  wire::SizeCounter counter;
  write_section(counter, key, check);
  // Brings the section to a multiple of block_size, which must not be 0. With 131 bytes and blocks
  // of 16 the remainder is 3 and the padding 13; with 128 bytes the outer remainder turns 16 into
  // 0, so no padding is added.
  const std::size_t padding = (block_size - counter.size % block_size) % block_size;
  base::SecretBytes out;
  out.reserve(counter.size + padding);
  write_section(out, key, check);
  // Padding bytes count 1, 2, 3 and so on, which is the sequence read_private_section checks.
  for (std::size_t i = 1; i <= padding; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

CodecResult<PrivateKey> read_private_section(std::span<const std::uint8_t> section, const PublicKey& file_key) {
  Reader r(section);
  SSH_TRY(check1, r.u32());
  SSH_TRY(check2, r.u32());
  // Compared before any field is parsed, so that a wrong password is reported as a cryptographic
  // error and not as some malformed field.
  if (*check1 != *check2) return std::unexpected(codec_error::cryptographic());
  SSH_TRY(data, read_private_fields(r));
  SSH_TRY(comment, r.text());
  const auto padding = r.rest();
  for (std::size_t i = 0; i < padding.size(); ++i) {
    // The first padding byte must be 1, the second 2. A section that ends right after the comment
    // has no padding and passes.
    if (padding[i] != static_cast<std::uint8_t>(i + 1)) return std::unexpected(codec_error::format_encoding());
  }
  PrivateKey key{std::move(*data), std::string(*comment)};
  // The file's public key stands apart from the private section, so the two could belong to
  // different keys. Rebuilding the blob from the fields just read and comparing all its bytes
  // rules that out.
  if (key.public_blob() != file_key.blob) return std::unexpected(codec_error::public_key_incorrect());
  return key;
}

}  // namespace format
}  // namespace ssh
