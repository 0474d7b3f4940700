#pragma once

// UTF-16 positions over UTF-8 text. Positions cross the markdown API as UTF-16 code units (the
// host's string indices); inside, offsets are UTF-8 bytes on character boundaries. Characters
// at or above U+10000 (four-byte sequences) count two units, all others one.
//
// The texts are valid UTF-8 of at most 2^31 - 1 bytes (the offered objects refuse others).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace markdown {

inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `offset` is the start of a character or the text's end.
inline bool is_char_boundary(std::string_view text, std::size_t offset) {
  return offset == text.size() || (offset < text.size() && !is_continuation_byte(text[offset]));
}

// The start of the character that holds `offset` (the text's end for an offset at or past it).
inline std::size_t floor_char_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset > 0 && is_continuation_byte(text[offset])) --offset;
  return offset;
}

// Whether every byte is below 0x80.
bool is_ascii(std::string_view text);

// The number of UTF-16 units before the byte `offset`; an offset past the end counts the whole
// text. Counted over lead bytes, so it also gives the length quoted in error messages.
std::uint32_t utf16_position_of(std::string_view text, std::size_t offset);

inline std::uint32_t utf16_length(std::string_view text) { return utf16_position_of(text, text.size()); }

// The byte offset of a UTF-16 position, or nothing when the position lies between the two units
// of one character or beyond the text.
std::optional<std::uint32_t> byte_offset_of(std::string_view text, std::uint32_t position);

// One pass over a text, then the UTF-16 position of any byte offset in constant time.
class Utf16Positions {
 public:
  explicit Utf16Positions(std::string_view text);
  // `offset` at most the text's length; a continuation byte gets its character's position.
  std::uint32_t operator()(std::size_t offset) const {
    return table_.empty() ? static_cast<std::uint32_t>(offset) : table_[offset];
  }

 private:
  std::vector<std::uint32_t> table_;  // empty for ASCII text, whose positions are its offsets
};

}  // namespace markdown
