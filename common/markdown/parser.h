#pragma once

// The bounded note parser: a note becomes a flat list of nodes with UTF-16 positions, or the
// first limit it crosses as an error. Nothing is returned in part.

#include <cstdint>
#include <expected>
#include <string_view>

#include "common/markdown/document.h"
#include "common/markdown/error.h"

namespace markdown {

// Fixed for every parse.
struct MarkdownLimits {
  std::uint64_t max_input_bytes = 262144;
  std::uint64_t max_nodes = 20000;
  std::uint64_t max_block_depth = 32;
  std::uint64_t max_inline_depth = 32;
  std::uint64_t max_link_url_bytes = 2048;
  std::uint64_t max_link_title_bytes = 512;
  std::uint64_t max_code_block_bytes = 131072;
  std::uint64_t max_emitted_text_bytes = 524288;
};

inline constexpr MarkdownLimits kMarkdownLimits{};

// Parses a note (valid UTF-8) with CommonMark and the strikethrough extension. Fails with
// DocumentTooLarge, TooDeep, TooManyNodes or PayloadTooLarge.
std::expected<MarkdownDocument, MarkdownError> parse_markdown_document(std::string_view text);

}  // namespace markdown
