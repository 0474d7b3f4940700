#pragma once

// Random (version 4) UUIDs in their standard text form: 36 characters, upper-case hexadecimal
// digits in groups of 8-4-4-4-12.

#include <array>
#include <cstdint>
#include <string>

namespace foundation {

class UUID {
 public:
  // A new random UUID from the operating system's CSPRNG.
  UUID();
  explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  std::string uuidString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  friend bool operator==(const UUID&, const UUID&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_;
};

}  // namespace foundation
