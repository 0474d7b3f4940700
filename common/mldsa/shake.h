#pragma once

// SHAKE128 and SHAKE256 (FIPS 202) with incremental absorb and squeeze, on our own
// Keccak-f[1600]: ML-DSA squeezes its extendable outputs piece by piece, which OpenSSL 3.0's
// EVP_DigestFinalXOF cannot do.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mldsa {

// The Keccak-f[1600] permutation (24 rounds) on 25 lanes, lane (x, y) at index x + 5y.
void keccak_f1600(std::array<std::uint64_t, 25>& state);

class Shake {
 public:
  enum class Variant { Shake128, Shake256 };

  explicit Shake(Variant variant);
  ~Shake();  // wipes the state: it often holds key material
  Shake(const Shake&) = default;
  Shake& operator=(const Shake&) = default;

  // Appends input; throws std::logic_error once squeezing has begun.
  void absorb(std::span<const std::uint8_t> data);

  // Writes the next out.size() bytes of output; the first call ends the input.
  void squeeze(std::span<std::uint8_t> out);

  // Bytes per permutation: 168 for SHAKE128, 136 for SHAKE256.
  std::size_t rate() const { return rate_; }

 private:
  void finish_absorbing();

  std::array<std::uint64_t, 25> state_{};
  std::size_t rate_;
  std::size_t position_ = 0;  // byte offset within the current block
  bool squeezing_ = false;
};

}  // namespace mldsa
