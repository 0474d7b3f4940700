/*
 * Builds the markdown errors, pairing a fixed kind with a message that carries the offending
 * numbers. Code can branch on the kind, while the message holds the detail, and several failures
 * share a kind and differ in the message alone. The editor tests compare some of these messages
 * word for word, so a change of wording there must be made in both places.
 */
#include "common/markdown/error.h"

#include <fmt/format.h>

namespace markdown {
namespace {

MarkdownError make(MarkdownError::Kind kind, std::string text) { return {kind, std::move(text)}; }

}  // namespace

using K = MarkdownError::Kind;

// The length is in UTF-16 units to match the position. cursor_beyond_text and range_beyond_text
// instead receive byte offsets and a byte length from the editor, so numbers from the two groups
// are not comparable for non-ASCII text.
MarkdownError MarkdownError::cursor_not_on_boundary(std::uint64_t position, std::uint64_t utf16_length) {
  return make(K::InvalidCursorPosition,
              fmt::format("UTF-16 position {} is not a valid boundary for text with UTF-16 length {}", position,
                          utf16_length));
}

MarkdownError MarkdownError::cursor_beyond_text(std::uint64_t cursor, std::uint64_t length) {
  return make(K::InvalidCursorPosition, fmt::format("Cursor position {} is beyond text length {}", cursor, length));
}

MarkdownError MarkdownError::selection_not_on_boundary(std::uint64_t position, std::uint64_t utf16_length) {
  return make(K::InvalidSelection,
              fmt::format("UTF-16 selection position {} is not a valid boundary for text with UTF-16 length {}",
                          position, utf16_length));
}

// Both ends are printed because either one may be past the text. The editor tests this before the
// order of the ends, so the range shown can also be reversed.
MarkdownError MarkdownError::range_beyond_text(std::uint64_t start, std::uint64_t end, std::uint64_t length) {
  return make(K::InvalidSelection, fmt::format("Range ({}, {}) is beyond text length {}", start, end, length));
}

MarkdownError MarkdownError::range_start_after_end() {
  return make(K::InvalidSelection, "Start position is greater than end position");
}

MarkdownError MarkdownError::range_not_on_boundaries() {
  return make(K::InvalidSelection, "Range is not at valid character boundaries");
}

MarkdownError MarkdownError::invalid_range() { return make(K::InvalidSelection, "Invalid range"); }

// The level is signed so that a negative value is shown as it was given: -1 yields "got -1"
// instead of a huge positive number.
MarkdownError MarkdownError::invalid_header_level(std::int64_t level) {
  return make(K::InvalidHeaderLevel, fmt::format("Header level must be 1-6, got {}", level));
}

MarkdownError MarkdownError::poisoned() { return make(K::InvalidOperation, "Markdown editor lock is poisoned"); }

MarkdownError MarkdownError::document_too_large(std::uint64_t length, std::uint64_t maximum) {
  return make(K::DocumentTooLarge, fmt::format("Markdown input is {} bytes, maximum is {}", length, maximum));
}

// Shares its kind with inline_too_deep, so only the message says which nesting was exceeded. It
// names just the limit, as the depth reached is not passed in.
MarkdownError MarkdownError::block_too_deep(std::uint64_t maximum) {
  return make(K::TooDeep, fmt::format("Markdown block depth exceeds {}", maximum));
}

MarkdownError MarkdownError::inline_too_deep(std::uint64_t maximum) {
  return make(K::TooDeep, fmt::format("Markdown inline depth exceeds {}", maximum));
}

MarkdownError MarkdownError::too_many_nodes(std::uint64_t maximum) {
  return make(K::TooManyNodes, fmt::format("Markdown document has more than {} nodes", maximum));
}

// The URL, title, code block, emitted text and inline HTML limits all use PayloadTooLarge. A
// caller that needs to know which one was hit has only the message to go by, whereas an oversized
// input as a whole has its own kind, DocumentTooLarge.
MarkdownError MarkdownError::link_url_too_long(std::uint64_t length, std::uint64_t maximum) {
  return make(K::PayloadTooLarge, fmt::format("Link URL is {} bytes, maximum is {}", length, maximum));
}

MarkdownError MarkdownError::link_title_too_long(std::uint64_t length, std::uint64_t maximum) {
  return make(K::PayloadTooLarge, fmt::format("Link title is {} bytes, maximum is {}", length, maximum));
}

MarkdownError MarkdownError::code_block_too_large(std::uint64_t size, std::uint64_t maximum) {
  return make(K::PayloadTooLarge, fmt::format("Code block is {} bytes, maximum is {}", size, maximum));
}

MarkdownError MarkdownError::emitted_text_too_large(std::uint64_t total, std::uint64_t maximum) {
  return make(K::PayloadTooLarge, fmt::format("Emitted text is {} bytes, maximum is {}", total, maximum));
}

MarkdownError MarkdownError::inline_html_scan_too_large(std::uint64_t bytes, std::uint64_t maximum) {
  return make(K::PayloadTooLarge,
              fmt::format("Markdown inline HTML needs {} bytes of scanning, maximum is {}", bytes, maximum));
}

// Returns string literals, so the pointer stays valid for the whole program and must not be freed.
const char* kind_name(MarkdownError::Kind kind) {
  // There is no default case, which lets compilers warn when an enumerator is added without a name
  // here. The return after the switch covers a value outside the enumeration, such as one made by
  // a cast.
  switch (kind) {
    case K::InvalidCursorPosition: return "InvalidCursorPosition";
    case K::InvalidSelection: return "InvalidSelection";
    case K::InvalidHeaderLevel: return "InvalidHeaderLevel";
    case K::InvalidOperation: return "InvalidOperation";
    case K::ParsingError: return "ParsingError";
    case K::DocumentTooLarge: return "DocumentTooLarge";
    case K::TooDeep: return "TooDeep";
    case K::TooManyNodes: return "TooManyNodes";
    case K::PayloadTooLarge: return "PayloadTooLarge";
    case K::InvalidLink: return "InvalidLink";
  }
  return "Unknown";
}

}  // namespace markdown
