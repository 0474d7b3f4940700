#pragma once

// Base64 of RFC 4648: the standard alphabet (section 4) and the URL-safe one (section 5).

#include <cstddef>
#include <cstdint>
#include <expected>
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

// Why a strict decoding refused its text, and a one-line description of it ("invalid character").
enum class Base64Fault { InvalidCharacter, InvalidPadding, InvalidLength, NonZeroTrailingBits };
std::string_view describe(Base64Fault fault);

// The number of characters that encode `size` bytes.
constexpr std::size_t base64_encoded_size(std::size_t size, bool pad = true) {
  return pad ? (size + 2) / 3 * 4 : size / 3 * 4 + (size % 3 == 0 ? 0 : size % 3 + 1);
}

// At least the number of bytes that `text_size` characters decode to.
constexpr std::size_t base64_decoded_capacity(std::size_t text_size) { return text_size / 4 * 3 + 2; }

// The same two codecs writing into memory the caller owns, for callers that keep the text or
// the bytes in buffers of their own (secrets in wiped memory). `out` holds exactly
// base64_encoded_size(bytes.size(), pad) characters.
void base64_encode_into(std::span<const std::uint8_t> bytes, std::span<char> out,
                        Base64Alphabet alphabet = Base64Alphabet::Standard, bool pad = true);

// Decodes as base64_decode into `out` (at least base64_decoded_capacity(text.size()) bytes) and
// returns the number of bytes written, or why the text was refused.
std::expected<std::size_t, Base64Fault> base64_decode_into(std::string_view text, std::span<std::uint8_t> out,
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
