#pragma once

// The one rule by which the list commands and the list-aware newline recognise a list item at
// the start of a line.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace markdown {

enum class ListKind : std::uint8_t { none, unordered, ordered };

struct ListMarker {
  ListKind kind = ListKind::none;
  std::uint8_t indent = 0;         // leading spaces, kept in 8 bits
  std::size_t content_offset = 0;  // bytes from the line start to the item's content
  friend bool operator==(const ListMarker&, const ListMarker&) = default;
};

// Leading spaces (U+0020 only; tabs do not count), then "- " or "* ", or decimal digits and
// ". ". A plus sign and ")" are not list markers here.
ListMarker parse_list_marker(std::string_view line);

// The number of leading U+0020 spaces.
std::size_t leading_spaces(std::string_view line);

}  // namespace markdown
