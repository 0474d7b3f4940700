/*
 * Finds the byte range of the word or line around a cursor in UTF-8 text. A word is widened from
 * the cursor one character at a time, backwards through floor_char_boundary and forwards by
 * char_length_at, so its edges do not split a character.
 */
#include "common/markdown/cursor.h"

#include <algorithm>

#include "common/markdown/utf16.h"
#include "common/url/unicode.h"

namespace markdown {

std::size_t char_length_at(std::string_view text, std::size_t offset) {
  const auto b = static_cast<unsigned char>(text[offset]);
  // A stray continuation byte counts as length 1, so a forward walk always advances; the minimum
  // below keeps a truncated sequence inside the text. The offset must be less than the size.
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - offset);
}

bool is_word_character_at(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return false;
  const char c = text[offset];
  if (static_cast<unsigned char>(c) < 0x80) {
    return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  }
  return url::all_alphanumeric_or(text.substr(offset, char_length_at(text, offset)), "_");
}

ByteRange word_range_at(std::string_view text, std::size_t cursor) {
  const auto at = static_cast<std::uint32_t>(std::min(cursor, text.size()));
  const ByteRange empty{at, at};
  if (cursor == 0 || cursor >= text.size() || !is_char_boundary(text, cursor)) return empty;
  // Needs p > 0, or p - 1 would wrap around; both uses check that first.
  auto previous = [&](std::size_t p) { return floor_char_boundary(text, p - 1); };
  if (!is_word_character_at(text, previous(cursor)) || !is_word_character_at(text, cursor)) return empty;
  std::size_t s = cursor, e = cursor;
  while (s > 0 && is_word_character_at(text, previous(s))) s = previous(s);
  while (e < text.size() && is_word_character_at(text, e)) e += char_length_at(text, e);
  return {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)};
}

ByteRange line_range_at(std::string_view text, std::size_t cursor) {
  if (text.empty() || cursor > text.size()) {
    const auto at = static_cast<std::uint32_t>(cursor);
    return {at, at};
  }
  // The search starts before the cursor, so a line feed at the cursor ends this line: in "a\nb"
  // cursor 1 gives 0 to 1.
  const std::size_t before = cursor == 0 ? std::string_view::npos : text.rfind('\n', cursor - 1);
  const std::size_t s = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t nl = text.find('\n', cursor);
  const std::size_t e = nl == std::string_view::npos ? text.size() : nl;
  return {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)};
}

}  // namespace markdown
