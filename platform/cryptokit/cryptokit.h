#pragma once

// CryptoKit stand-in: what the system uses of it, SHA-256 and symmetric keys, over OpenSSL.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace cryptokit {

struct SHA256Digest {
  std::array<std::uint8_t, 32> bytes{};
  friend bool operator==(const SHA256Digest&, const SHA256Digest&) = default;
};

struct SHA256 {
  // The SHA-256 digest of `data`.
  static SHA256Digest hash(std::span<const std::uint8_t> data);
};

// Key material that is wiped when the key is destroyed or overwritten.
class SymmetricKey {
 public:
  // A key over a copy of `data`.
  explicit SymmetricKey(std::span<const std::uint8_t> data);
  SymmetricKey(const SymmetricKey& other);
  SymmetricKey(SymmetricKey&& other) noexcept;
  SymmetricKey& operator=(const SymmetricKey& other);
  SymmetricKey& operator=(SymmetricKey&& other) noexcept;
  ~SymmetricKey();

  // The key's bytes, valid while the key lives.
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t bitCount() const { return bytes_.size() * 8; }
  // Compares in time independent of the contents.
  friend bool operator==(const SymmetricKey& a, const SymmetricKey& b);

 private:
  void wipe();
  std::vector<std::uint8_t> bytes_;
};

}  // namespace cryptokit
