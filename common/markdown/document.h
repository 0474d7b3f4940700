#pragma once

// The note document model that the parser returns, and the classification of link
// destinations that decides which links a host may open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace markdown {

// Declaration orders below are part of the API.

enum class MarkdownLinkScheme : std::uint8_t { http, https, mailto };

enum class MarkdownUnsafeLinkReason : std::uint8_t {
  empty,
  unsupportedScheme,
  controlCharacter,
  userInfo,
  relativeOrFragment,
  malformed,
};

struct MarkdownSafeLink {
  std::string href;  // the destination after trimming, exactly as written
  MarkdownLinkScheme scheme;
  friend bool operator==(const MarkdownSafeLink&, const MarkdownSafeLink&) = default;
};

struct MarkdownUnsafeLink {
  std::string raw;  // the destination after trimming; empty for `empty`
  MarkdownUnsafeLinkReason reason;
  friend bool operator==(const MarkdownUnsafeLink&, const MarkdownUnsafeLink&) = default;
};

using MarkdownLinkClass = std::variant<MarkdownSafeLink, MarkdownUnsafeLink>;

// Classifies a link destination as the CommonMark parser reports it (escapes and entities
// resolved): safe only for an absolute http, https or mailto address that the WHATWG URL parser
// accepts and that carries no user name or password. The first rule that rejects it names the
// reason. Never fails.
MarkdownLinkClass classify_link(std::string_view destination);

enum class MarkdownNodeKind : std::uint8_t {
  paragraph,
  heading,
  text,
  strong,
  emphasis,
  strikethrough,
  inlineCode,
  codeBlock,
  link,
  blockquote,
  orderedList,
  unorderedList,
  listItem,
  thematicBreak,
};

struct MarkdownNode {
  std::uint32_t id = 0;                     // index in MarkdownDocument::nodes
  std::optional<std::uint32_t> parentId;    // absent for top-level nodes
  std::vector<std::uint32_t> children;      // in creation order
  MarkdownNodeKind kind = MarkdownNodeKind::text;
  std::optional<std::string> text;          // text, inlineCode and codeBlock
  std::optional<std::uint8_t> level;        // heading: 1 to 6
  std::optional<std::uint32_t> startNumber; // orderedList
  std::optional<std::string> language;      // fenced codeBlock with an info string
  std::optional<std::string> title;         // link with a title
  std::optional<MarkdownSafeLink> safeLink;     // link with a safe destination
  std::optional<MarkdownUnsafeLink> unsafeLink; // link with an unsafe destination
  std::uint32_t start = 0;                  // UTF-16 position of the first character
  std::uint32_t end = 0;                    // UTF-16 position just after the last character
  friend bool operator==(const MarkdownNode&, const MarkdownNode&) = default;
};

struct MarkdownDocument {
  std::vector<MarkdownNode> nodes;  // in creation order
  std::vector<std::uint32_t> root;  // ids of the nodes without a parent, in creation order
  friend bool operator==(const MarkdownDocument&, const MarkdownDocument&) = default;
};

}  // namespace markdown
