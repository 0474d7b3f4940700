/*
 * Recognises a list marker by skipping spaces, then trying a bullet before a number.
 */
#include "common/markdown/list_parsing.h"

#include <algorithm>

namespace markdown {

std::size_t leading_spaces(std::string_view line) {
  const std::size_t n = line.find_first_not_of(' ');
  return n == std::string_view::npos ? line.size() : n;
}

ListMarker parse_list_marker(std::string_view line) {
  const std::size_t spaces = leading_spaces(line);
  ListMarker m;
  // The cast keeps the low 8 bits, so 256 spaces give indent 0, while content_offset counts them
  // in full.
  m.indent = static_cast<std::uint8_t>(spaces);
  const std::string_view rest = line.substr(spaces);
  if (rest.starts_with("- ") || rest.starts_with("* ")) {
    m.kind = ListKind::unordered;
    m.content_offset = spaces + 2;
    return m;
  }
  const std::size_t dot = rest.find(". ");
  // dot > 0 rejects ". a", because all_of holds for an empty range.
  if (dot != std::string_view::npos && dot > 0 &&
      std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dot), [](char c) { return c >= '0' && c <= '9'; })) {
    m.kind = ListKind::ordered;
    m.content_offset = spaces + dot + 2;
  }
  return m;
}

}  // namespace markdown
