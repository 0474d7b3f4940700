/*
 * Makes random identifiers from 16 bytes of OpenSSL's generator, or throws when it fails, and
 * prints them as grouped hexadecimal text.
 */
#include "platform/foundation/uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace foundation {

UUID::UUID() {
  if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1) {
    throw std::runtime_error("random generator failed");
  }
  // Only the high half changes: 0xAB becomes 0x4B.
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0f) | 0x40);  // version 4
  // 0xFF becomes 0xBF, so this byte's first digit is 8, 9, A or B.
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3f) | 0x80);  // RFC 4122 variant
}

std::string UUID::uuidString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes_[i] >> 4];
    out += kDigits[bytes_[i] & 0x0f];
  }
  return out;
}

}  // namespace foundation
