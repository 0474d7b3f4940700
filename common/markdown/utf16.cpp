#include "common/markdown/utf16.h"

#include <algorithm>
#include <cstring>

namespace markdown {
namespace {

// Units a lead byte stands for: none for a continuation byte, two for a four-byte sequence.
std::uint32_t units_of(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b & 0xC0) == 0x80) return 0;
  return b >= 0xF0 ? 2 : 1;
}

}  // namespace

bool is_ascii(std::string_view text) {
  // Eight bytes at a time: notes are long and mostly ASCII.
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

std::uint32_t utf16_position_of(std::string_view text, std::size_t offset) {
  const std::size_t end = std::min(offset, text.size());
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < end; ++i) units += units_of(text[i]);
  return units;
}

std::optional<std::uint32_t> byte_offset_of(std::string_view text, std::uint32_t position) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t u = units_of(text[i]);
    if (u == 0) continue;
    if (units == position) return static_cast<std::uint32_t>(i);
    if (units > position) return std::nullopt;  // inside the previous character's pair
    units += u;
  }
  if (units == position) return static_cast<std::uint32_t>(text.size());
  return std::nullopt;
}

Utf16Positions::Utf16Positions(std::string_view text) {
  if (is_ascii(text)) return;
  table_.resize(text.size() + 1);
  std::uint32_t units = 0, at_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t u = units_of(text[i]);
    if (u != 0) at_start = units;
    table_[i] = at_start;
    units += u;
  }
  table_[text.size()] = units;
}

}  // namespace markdown
