#pragma once

// The editor's formatting commands: the inline marker toggles, link insertion, and the line
// commands for headers, block quotes and code blocks (the list commands are in
// list_operations.h). Each is a pure function from a text and a byte range to a new text and
// cursor; the editor commits the result as one undoable step.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/markdown/error.h"
#include "common/markdown/events.h"

namespace markdown {

// Declaration order is part of the API.
enum class MarkdownOperation : std::uint8_t {
  bold,
  italic,
  strikethrough,
  header1,
  header2,
  header3,
  header4,
  header5,
  header6,
  createOrderedList,
  createUnorderedList,
  indentList,
  unindentList,
  blockquote,
  inlineCode,
  createCodeBlock,
  createLink,
};

// A command's new text and cursor (a byte offset; a negative one becomes 0 when committed).
// Every command leaves no selection.
struct FormatResult {
  std::string text;
  std::int64_t cursor = 0;
  friend bool operator==(const FormatResult&, const FormatResult&) = default;
};

// Whether the command works on whole lines (its default range is the cursor's line).
bool is_line_command(MarkdownOperation operation);

// Runs one command over [range.start, range.end) of `text`.
std::expected<FormatResult, MarkdownError> run_command(std::string_view text, ByteRange range,
                                                       MarkdownOperation operation);

// Wraps the range in `marker` or, where it is already marked, unwraps it; with an empty range,
// inserts an empty pair or removes the marks around the cursor. Markers: "**", "*", "~~", "`".
FormatResult toggle_inline_marker(std::string_view text, std::size_t start, std::size_t end, std::string_view marker);

// "[" range "](" ")", the cursor between the parentheses.
FormatResult create_link(std::string_view text, std::size_t start, std::size_t end);

// A header prefix of `level` on the line holding `start`: added, replaced, or removed when it
// is already there. InvalidHeaderLevel outside 1 to 6.
std::expected<FormatResult, MarkdownError> toggle_header(std::string_view text, std::size_t start, int level);

// "> " added to or removed from the line holding the range's start; nothing for an empty range.
FormatResult toggle_blockquote(std::string_view text, ByteRange range);

// Fences around the range (or the cursor's line), or removes the fences around a line that
// sits alone between two.
FormatResult toggle_code_block(std::string_view text, ByteRange range);

}  // namespace markdown
