/*
 * Implements the Keccak permutation and a sponge on top of it. The tables for the permutation are
 * computed at compile time from their defining recurrences. Input is XORed into the first rate_
 * bytes of the state, the first squeeze pads and switches the object to output, and position_
 * serves as the byte offset for both phases.
 */
#include "common/mldsa/shake.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace mldsa {
namespace {

// Shifting a 64-bit value by 64 is undefined, and lane 0 has rotation offset 0, hence the special
// case.
constexpr std::uint64_t rotl(std::uint64_t v, unsigned n) { return n == 0 ? v : (v << n) | (v >> (64 - n)); }

// Round constants from the degree-8 LFSR of FIPS 202 Algorithm 5.
constexpr std::array<std::uint64_t, 24> make_round_constants() {
  std::array<std::uint64_t, 24> rc{};
  std::uint8_t r = 1;
  for (int round = 0; round < 24; ++round) {
    for (int j = 0; j < 7; ++j) {
      // The seven steps address bits 0, 1, 3, 7, 15, 31 and 63. In round 0 r is odd only at j = 0,
      // giving the constant 1; in round 1 it is odd at j = 1, 3 and 4, giving 0x8082.
      if (r & 1) rc[round] |= std::uint64_t{1} << ((1u << j) - 1);
      r = static_cast<std::uint8_t>((r << 1) ^ ((r & 0x80) ? 0x71 : 0));
    }
  }
  return rc;
}

// Rotation offsets of rho (FIPS 202 Algorithm 2), by lane index x + 5y.
constexpr std::array<unsigned, 25> make_rotations() {
  std::array<unsigned, 25> offsets{};
  int x = 1, y = 0;
  for (int t = 0; t < 24; ++t) {
    // The walk starts at lane (1, 0) with offset 1, then gives (0, 2) offset 3 and (2, 1) offset
    // 6. It does not visit lane (0, 0), which keeps offset 0.
    offsets[x + 5 * y] = static_cast<unsigned>(((t + 1) * (t + 2) / 2) % 64);
    const int next_y = (2 * x + 3 * y) % 5;
    x = y;
    y = next_y;
  }
  return offsets;
}

// pi moves lane (x, y) to (y, 2x + 3y).
constexpr std::array<int, 25> make_destinations() {
  std::array<int, 25> to{};
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) to[x + 5 * y] = y + 5 * ((2 * x + 3 * y) % 5);
  }
  return to;
}

constexpr auto kRoundConstants = make_round_constants();
constexpr auto kRotations = make_rotations();
constexpr auto kDestinations = make_destinations();

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store_le64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void keccak_f1600(std::array<std::uint64_t, 25>& a) {
  std::array<std::uint64_t, 25> b;
  for (int round = 0; round < 24; ++round) {
    std::uint64_t c[5];
#pragma GCC unroll 5
    // Parities of all five columns are taken before any lane changes, since each column is mixed
    // with the parities of both its neighbours.
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) {
      const std::uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
#pragma GCC unroll 5
      for (int y = 0; y < 25; y += 5) a[x + y] ^= d;
    }
    // rho and pi together
#pragma GCC unroll 25
    for (int i = 0; i < 25; ++i) b[kDestinations[i]] = rotl(a[i], kRotations[i]);
      // chi
#pragma GCC unroll 5
    for (int y = 0; y < 25; y += 5) {
#pragma GCC unroll 5
      for (int x = 0; x < 5; ++x) a[y + x] = b[y + x] ^ (~b[y + (x + 1) % 5] & b[y + (x + 2) % 5]);
    }
    a[0] ^= kRoundConstants[round];
  }
}

Shake::Shake(Variant variant) : rate_(variant == Variant::Shake128 ? 168 : 136) {}

// OPENSSL_cleanse is used because a plain memset on a dying object may be optimised away.
Shake::~Shake() { OPENSSL_cleanse(state_.data(), sizeof(state_)); }

void Shake::absorb(std::span<const std::uint8_t> data) {
  if (squeezing_) throw std::logic_error("SHAKE: absorb after squeeze");
  std::size_t i = 0;
  // Whole lanes at a time when aligned to a lane, otherwise byte by byte.
  while (i < data.size()) {
    if (position_ % 8 == 0 && data.size() - i >= 8) {
      state_[position_ / 8] ^= load_le64(data.data() + i);
      position_ += 8;
      i += 8;
    } else {
      state_[position_ / 8] ^= std::uint64_t{data[i]} << (8 * (position_ % 8));
      ++position_;
      ++i;
    }
    // Permuting as soon as the block is full keeps position_ below rate_ between calls, which
    // finish_absorbing needs to place its padding inside the block.
    if (position_ == rate_) {
      keccak_f1600(state_);
      position_ = 0;
    }
  }
}

void Shake::finish_absorbing() {
  // SHAKE domain bits 1111 then pad10*1.
  state_[position_ / 8] ^= std::uint64_t{0x1F} << (8 * (position_ % 8));
  // With one byte free in the block, both paddings fall in the same byte and XOR to 0x9F.
  state_[(rate_ - 1) / 8] ^= std::uint64_t{0x80} << (8 * ((rate_ - 1) % 8));
  keccak_f1600(state_);
  position_ = 0;
  squeezing_ = true;
}

void Shake::squeeze(std::span<std::uint8_t> out) {
  if (!squeezing_) finish_absorbing();
  std::size_t i = 0;
  while (i < out.size()) {
    // The next block is computed only when another byte is wanted, so a squeeze ending exactly at
    // the rate leaves the permutation to the following call.
    if (position_ == rate_) {
      keccak_f1600(state_);
      position_ = 0;
    }
    // Both rates are multiples of 8, so a whole lane taken from an aligned position cannot run
    // past the block.
    if (position_ % 8 == 0 && out.size() - i >= 8) {
      store_le64(out.data() + i, state_[position_ / 8]);
      position_ += 8;
      i += 8;
    } else {
      out[i] = static_cast<std::uint8_t>(state_[position_ / 8] >> (8 * (position_ % 8)));
      ++position_;
      ++i;
    }
  }
}

}  // namespace mldsa
