#pragma once

// ML-DSA.KeyGen_internal, Sign_internal and Verify_internal of FIPS 204 for one parameter set,
// with the sampling, rounding and encoding routines they use.
//
// Secret values (s1, s2, t0, K, y and everything computed from them before a signature is
// accepted) go through arithmetic without branches or table indices that depend on them. What
// branches remain are on public values or on the rejection decision itself, which a signer
// reveals anyway through its timing: which attempt is accepted, the challenge of the accepted
// attempt (it is part of the signature) and the sampling loops' rejections of hash output.

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>

#include "common/mldsa/internal/field.h"
#include "common/mldsa/internal/packing.h"
#include "common/mldsa/internal/params.h"
#include "common/mldsa/shake.h"

namespace mldsa::internal {

template <int N>
using PolyVec = std::array<Poly, N>;

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;

// Wipes an object's bytes when the scope ends.
template <class T>
struct WipeOnExit {
  T& object;
  ~WipeOnExit() { OPENSSL_cleanse(&object, sizeof(T)); }
};

// ---- hashing ----

inline Shake shake256_of(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Shake h(Shake::Variant::Shake256);
  for (auto part : parts) h.absorb(part);
  return h;
}

// ---- rounding (FIPS 204 section 7.4) ----

// Maps any value below 2^31 - 2^22 in size to its representative in [0, q).
constexpr std::int32_t freeze(std::int32_t a) { return add_q_if_negative(reduce32(a)); }

// Power2Round for r in [0, q): r = r1 * 2^13 + r0 with r0 in (-2^12, 2^12].
constexpr void power2round(std::int32_t r, std::int32_t& r1, std::int32_t& r0) {
  r1 = (r + (1 << (kD - 1)) - 1) >> kD;
  r0 = r - (r1 << kD);
}

template <class P>
struct Rounding {
  static constexpr std::uint32_t alpha = 2 * static_cast<std::uint32_t>(P::gamma2);

  // Decompose for r in [0, q): r = r1 * 2 gamma2 + r0 with r0 in (-gamma2, gamma2], except that
  // the top class wraps to r1 = 0 with r0 lowered by one. Division by a constant compiles to a
  // multiplication, so the time does not depend on r.
  static constexpr void decompose(std::int32_t r, std::int32_t& r1, std::int32_t& r0) {
    const auto u = static_cast<std::uint32_t>(r);
    std::int32_t high = static_cast<std::int32_t>(u / alpha);
    std::int32_t low = static_cast<std::int32_t>(u % alpha);
    const std::int32_t round_up = (P::gamma2 - low) >> 31;  // all ones when low > gamma2
    low -= round_up & static_cast<std::int32_t>(alpha);
    high -= round_up;
    const std::int32_t d = high - P::w1_max;
    const std::int32_t wrap = ~((d | -d) >> 31);  // all ones when high == m
    high &= ~wrap;
    low += wrap;
    r1 = high;
    r0 = low;
  }

  static constexpr std::int32_t high_bits(std::int32_t r) {
    std::int32_t r1, r0;
    decompose(r, r1, r0);
    return r1;
  }

  // UseHint; verification only, where everything is public.
  static constexpr std::int32_t use_hint(bool hint, std::int32_t r) {
    std::int32_t r1, r0;
    decompose(r, r1, r0);
    if (!hint) return r1;
    if (r0 > 0) return r1 + 1 == P::w1_max ? 0 : r1 + 1;
    return r1 == 0 ? P::w1_max - 1 : r1 - 1;
  }
};

// 1 when any coefficient (a centred representative) has |c| >= bound, without early exit.
template <std::size_t N>
std::uint32_t exceeds_norm(const std::array<Poly, N>& v, std::int32_t bound) {
  std::uint32_t over = 0;
  for (const Poly& p : v) {
    for (const std::int32_t c : p) {
      const std::int32_t sign = c >> 31;
      const std::int32_t magnitude = (c ^ sign) - sign;
      over |= static_cast<std::uint32_t>(bound - 1 - magnitude) >> 31;
    }
  }
  return over;
}

// ---- sampling (FIPS 204 section 7.3) ----

// RejNTTPoly(rho || s || r): a uniform polynomial in NTT form.
inline void rej_ntt_poly(Poly& a, std::span<const std::uint8_t, 32> rho, std::uint8_t s, std::uint8_t r) {
  Shake g(Shake::Variant::Shake128);
  g.absorb(rho);
  const std::uint8_t index[2] = {s, r};
  g.absorb(index);
  std::uint8_t block[168];
  int j = 0;
  while (j < kN) {
    g.squeeze(block);
    for (int i = 0; i < 168 && j < kN; i += 3) {
      const std::int32_t t = block[i] | (block[i + 1] << 8) | ((block[i + 2] & 0x7F) << 16);
      if (t < kQ) a[j++] = t;
    }
  }
}

// ExpandA: the matrix A-hat, row r and column s from rho || s || r.
template <class P>
struct Matrix {
  std::array<PolyVec<P::l>, P::k> rows;

  void expand(std::span<const std::uint8_t, 32> rho) {
    for (int r = 0; r < P::k; ++r) {
      for (int s = 0; s < P::l; ++s) {
        rej_ntt_poly(rows[r][s], rho, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(r));
      }
    }
  }
};

// RejBoundedPoly(rho' || index): coefficients in [-eta, eta].
template <class P>
void rej_bounded_poly(Poly& a, std::span<const std::uint8_t, 64> rho, std::uint16_t index) {
  const std::uint8_t counter[2] = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
  Shake h = shake256_of({rho, counter});
  std::uint8_t block[136];
  WipeOnExit<decltype(block)> wipe{block};
  int j = 0;
  const auto take = [&](std::int32_t b) {
    if constexpr (P::eta == 2) {
      if (b < 15) a[j++] = 2 - (b - 5 * ((205 * b) >> 10));  // 2 - (b mod 5)
    } else {
      if (b < 9) a[j++] = 4 - b;
    }
  };
  while (j < kN) {
    h.squeeze(block);
    for (int i = 0; i < 136 && j < kN; ++i) {
      take(block[i] & 0x0F);
      if (j < kN) take(block[i] >> 4);
    }
  }
}

// ExpandMask(rho'', kappa): coefficients in (-gamma1, gamma1].
template <class P>
void expand_mask(PolyVec<P::l>& y, std::span<const std::uint8_t, 64> rho, int kappa) {
  std::uint8_t buffer[32 * P::z_bits];
  WipeOnExit<decltype(buffer)> wipe{buffer};
  for (int r = 0; r < P::l; ++r) {
    const int index = kappa + r;
    const std::uint8_t counter[2] = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
    Shake h = shake256_of({rho, counter});
    h.squeeze(buffer);
    unpack_poly<P::z_bits>(y[r], buffer, [](std::int32_t v) { return P::gamma1 - v; });
  }
}

// SampleInBall(c~): tau coefficients of +-1, the rest zero.
template <class P>
void sample_in_ball(Poly& c, std::span<const std::uint8_t, P::challenge_bytes> seed) {
  Shake h = shake256_of({seed});
  std::uint8_t block[136];
  h.squeeze(block);
  std::uint64_t signs = 0;
  for (int i = 7; i >= 0; --i) signs = (signs << 8) | block[i];
  std::size_t position = 8;
  c.fill(0);
  for (int i = kN - P::tau; i < kN; ++i) {
    int j;
    do {
      if (position == sizeof(block)) {
        h.squeeze(block);
        position = 0;
      }
      j = block[position++];
    } while (j > i);
    c[i] = c[j];
    c[j] = 1 - 2 * static_cast<std::int32_t>(signs & 1);
    signs >>= 1;
  }
}

// ---- keys ----

// Everything signing needs, and the encodings, for one key pair.
template <class P>
struct KeyPair {
  Bytes32 rho;
  Bytes32 key;  // K
  Bytes64 tr;
  PolyVec<P::l> s1_hat;
  PolyVec<P::k> s2_hat;
  PolyVec<P::k> t0_hat;
  Matrix<P> a;  // public
  std::array<std::uint8_t, P::public_key_size> public_key;
  std::array<std::uint8_t, P::private_key_size> private_key;

  KeyPair() = default;
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;
  ~KeyPair() { OPENSSL_cleanse(this, sizeof(*this)); }
};

template <class P>
void pack_eta(std::uint8_t* out, const Poly& p) {
  pack_poly<P::eta_bits>(out, p, [](std::int32_t c) { return P::eta - c; });
}

// Completes a key pair from rho, K and the secret vectors s1, s2 (KeyGen_internal after the
// seed is expanded). Also serves to re-derive a stored expanded key.
template <class P>
void complete_key_pair(KeyPair<P>& key, const PolyVec<P::l>& s1, const PolyVec<P::k>& s2) {
  key.a.expand(key.rho);
  key.s1_hat = s1;
  for (auto& p : key.s1_hat) ntt(p);

  PolyVec<P::k> t1;
  PolyVec<P::k> t0;
  WipeOnExit<PolyVec<P::k>> wipe_t0{t0};
  for (int i = 0; i < P::k; ++i) {
    Poly t{};
    for (int j = 0; j < P::l; ++j) pointwise_montgomery_add(t, key.a.rows[i][j], key.s1_hat[j]);
    inverse_ntt_to_montgomery(t);
    for (int n = 0; n < kN; ++n) power2round(freeze(t[n] + s2[i][n]), t1[i][n], t0[i][n]);
    OPENSSL_cleanse(t.data(), sizeof(t));
  }

  std::uint8_t* pk = key.public_key.data();
  std::memcpy(pk, key.rho.data(), 32);
  for (int i = 0; i < P::k; ++i) {
    pack_poly<P::t1_bits>(pk + 32 + i * P::poly_bytes(P::t1_bits), t1[i], [](std::int32_t c) { return c; });
  }
  shake256_of({key.public_key}).squeeze(key.tr);

  std::uint8_t* sk = key.private_key.data();
  std::memcpy(sk, key.rho.data(), 32);
  std::memcpy(sk + 32, key.key.data(), 32);
  std::memcpy(sk + 64, key.tr.data(), 64);
  sk += 128;
  for (const Poly& p : s1) {
    pack_eta<P>(sk, p);
    sk += P::poly_bytes(P::eta_bits);
  }
  for (const Poly& p : s2) {
    pack_eta<P>(sk, p);
    sk += P::poly_bytes(P::eta_bits);
  }
  for (const Poly& p : t0) {
    pack_poly<kD>(sk, p, [](std::int32_t c) { return (1 << (kD - 1)) - c; });
    sk += P::poly_bytes(kD);
  }

  key.s2_hat = s2;
  for (auto& p : key.s2_hat) ntt(p);
  key.t0_hat = t0;
  for (auto& p : key.t0_hat) ntt(p);
}

// ML-DSA.KeyGen_internal(xi).
template <class P>
void key_pair_from_seed(KeyPair<P>& key, std::span<const std::uint8_t, 32> seed) {
  std::uint8_t expanded[128];
  WipeOnExit<decltype(expanded)> wipe{expanded};
  const std::uint8_t dimensions[2] = {P::k, P::l};
  shake256_of({seed, dimensions}).squeeze(expanded);
  std::memcpy(key.rho.data(), expanded, 32);
  std::memcpy(key.key.data(), expanded + 96, 32);
  const std::span<const std::uint8_t, 64> rho_prime(expanded + 32, 64);

  struct Secrets {
    PolyVec<P::l> s1;
    PolyVec<P::k> s2;
  } secrets;
  WipeOnExit<Secrets> wipe_secrets{secrets};
  for (int r = 0; r < P::l; ++r) rej_bounded_poly<P>(secrets.s1[r], rho_prime, r);
  for (int r = 0; r < P::k; ++r) rej_bounded_poly<P>(secrets.s2[r], rho_prime, P::l + r);
  complete_key_pair(key, secrets.s1, secrets.s2);
}

// Reads an expanded private key (skDecode). It is accepted only when it is what KeyGen makes:
// s1 and s2 within [-eta, eta], and t0 and tr those that rho, s1 and s2 give.
template <class P>
bool key_pair_from_expanded(KeyPair<P>& key, std::span<const std::uint8_t, P::private_key_size> sk) {
  std::memcpy(key.rho.data(), sk.data(), 32);
  std::memcpy(key.key.data(), sk.data() + 32, 32);

  struct Secrets {
    PolyVec<P::l> s1;
    PolyVec<P::k> s2;
  } secrets;
  WipeOnExit<Secrets> wipe_secrets{secrets};
  std::uint32_t out_of_range = 0;
  const auto eta_coefficient = [&out_of_range](std::int32_t v) {
    out_of_range |= static_cast<std::uint32_t>(2 * P::eta - v) >> 31;
    return P::eta - v;
  };
  const std::uint8_t* in = sk.data() + 128;
  for (Poly& p : secrets.s1) {
    unpack_poly<P::eta_bits>(p, in, eta_coefficient);
    in += P::poly_bytes(P::eta_bits);
  }
  for (Poly& p : secrets.s2) {
    unpack_poly<P::eta_bits>(p, in, eta_coefficient);
    in += P::poly_bytes(P::eta_bits);
  }
  if (out_of_range) return false;
  complete_key_pair(key, secrets.s1, secrets.s2);
  return CRYPTO_memcmp(key.private_key.data(), sk.data(), sk.size()) == 0;
}

// ---- signing ----

template <class P>
void pack_w1(std::uint8_t* out, const PolyVec<P::k>& w1) {
  for (int i = 0; i < P::k; ++i) {
    pack_poly<P::w1_bits>(out + i * P::poly_bytes(P::w1_bits), w1[i], [](std::int32_t c) { return c; });
  }
}

// mu = H(tr || M', 64) with M' = 0 || 0 || message: the pure form with an empty context.
inline void message_representative(Bytes64& mu, std::span<const std::uint8_t, 64> tr,
                                   std::span<const std::uint8_t> message) {
  static constexpr std::uint8_t kEmptyContext[2] = {0, 0};
  shake256_of({tr, kEmptyContext, message}).squeeze(mu);
}

// ML-DSA.Sign_internal with M' as above and the 32 bytes rnd (zero for the deterministic form).
template <class P>
void sign(const KeyPair<P>& key, std::span<const std::uint8_t> message, std::span<const std::uint8_t, 32> rnd,
          std::span<std::uint8_t, P::signature_size> out) {
  struct Work {
    Bytes64 mu, rho_mask;
    PolyVec<P::l> y, z;
    PolyVec<P::k> w, r, ct0, w1;
    Poly c;
    std::array<std::uint8_t, P::k * P::poly_bytes(P::w1_bits)> w1_bytes;
    std::array<std::uint8_t, P::challenge_bytes> challenge;
  };
  const auto work = std::make_unique<Work>();
  WipeOnExit<Work> wipe{*work};
  Work& s = *work;

  message_representative(s.mu, key.tr, message);
  shake256_of({key.key, rnd, s.mu}).squeeze(s.rho_mask);

  for (int kappa = 0;; kappa += P::l) {
    // A counter past 2^16 cannot happen with any real chance (each attempt succeeds with
    // probability above 1/5); stop rather than wrap it.
    if (kappa > 0xFFFF - P::l) throw std::runtime_error("ML-DSA: signing did not converge");
    expand_mask<P>(s.y, s.rho_mask, kappa);
    s.z = s.y;
    for (auto& p : s.z) ntt(p);
    for (int i = 0; i < P::k; ++i) {
      s.w[i].fill(0);
      for (int j = 0; j < P::l; ++j) pointwise_montgomery_add(s.w[i], key.a.rows[i][j], s.z[j]);
      inverse_ntt_to_montgomery(s.w[i]);
      for (int n = 0; n < kN; ++n) {
        s.w[i][n] = freeze(s.w[i][n]);
        s.w1[i][n] = Rounding<P>::high_bits(s.w[i][n]);
      }
    }
    pack_w1<P>(s.w1_bytes.data(), s.w1);
    shake256_of({s.mu, s.w1_bytes}).squeeze(s.challenge);
    sample_in_ball<P>(s.c, s.challenge);
    ntt(s.c);

    // z = y + c s1
    for (int j = 0; j < P::l; ++j) {
      pointwise_montgomery(s.z[j], s.c, key.s1_hat[j]);
      inverse_ntt_to_montgomery(s.z[j]);
      for (int n = 0; n < kN; ++n) s.z[j][n] = centre(s.z[j][n] + s.y[j][n]);
    }
    std::uint32_t reject = exceeds_norm(s.z, P::gamma1 - P::beta);

    // r = w - c s2 and its low bits; ct0
    for (int i = 0; i < P::k; ++i) {
      pointwise_montgomery(s.r[i], s.c, key.s2_hat[i]);
      inverse_ntt_to_montgomery(s.r[i]);
      pointwise_montgomery(s.ct0[i], s.c, key.t0_hat[i]);
      inverse_ntt_to_montgomery(s.ct0[i]);
      for (int n = 0; n < kN; ++n) {
        s.r[i][n] = freeze(s.w[i][n] - s.r[i][n]);
        s.ct0[i][n] = centre(s.ct0[i][n]);
      }
    }
    PolyVec<P::k>& low = s.w;  // w is not needed again in this attempt
    for (int i = 0; i < P::k; ++i) {
      for (int n = 0; n < kN; ++n) {
        std::int32_t r1;
        Rounding<P>::decompose(s.r[i][n], r1, low[i][n]);
      }
    }
    reject |= exceeds_norm(low, P::gamma2 - P::beta);
    reject |= exceeds_norm(s.ct0, P::gamma2);

    // Hints: where adding c t0 moves the high bits of w - c s2. Kept in w1, which is spent.
    std::uint32_t hints = 0;
    for (int i = 0; i < P::k; ++i) {
      for (int n = 0; n < kN; ++n) {
        const std::int32_t d =
            Rounding<P>::high_bits(freeze(s.r[i][n] + s.ct0[i][n])) - Rounding<P>::high_bits(s.r[i][n]);
        const std::uint32_t bit = static_cast<std::uint32_t>(d | -d) >> 31;
        s.w1[i][n] = static_cast<std::int32_t>(bit);
        hints += bit;
      }
    }
    reject |= static_cast<std::uint32_t>(P::omega - static_cast<std::int32_t>(hints)) >> 31;
    if (reject) continue;

    // sigEncode
    std::uint8_t* o = out.data();
    std::memcpy(o, s.challenge.data(), P::challenge_bytes);
    o += P::challenge_bytes;
    for (const Poly& p : s.z) {
      pack_poly<P::z_bits>(o, p, [](std::int32_t c) { return P::gamma1 - c; });
      o += P::poly_bytes(P::z_bits);
    }
    std::memset(o, 0, P::omega + P::k);
    int index = 0;
    for (int i = 0; i < P::k; ++i) {
      for (int n = 0; n < kN; ++n) {
        if (s.w1[i][n]) o[index++] = static_cast<std::uint8_t>(n);
      }
      o[P::omega + i] = static_cast<std::uint8_t>(index);
    }
    return;
  }
}

// ---- verification ----

// HintBitUnpack; false for a malformed hint encoding.
template <class P>
bool unpack_hints(PolyVec<P::k>& h, const std::uint8_t* y) {
  for (auto& p : h) p.fill(0);
  int index = 0;
  for (int i = 0; i < P::k; ++i) {
    const int limit = y[P::omega + i];
    if (limit < index || limit > P::omega) return false;
    const int first = index;
    for (; index < limit; ++index) {
      if (index > first && y[index - 1] >= y[index]) return false;
      h[i][y[index]] = 1;
    }
  }
  for (int i = index; i < P::omega; ++i) {
    if (y[i] != 0) return false;
  }
  return true;
}

// ML-DSA.Verify_internal with M' as for signing.
template <class P>
bool verify(std::span<const std::uint8_t, P::public_key_size> pk, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t, P::signature_size> sig) {
  struct Work {
    PolyVec<P::l> z;
    PolyVec<P::k> h, w1;
    Poly c, a, t1, acc;
    Bytes64 tr, mu;
    std::array<std::uint8_t, P::k * P::poly_bytes(P::w1_bits)> w1_bytes;
    std::array<std::uint8_t, P::challenge_bytes> challenge;
  };
  const auto work = std::make_unique<Work>();
  Work& s = *work;

  const std::span<const std::uint8_t, P::challenge_bytes> challenge =
      sig.template first<P::challenge_bytes>();
  const std::uint8_t* in = sig.data() + P::challenge_bytes;
  for (Poly& p : s.z) {
    unpack_poly<P::z_bits>(p, in, [](std::int32_t v) { return P::gamma1 - v; });
    in += P::poly_bytes(P::z_bits);
  }
  if (!unpack_hints<P>(s.h, in)) return false;
  if (exceeds_norm(s.z, P::gamma1 - P::beta)) return false;

  shake256_of({pk}).squeeze(s.tr);
  message_representative(s.mu, s.tr, message);
  sample_in_ball<P>(s.c, challenge);
  ntt(s.c);
  for (auto& p : s.z) ntt(p);

  const std::span<const std::uint8_t, 32> rho = pk.template first<32>();
  for (int i = 0; i < P::k; ++i) {
    s.acc.fill(0);
    for (int j = 0; j < P::l; ++j) {
      rej_ntt_poly(s.a, rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i));
      pointwise_montgomery_add(s.acc, s.a, s.z[j]);
    }
    unpack_poly<P::t1_bits>(s.t1, pk.data() + 32 + i * P::poly_bytes(P::t1_bits),
                            [](std::int32_t v) { return v << kD; });
    ntt(s.t1);
    pointwise_montgomery(s.a, s.c, s.t1);
    for (int n = 0; n < kN; ++n) s.acc[n] -= s.a[n];
    inverse_ntt_to_montgomery(s.acc);
    for (int n = 0; n < kN; ++n) {
      s.w1[i][n] = Rounding<P>::use_hint(s.h[i][n] != 0, freeze(s.acc[n]));
    }
  }
  pack_w1<P>(s.w1_bytes.data(), s.w1);
  shake256_of({s.mu, s.w1_bytes}).squeeze(s.challenge);
  return std::equal(s.challenge.begin(), s.challenge.end(), challenge.begin());
}

}  // namespace mldsa::internal
