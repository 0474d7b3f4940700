#pragma once

// Styled stretches of a note for a host's editor to highlight as the user types, and the
// markdown syntax characters themselves (marker spans) for it to dim.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

// Declaration order is part of the API.
enum class MarkdownSpanStyle : std::uint8_t {
  bold,
  italic,
  strikethrough,
  header1,
  header2,
  header3,
  header4,
  header5,
  header6,
  code,
  codeBlock,
  link,
  orderedListItem,
  unorderedListItem,
  blockquote,
  markdownMarker,
};

struct MarkdownStyledSpan {
  std::uint32_t start = 0;  // UTF-16 position of the first character
  std::uint32_t end = 0;    // UTF-16 position just after the last character
  MarkdownSpanStyle style = MarkdownSpanStyle::markdownMarker;
  // Header level; nesting depth of a list item or block quote (0 outermost, at most 255).
  std::optional<std::uint8_t> level;
  std::optional<std::uint32_t> number;  // orderedListItem
  std::optional<std::string> url;       // link: the address to open
  friend bool operator==(const MarkdownStyledSpan&, const MarkdownStyledSpan&) = default;
};

// Notes above this size get no spans: cmark's time on hostile input grows faster than the text.
inline constexpr std::size_t kMaxSpanInputBytes = 262144;

// The spans of a note (valid UTF-8), in the order elements end: inner elements before outer
// ones, each element's marker spans just before its own span. A link gets a span only for an
// address that link classification finds safe. Never fails: a note above kMaxSpanInputBytes, or
// one whose inline HTML would cost more than kMaxInlineHtmlScan of scanning, gets none.
std::vector<MarkdownStyledSpan> render_editor_spans(std::string_view text);

}  // namespace markdown
