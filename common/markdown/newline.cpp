/*
 * Inserts a line break at the cursor and, inside a list item, the marker of the next item.
 * insert_newline finds the cursor's line, has parse_list_marker classify it, picks the insertion
 * and the new cursor, and commits both in one step without reading the selection.
 */
#include "common/markdown/newline.h"

#include <charconv>
#include <string>

#include "common/markdown/editor.h"
#include "common/markdown/list_parsing.h"
#include "common/url/unicode.h"

namespace markdown {

std::uint32_t next_item_number(std::string_view number_text) {
  std::string_view t = url::trim_unicode_whitespace(number_text);
  if (t.starts_with('+')) t.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The end test rejects trailing characters: "7a" gives 2.
  if (t.empty() || error != std::errc() || end != t.data() + t.size()) return 2;
  return n + 1;  // wraps at 2^32
}

EditResult<void> EditorState::insert_newline() {
  const std::string& t = text();
  const std::size_t c = cursor();
  if (c > t.size()) {
    return EditResult<void>(std::unexpect, std::in_place_index<0>, MarkdownError::cursor_beyond_text(c, t.size()));
  }
  // At c == 0, c - 1 would wrap and rfind would search the whole text.
  const std::size_t before = c == 0 ? std::string::npos : t.rfind('\n', c - 1);
  const std::size_t ls = before == std::string::npos ? 0 : before + 1;
  const std::size_t nl = t.find('\n', c);
  std::size_t le = nl == std::string::npos ? t.size() : nl;
  if (le > ls && t[le - 1] == '\r') --le;
  const std::string_view line = std::string_view(t).substr(ls, le - ls);
  const ListMarker m = parse_list_marker(line);

  std::string next;
  std::size_t at = c, new_cursor;
  std::string inserted;
  // At the line start the break goes before the marker, which moves down intact.
  if (m.kind == ListKind::none || c == ls) {
    inserted = "\n";
    new_cursor = c + 1;
  } else if (url::trim_unicode_whitespace(line.substr(std::min(m.content_offset, line.size()))).empty()) {
    // An empty item: it stays, and a blank line ends the list.
    at = le;
    inserted = "\n\n";
    new_cursor = le + 2;
  } else {
    std::string marker = "- ";
    if (m.kind == ListKind::ordered) {
      const std::string_view rest = line.substr(leading_spaces(line));
      marker = std::to_string(next_item_number(rest.substr(0, rest.find('.')))) + ". ";
    }
    inserted = "\n" + std::string(m.indent, ' ') + marker;
    // "3. ab^cd" has c = 5 and inserts the 4 bytes "\n4. ", so the cursor becomes 9.
    new_cursor = c + inserted.size();
  }
  // The subtraction is unsigned, so it needs a text already within kMaxNoteBytes.
  if (inserted.size() > kMaxNoteBytes - t.size()) return std::unexpected(note_too_long());
  next.reserve(t.size() + inserted.size());
  next.append(t, 0, at).append(inserted).append(t, at);
  return commit_edit(std::move(next), static_cast<std::uint32_t>(new_cursor), std::nullopt);
}

}  // namespace markdown
