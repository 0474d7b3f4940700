/*
 * Encodes bytes as base64 and decodes it strictly, in the standard or the URL-safe alphabet. The
 * `_into` functions do the work in memory of the caller, and base64_encode and base64_decode
 * allocate a buffer of the right size and call them. Decoding looks characters up in reverse
 * tables built at compile time and reports the first rule broken: characters, then padding, then
 * length, then trailing bits.
 */
#include "common/encoding/base64.h"

#include <array>

namespace encoding {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Indexed by the unsigned value of a character; -1 marks those outside the alphabet.
constexpr std::array<std::int8_t, 256> reverse_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = reverse_table(kStandard);
constexpr auto kUrlSafeReverse = reverse_table(kUrlSafe);

}  // namespace

std::string_view describe(Base64Fault fault) {
  switch (fault) {
    case Base64Fault::InvalidCharacter: return "invalid character";
    case Base64Fault::InvalidPadding: return "invalid padding";
    case Base64Fault::InvalidLength: return "invalid length";
    case Base64Fault::NonZeroTrailingBits: return "non-zero trailing bits";
  }
  return "invalid base64";
}

// Writes through a bare pointer without checking the size of `out`, so the caller must provide
// base64_encoded_size characters.
void base64_encode_into(std::span<const std::uint8_t> bytes, std::span<char> out, Base64Alphabet alphabet,
                        bool pad) {
  const std::string_view table = alphabet == Base64Alphabet::Standard ? kStandard : kUrlSafe;
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    *o++ = table[v >> 18];
    *o++ = table[(v >> 12) & 63];
    *o++ = table[(v >> 6) & 63];
    *o++ = table[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    *o++ = table[v >> 18];
    *o++ = table[(v >> 12) & 63];
    // Two bytes left give three characters and one "="; one byte gives two characters and two "=".
    if (rest == 2) *o++ = table[(v >> 6) & 63];
    if (pad) {
      *o++ = '=';
      if (rest == 1) *o++ = '=';
    }
  }
}

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, bool pad) {
  std::string out(base64_encoded_size(bytes.size(), pad), '\0');
  base64_encode_into(bytes, out, alphabet, pad);
  return out;
}

std::expected<std::size_t, Base64Fault> base64_decode_into(std::string_view text, std::span<std::uint8_t> out,
                                                          Base64Alphabet alphabet, Base64Padding padding) {
  const auto& table = alphabet == Base64Alphabet::Standard ? kStandardReverse : kUrlSafeReverse;

  // At most two "=" are taken off; a third stays in the body and is refused as a character, as in
  // "Z===".
  std::size_t pads = 0;
  while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  const std::string_view body = text.substr(0, text.size() - pads);
  for (const char c : body) {
    if (table[static_cast<unsigned char>(c)] < 0) return std::unexpected(Base64Fault::InvalidCharacter);
  }
  if (pads > 0 ? padding == Base64Padding::Forbidden || text.size() % 4 != 0
               : padding == Base64Padding::Required && text.size() % 4 != 0) {
    return std::unexpected(Base64Fault::InvalidPadding);
  }
  // A single leftover character carries six bits, too few for a byte.
  if (body.size() % 4 == 1) return std::unexpected(Base64Fault::InvalidLength);

  std::size_t n = 0;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : body) {
    const int v = table[static_cast<unsigned char>(c)];
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<std::uint8_t>(acc >> bits);
      // Keeps only the bits not yet written, so that after the loop `acc` holds just the unused
      // ones.
      acc &= (1u << bits) - 1;
    }
  }
  // "Zg" leaves 0000 and passes, "Zh" leaves 0001 and is refused. By then the bytes are already in
  // `out`.
  if (acc != 0) return std::unexpected(Base64Fault::NonZeroTrailingBits);
  return n;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding) {
  std::vector<std::uint8_t> out(base64_decoded_capacity(text.size()));
  const auto n = base64_decode_into(text, out, alphabet, padding);
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

}  // namespace encoding
