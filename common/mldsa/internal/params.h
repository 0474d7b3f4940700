/*
 * Turns the eight numbers of a parameter set into compile-time constants and byte sizes, which the
 * ML-DSA templates read through their type parameter. The assertions at the end check the derived
 * key and signature sizes, so a wrong parameter or formula that alters one stops the build.
 */
#pragma once

// The three parameter sets of FIPS 204 (Table 1) and the sizes that follow from them.

#include <cstddef>

#include "common/mldsa/internal/field.h"

namespace mldsa::internal {

template <int K, int L, int Eta, int Tau, int Lambda, int Gamma1Bits, int Gamma2Divisor, int Omega>
struct Params {
  static constexpr int k = K;
  static constexpr int l = L;
  static constexpr int eta = Eta;
  static constexpr int tau = Tau;
  static constexpr int beta = Tau * Eta;
  static constexpr int omega = Omega;
  static constexpr std::int32_t gamma1 = std::int32_t{1} << Gamma1Bits;
  static constexpr std::int32_t gamma2 = (kQ - 1) / Gamma2Divisor;

  static constexpr std::size_t challenge_bytes = Lambda / 4;  // c~
  static constexpr int eta_bits = Eta == 2 ? 3 : 4;           // bitlen(2 eta)
  static constexpr int z_bits = Gamma1Bits + 1;               // 1 + bitlen(gamma1 - 1)
  // A divisor of 88 gives 44 classes, so w1 needs 6 bits; a divisor of 32 gives 16 classes and 4
  // bits.
  static constexpr int w1_max = (kQ - 1) / (2 * gamma2);      // m: w1 lies in [0, m)
  static constexpr int w1_bits = w1_max == 16 ? 4 : 6;        // bitlen(m - 1)
  static constexpr int t1_bits = 10;                          // bitlen(q - 1) - d

  static constexpr std::size_t poly_bytes(int bits) { return 32 * static_cast<std::size_t>(bits); }
  static constexpr std::size_t public_key_size = 32 + K * poly_bytes(t1_bits);
  static constexpr std::size_t private_key_size =
      32 + 32 + 64 + (L + K) * poly_bytes(eta_bits) + K * poly_bytes(kD);
  // For MlDsa44 this is 32 + 4 * 576 + 80 + 4 = 2420. The last Omega + K bytes hold the hint
  // positions and one running count per polynomial.
  static constexpr std::size_t signature_size = challenge_bytes + L * poly_bytes(z_bits) + Omega + K;
};

using MlDsa44 = Params<4, 4, 2, 39, 128, 17, 88, 80>;
using MlDsa65 = Params<6, 5, 4, 49, 192, 19, 32, 55>;
using MlDsa87 = Params<8, 7, 2, 60, 256, 19, 32, 75>;

static_assert(MlDsa44::public_key_size == 1312 && MlDsa44::private_key_size == 2560 &&
              MlDsa44::signature_size == 2420);
static_assert(MlDsa65::public_key_size == 1952 && MlDsa65::private_key_size == 4032 &&
              MlDsa65::signature_size == 3309);
static_assert(MlDsa87::public_key_size == 2592 && MlDsa87::private_key_size == 4896 &&
              MlDsa87::signature_size == 4627);

}  // namespace mldsa::internal
