#include "common/mldsa/internal/field.h"

namespace mldsa::internal {
namespace {

constexpr std::uint64_t pow_mod(std::uint64_t base, std::uint64_t exponent) {
  std::uint64_t result = 1;
  base %= kQ;
  while (exponent) {
    if (exponent & 1) result = result * base % kQ;
    base = base * base % kQ;
    exponent >>= 1;
  }
  return result;
}

constexpr unsigned bit_reverse8(unsigned k) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) r |= ((k >> i) & 1u) << (7 - i);
  return r;
}

// zeta^brv(k) for the 512th root of unity zeta = 1753, in Montgomery form (times 2^32),
// centred so the products in the butterflies stay far inside int64.
constexpr std::array<std::int32_t, kN> make_zetas() {
  std::array<std::int32_t, kN> zetas{};
  const std::uint64_t montgomery = (std::uint64_t{1} << 32) % kQ;
  for (unsigned k = 0; k < kN; ++k) {
    const auto z = static_cast<std::int32_t>(pow_mod(1753, bit_reverse8(k)) * montgomery % kQ);
    zetas[k] = z > kQ / 2 ? z - kQ : z;
  }
  return zetas;
}

constexpr auto kZetas = make_zetas();
static_assert(pow_mod(1753, 256) == kQ - 1, "1753 must be a primitive 512th root of unity");

// 2^64 / 256 mod q: montgomery_reduce(kInverseScale * a) = a * 2^32 / 256.
constexpr auto kInverseScale = static_cast<std::int32_t>(pow_mod(2, 56));

}  // namespace

void ntt(Poly& a) {
  int k = 0;
  for (int len = 128; len > 0; len >>= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      const std::int64_t zeta = kZetas[++k];
      for (int j = start; j < start + len; ++j) {
        const std::int32_t t = montgomery_reduce(zeta * a[j + len]);
        a[j + len] = a[j] - t;
        a[j] = a[j] + t;
      }
    }
  }
}

void inverse_ntt_to_montgomery(Poly& a) {
  // The additions below double the size per layer: start from below q so 256q fits in int32.
  for (auto& c : a) c = reduce32(c);
  int k = kN;
  for (int len = 1; len < kN; len <<= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      const std::int64_t zeta = -kZetas[--k];
      for (int j = start; j < start + len; ++j) {
        const std::int32_t t = a[j];
        a[j] = t + a[j + len];
        a[j + len] = montgomery_reduce(zeta * (t - a[j + len]));
      }
    }
  }
  for (auto& c : a) c = montgomery_reduce(static_cast<std::int64_t>(kInverseScale) * c);
}

void pointwise_montgomery(Poly& c, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) c[i] = montgomery_reduce(static_cast<std::int64_t>(a[i]) * b[i]);
}

void pointwise_montgomery_add(Poly& c, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) c[i] += montgomery_reduce(static_cast<std::int64_t>(a[i]) * b[i]);
}

}  // namespace mldsa::internal
