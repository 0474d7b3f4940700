#pragma once

// The list commands: numbered and bullet list toggles, indenting and outdenting list items,
// and the line walks they share.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "common/markdown/events.h"
#include "common/markdown/operations.h"

namespace markdown {

struct LineSpan {
  std::size_t start = 0;
  std::size_t end = 0;   // without the line ending ("\n", or "\r\n")
  std::size_t next = 0;  // after the line ending
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// The lines the byte range touches (a final line feed opens no further line); when it touches
// none (it lies on the empty line after a final line feed), the single span (start, min(end,
// length)).
std::vector<LineSpan> lines_in_range(std::string_view text, std::size_t start, std::size_t end);

// The line before the one starting at `line_start` (without its line ending), if any.
std::optional<std::string_view> previous_line(std::string_view text, std::size_t line_start);

// Each line without a list marker gets one ("1. ", "2. ", ... or "- "); each line with one, of
// either kind, loses it.
FormatResult toggle_list(std::string_view text, ByteRange range, bool ordered);

// List items become children of the item above (indented to its content); lines that are no
// item, or an empty one, stay.
FormatResult indent_list(std::string_view text, ByteRange range);

// List items move out to the indentation of a less indented item above, or to none.
FormatResult unindent_list(std::string_view text, ByteRange range);

}  // namespace markdown
