#pragma once

// The random source of the generators: one cryptographically secure generator per thread,
// behind an interface so that tests can script the draws.

#include <cstdint>
#include <stdexcept>

namespace csprng {

// Uniform whole numbers below a bound. Generators take a RandomSource& and never draw from
// anywhere else, so the order and bounds of their draws are observable.
class RandomSource {
 public:
  virtual ~RandomSource() = default;

  // A whole number uniformly distributed in [0, bound). `bound` must be at least 1.
  virtual std::uint32_t below(std::uint32_t bound) = 0;

  // A fair coin: below(2) == 1.
  bool coin() { return below(2) == 1; }
};

// Maps raw 32-bit draws to [0, bound) without modulo bias: a draw in the short low range that
// would make some results more likely than others is thrown away and another is taken.
// Bound 0 throws std::invalid_argument.
template <class NextU32>
std::uint32_t uniform_below(std::uint32_t bound, NextU32&& next_u32) {
  if (bound == 0) throw std::invalid_argument("random draw below 0");
  // 2^32 mod bound: the number of low raw values to reject so that every result has exactly
  // floor(2^32 / bound) raw values mapping to it.
  const std::uint32_t reject_below = static_cast<std::uint32_t>(-bound) % bound;
  for (;;) {
    const std::uint32_t raw = next_u32();
    if (raw >= reject_below) return raw % bound;
  }
}

// The calling thread's generator: OS-seeded (through OpenSSL's per-thread DRBG), buffered, and
// never shared with a forked child (the child refills from its own reseeded generator).
// Throws std::runtime_error when the operating system's generator fails.
RandomSource& thread_source();

}  // namespace csprng
