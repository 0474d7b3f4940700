#pragma once

// The one error family of the markdown parser and editor. Every case carries its message text;
// the constructors below build the exact texts, numbers in plain decimal.

#include <cstdint>
#include <string>
#include <utility>

namespace markdown {

struct MarkdownError {
  // Declaration order is part of the API.
  enum class Kind : std::uint8_t {
    InvalidCursorPosition,
    InvalidSelection,
    InvalidHeaderLevel,
    InvalidOperation,
    ParsingError,
    DocumentTooLarge,
    TooDeep,
    TooManyNodes,
    PayloadTooLarge,
    InvalidLink,
  };

  Kind kind;
  std::string text;

  const std::string& message() const { return text; }
  friend bool operator==(const MarkdownError&, const MarkdownError&) = default;

  // Editor positions.
  static MarkdownError cursor_not_on_boundary(std::uint64_t position, std::uint64_t utf16_length);
  static MarkdownError cursor_beyond_text(std::uint64_t cursor, std::uint64_t length);
  static MarkdownError selection_not_on_boundary(std::uint64_t position, std::uint64_t utf16_length);
  static MarkdownError range_beyond_text(std::uint64_t start, std::uint64_t end, std::uint64_t length);
  static MarkdownError range_start_after_end();
  static MarkdownError range_not_on_boundaries();
  static MarkdownError invalid_range();
  static MarkdownError invalid_header_level(std::int64_t level);
  static MarkdownError poisoned();

  // Parser limits.
  static MarkdownError document_too_large(std::uint64_t length, std::uint64_t maximum);
  static MarkdownError block_too_deep(std::uint64_t maximum);
  static MarkdownError inline_too_deep(std::uint64_t maximum);
  static MarkdownError too_many_nodes(std::uint64_t maximum);
  static MarkdownError link_url_too_long(std::uint64_t length, std::uint64_t maximum);
  static MarkdownError link_title_too_long(std::uint64_t length, std::uint64_t maximum);
  static MarkdownError code_block_too_large(std::uint64_t size, std::uint64_t maximum);
  static MarkdownError emitted_text_too_large(std::uint64_t total, std::uint64_t maximum);
  static MarkdownError inline_html_scan_too_large(std::uint64_t bytes, std::uint64_t maximum);
};

// "InvalidCursorPosition", "InvalidSelection", ...: the case's name.
const char* kind_name(MarkdownError::Kind kind);

}  // namespace markdown
