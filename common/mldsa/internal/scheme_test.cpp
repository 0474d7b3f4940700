// The branch-free arithmetic against the plain definitions of FIPS 204.
#include "common/mldsa/internal/scheme.h"

#include <gtest/gtest.h>

#include <random>

namespace mldsa::internal {
namespace {

// r mod+- alpha: the representative in (-alpha/2, alpha/2].
std::int64_t centred_mod(std::int64_t r, std::int64_t alpha) {
  // The % operator keeps the sign of its left operand, so a negative r needs the added alpha and a
  // second reduction to land in [0, alpha).
  std::int64_t m = ((r % alpha) + alpha) % alpha;
  return m > alpha / 2 ? m - alpha : m;
}

template <class P>
void check_rounding_exhaustively() {
  const std::int64_t alpha = 2 * P::gamma2;
  const std::int64_t m = (kQ - 1) / alpha;
  for (std::int32_t r = 0; r < kQ; ++r) {
    std::int64_t r0 = centred_mod(r, alpha), r1;
    // The top of the range wraps round. With gamma2 = (q-1)/88, alpha is 190464 and m is 44: r =
    // q-1 has r0 = 0 and would get r1 = 44, one past the last value, so it becomes r1 = 0, r0 =
    // -1.
    if (r - r0 == kQ - 1) {
      r1 = 0;
      --r0;
    } else {
      r1 = (r - r0) / alpha;
    }
    std::int32_t got1, got0;
    Rounding<P>::decompose(r, got1, got0);
    if (got1 != r1 || got0 != r0) {
      FAIL() << "Decompose(" << r << ") = (" << got1 << ", " << got0 << "), want (" << r1 << ", " << r0
             << ")";
    }
    // A hint moves r1 one step towards the sign of r0, cyclically over m values. Adding m first
    // keeps the operand of % from going negative: r = 0 steps from 0 to m - 1.
    const std::int64_t hinted = r0 > 0 ? (r1 + 1) % m : (r1 - 1 + m) % m;
    if (Rounding<P>::use_hint(true, r) != hinted || Rounding<P>::use_hint(false, r) != r1) {
      FAIL() << "UseHint at " << r;
    }
  }
}

TEST(MlDsaArithmetic, DecomposeAndUseHint) {
  check_rounding_exhaustively<MlDsa44>();  // gamma2 = (q-1)/88
  check_rounding_exhaustively<MlDsa65>();  // gamma2 = (q-1)/32
}

TEST(MlDsaArithmetic, Power2RoundAndCentre) {
  for (std::int32_t r = 0; r < kQ; ++r) {
    std::int32_t r1, r0;
    power2round(r, r1, r0);
    const std::int64_t want0 = centred_mod(r, 1 << kD);
    if (r0 != want0 || r1 != (r - want0) >> kD) FAIL() << "Power2Round(" << r << ")";
    // The same residue in three forms, so centre is checked on inputs from -q to 2q - 1.
    for (const std::int32_t a : {r, r - kQ, r + kQ}) {
      if (centre(a) != centred_mod(r, kQ)) FAIL() << "centre(" << a << ")";
    }
  }
}

// Products through NTT, pointwise Montgomery multiplication and the inverse NTT equal the
// schoolbook product in Z_q[X]/(X^256 + 1), for inputs at the sizes signing feeds in.
TEST(MlDsaArithmetic, NttProductEqualsSchoolbook) {
  struct Case {
    const char* name;
    std::int32_t a_bound, b_bound;  // coefficients drawn from [-bound, bound]
  };
  const Case kCases[] = {
      {"full range", kQ - 1, kQ - 1},
      {"mask times challenge", 1 << 19, 1},
      {"t0 times challenge", 1 << 12, 1},
  };
  std::mt19937_64 rng(3);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 5; ++round) {
      Poly a, b;
      for (auto& x : a) x = static_cast<std::int32_t>(rng() % (2 * std::uint64_t(c.a_bound) + 1)) - c.a_bound;
      for (auto& x : b) x = static_cast<std::int32_t>(rng() % (2 * std::uint64_t(c.b_bound) + 1)) - c.b_bound;
      // Equal magnitudes with opposite signs make the sums inside the transforms as lopsided as
      // the bounds allow, which random draws would hardly reach.
      if (round == 0) a.fill(c.a_bound), b.fill(-c.b_bound);  // the extremes
      std::array<std::int64_t, kN> want{};
      for (int i = 0; i < kN; ++i) {
        for (int j = 0; j < kN; ++j) {
          const std::int64_t p = static_cast<std::int64_t>(a[i]) * b[j] % kQ;
          // X^256 is -1 in this ring, so a term of degree 256 or more comes back negated: i = 200,
          // j = 100 subtracts from coefficient 44.
          if (i + j < kN)
            want[i + j] = (want[i + j] + p) % kQ;
          else
            want[i + j - kN] = (want[i + j - kN] - p) % kQ;
        }
      }
      ntt(a);
      ntt(b);
      Poly product;
      pointwise_montgomery(product, a, b);
      inverse_ntt_to_montgomery(product);
      for (int i = 0; i < kN; ++i) {
        // Both sides may hold any representative of the residue, want even a negative one, so both
        // are centred before comparing.
        ASSERT_EQ(centre(product[i]), centred_mod(want[i], kQ)) << "coefficient " << i;
      }
    }
  }
}

}  // namespace
}  // namespace mldsa::internal
