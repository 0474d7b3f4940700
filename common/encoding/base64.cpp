#include "common/encoding/base64.h"

#include <array>

namespace encoding {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> reverse_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = reverse_table(kStandard);
constexpr auto kUrlSafeReverse = reverse_table(kUrlSafe);

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, bool pad) {
  const std::string_view table = alphabet == Base64Alphabet::Standard ? kStandard : kUrlSafe;
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() - whole * 3;
  std::string out(whole * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1), '=');
  char* p = out.data();  // written in place: appending a character at a time costs a check each
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, p += 4) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    p[0] = table[v >> 18];
    p[1] = table[(v >> 12) & 63];
    p[2] = table[(v >> 6) & 63];
    p[3] = table[v & 63];
  }
  if (rest > 0) {
    const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    p[0] = table[v >> 18];
    p[1] = table[(v >> 12) & 63];
    if (rest == 2) p[2] = table[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                       Base64Padding padding) {
  const auto& table = alphabet == Base64Alphabet::Standard ? kStandardReverse : kUrlSafeReverse;

  std::size_t pads = 0;
  while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  if (pads > 0) {
    if (padding == Base64Padding::Forbidden || text.size() % 4 != 0) return std::nullopt;
    text.remove_suffix(pads);
  } else if (padding == Base64Padding::Required && text.size() % 4 != 0) {
    return std::nullopt;
  }
  if (text.size() % 4 == 1) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  if (acc != 0) return std::nullopt;  // non-canonical trailing bits
  return out;
}

}  // namespace encoding
