#pragma once

// The stretch a command works on when nothing is selected: the word around the cursor for the
// inline toggles, the cursor's line for the line commands.

#include <cstddef>
#include <string_view>

#include "common/markdown/events.h"

namespace markdown {

// Unicode alphabetic or numeric (Nd, Nl, No), or '_': the character starting at `offset`.
bool is_word_character_at(std::string_view text, std::size_t offset);

// The word around the cursor when the characters on both sides of it are word characters;
// otherwise (also at the text's ends or off a character boundary) the empty range at it.
ByteRange word_range_at(std::string_view text, std::size_t cursor);

// From after the last line feed before the cursor (or 0) to the next line feed at or after it
// (or the end); the empty range at the cursor for an empty text or a cursor beyond the end.
ByteRange line_range_at(std::string_view text, std::size_t cursor);

// The byte length of the UTF-8 sequence whose lead byte is at `offset`.
std::size_t char_length_at(std::string_view text, std::size_t offset);

}  // namespace markdown
