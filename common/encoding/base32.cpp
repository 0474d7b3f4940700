/*
 * Converts between bytes and base32 text by passing the bits through a small buffer, eight on one
 * side and five on the other. Encoding can pad the result to whole groups of eight characters.
 * Decoding first checks and strips the padding when it is required, then reads the remaining
 * characters, so any "=" still there is refused like other foreign characters.
 */
#include "common/encoding/base32.h"

namespace encoding {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// 'A' gives 0, 'Z' 25, '2' 26 and '7' 31; lower case and "=" give -1.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

}  // namespace

std::string base32_encode(std::span<const std::uint8_t> bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 4) / 5 * 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // One to four bits remain, filled with zeros on the right: "f" (01100110) gives 01100 = "M",
  // then 110 becomes 11000 = "Y".
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  if (pad) {
    while (out.size() % 8 != 0) out += '=';
  }
  return out;
}

std::optional<base::SecretBytes> base32_decode(std::string_view text, Base32Padding padding) {
  if (padding == Base32Padding::Required) {
    if (text.size() % 8 != 0) return std::nullopt;
    const std::size_t first_pad = text.find('=');
    if (first_pad != std::string_view::npos) {
      for (std::size_t i = first_pad; i < text.size(); ++i) {
        if (text[i] != '=') return std::nullopt;
      }
      // Padding follows 2, 4, 5 or 7 characters of the last group with 6, 4, 3 or 1 "=".
      const std::size_t chars = first_pad % 8, pads = text.size() - first_pad;
      const bool valid = (chars == 2 && pads == 6) || (chars == 4 && pads == 4) || (chars == 5 && pads == 3) ||
                         (chars == 7 && pads == 1);
      if (!valid) return std::nullopt;
      text = text.substr(0, first_pad);
    }
  }
  base::SecretBytes out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value_of(c);
    if (v < 0) return std::nullopt;
    buffer = ((buffer << 5) | static_cast<std::uint32_t>(v)) & 0xFFF;  // at most 12 bits pending
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  buffer = 0;
  return out;
}

}  // namespace encoding
