#pragma once

// Bit packing of polynomials as FIPS 204 lays them out: 256 values of a fixed width, least
// significant bit first, in one little-endian bit string. Loops depend only on the width.

#include <cstdint>

#include "common/mldsa/internal/field.h"

namespace mldsa::internal {

// Writes 32 * Bits bytes: value_of(p[i]) must lie in [0, 2^Bits).
template <int Bits, class ValueOf>
void pack_poly(std::uint8_t* out, const Poly& p, ValueOf value_of) {
  static_assert(Bits > 0 && Bits <= 24);
  std::uint64_t acc = 0;
  int held = 0;
  for (int i = 0; i < kN; ++i) {
    acc |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(value_of(p[i])) & ((1u << Bits) - 1))
           << held;
    held += Bits;
    while (held >= 8) {
      *out++ = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      held -= 8;
    }
  }
}

// Reads 32 * Bits bytes; p[i] = coefficient_of(the i-th Bits-bit value).
template <int Bits, class CoefficientOf>
void unpack_poly(Poly& p, const std::uint8_t* in, CoefficientOf coefficient_of) {
  static_assert(Bits > 0 && Bits <= 24);
  std::uint64_t acc = 0;
  int held = 0;
  for (int i = 0; i < kN; ++i) {
    while (held < Bits) {
      acc |= static_cast<std::uint64_t>(*in++) << held;
      held += 8;
    }
    p[i] = coefficient_of(static_cast<std::int32_t>(acc & ((1u << Bits) - 1)));
    acc >>= Bits;
    held -= Bits;
  }
}

}  // namespace mldsa::internal
