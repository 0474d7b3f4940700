#pragma once

// Base64 of RFC 4648: the standard alphabet (section 4) and the URL-safe one (section 5).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encoding {

enum class Base64Alphabet { Standard, UrlSafe };

enum class Base64Padding {
  Required,   // length a multiple of 4, with "=" padding
  Optional,   // padding may be present (then correct) or absent
  Forbidden,  // no "=" at all
};

// Encodes with padding when `pad` is set.
std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                          bool pad = true);

// Strict decoding: only the alphabet's characters (no white space), the padding rule, and zero
// bits in the unused low bits of the last character. Nothing on any other input.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text,
                                                       Base64Alphabet alphabet = Base64Alphabet::Standard,
                                                       Base64Padding padding = Base64Padding::Required);

// The unpadded URL-safe form WebAuthn uses.
inline std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  return base64_encode(bytes, Base64Alphabet::UrlSafe, false);
}
inline std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  return base64_decode(text, Base64Alphabet::UrlSafe, Base64Padding::Optional);
}

}  // namespace encoding
