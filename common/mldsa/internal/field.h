#pragma once

// Arithmetic in Z_q[X]/(X^256 + 1), q = 8380417, for ML-DSA (FIPS 204). Coefficients are signed
// 32-bit values held in Montgomery-friendly ranges; every routine here runs in time independent
// of the coefficient values (no branches or table look-ups on them).

#include <array>
#include <cstdint>

namespace mldsa::internal {

inline constexpr std::int32_t kQ = 8380417;
inline constexpr int kN = 256;
inline constexpr int kD = 13;  // bits dropped from t

using Poly = std::array<std::int32_t, kN>;

// q^-1 mod 2^32, by Newton iteration.
inline constexpr std::uint32_t kQInverse = [] {
  std::uint32_t x = static_cast<std::uint32_t>(kQ);
  for (int i = 0; i < 5; ++i) x *= 2u - static_cast<std::uint32_t>(kQ) * x;
  return x;
}();
static_assert(kQInverse * static_cast<std::uint32_t>(kQ) == 1u);

// a * 2^-32 mod q for |a| < 2^31 q; the result lies in (-q, q).
constexpr std::int32_t montgomery_reduce(std::int64_t a) {
  const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * kQInverse);
  return static_cast<std::int32_t>((a - static_cast<std::int64_t>(t) * kQ) >> 32);
}

// A representative of a mod q in [-6283008, 6283008], for a < 2^31 - 2^22.
constexpr std::int32_t reduce32(std::int32_t a) {
  const std::int32_t t = (a + (1 << 22)) >> 23;
  return a - t * kQ;
}

// Adds q to a negative value: maps (-q, q) onto [0, q).
constexpr std::int32_t add_q_if_negative(std::int32_t a) { return a + ((a >> 31) & kQ); }

// The centred representative of a mod q in (-(q-1)/2, (q-1)/2], for |a| < 2^31 - 2^22.
constexpr std::int32_t centre(std::int32_t a) {
  a = add_q_if_negative(reduce32(a));
  return a - (((kQ - 1) / 2 - a) >> 31 & kQ);
}

// In place, NTT of FIPS 204 Algorithm 41. Output coefficients grow by less than 8q in size.
void ntt(Poly& a);

// In place, the inverse NTT (Algorithm 42) times 2^32, so that it undoes the 2^-32 of
// pointwise_montgomery. Any input below 2^31 - 2^22 in size; output in (-q, q).
void inverse_ntt_to_montgomery(Poly& a);

// c = a * b * 2^-32 coefficientwise; inputs below 9q in size.
void pointwise_montgomery(Poly& c, const Poly& a, const Poly& b);

// c += a * b * 2^-32 coefficientwise.
void pointwise_montgomery_add(Poly& c, const Poly& a, const Poly& b);

}  // namespace mldsa::internal
