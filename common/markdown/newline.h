#pragma once

// The list-aware newline (EditorState::insert_newline): return inside a list item continues the
// list, return on an empty item ends it.

#include <cstdint>
#include <string_view>

namespace markdown {

// The number of the item after a numbered item whose number (between its leading spaces and
// its first full stop) is `number_text`: that number plus one, wrapping at 2^32, or 2 when it
// does not read as an unsigned 32-bit number (an optional "+" allowed).
std::uint32_t next_item_number(std::string_view number_text);

}  // namespace markdown
