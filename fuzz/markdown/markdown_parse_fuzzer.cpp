// The note parser on arbitrary bytes: texts that are not UTF-8 are refused with the internal
// error; every other text gives a document within the limits, or one of the parser's errors.
// In a document every position lies inside the note on a character start, start <= end, each
// node is its parent's child exactly once (or a root), and children follow their parent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/markdown/utf16.h"
#include "common/url/unicode.h"
#include "mobile/markdown/markdown.h"

namespace {

using markdown::MarkdownNodeKind;

// Parses the input as a note and sorts the outcome: a refusal of invalid UTF-8, one of four parser
// errors, or a document that goes to check_document. That function walks the flat node array,
// where a node's id is its index, and checks links, positions, payloads and depths against default
// limits. A failed check aborts.
void check(bool ok) {
  if (!ok) std::abort();
}

bool is_block(MarkdownNodeKind k) {
  switch (k) {
    case MarkdownNodeKind::paragraph:
    case MarkdownNodeKind::heading:
    case MarkdownNodeKind::codeBlock:
    case MarkdownNodeKind::blockquote:
    case MarkdownNodeKind::orderedList:
    case MarkdownNodeKind::unorderedList:
    case MarkdownNodeKind::listItem:
    case MarkdownNodeKind::thematicBreak:
      return true;
    default:
      return false;
  }
}

// Text and inlineCode are neither here nor in is_block, so they add to neither depth.
bool is_inline(MarkdownNodeKind k) {
  return k == MarkdownNodeKind::strong || k == MarkdownNodeKind::emphasis || k == MarkdownNodeKind::strikethrough ||
         k == MarkdownNodeKind::link;
}

void check_document(std::string_view text, const markdown::MarkdownDocument& doc) {
  const markdown::MarkdownLimits limits;
  check(doc.nodes.size() <= limits.max_nodes);
  // Positions count UTF-16 units, not bytes: "é" is two bytes in UTF-8 but one unit.
  const std::uint32_t length = markdown::utf16_length(text);
  // Counts how often a node is reached, as a child or as a root. The last loop wants exactly one,
  // which rules out orphans and nodes with two parents.
  std::vector<int> seen(doc.nodes.size(), 0);
  std::uint64_t emitted = 0;
  for (std::size_t id = 0; id < doc.nodes.size(); ++id) {
    const markdown::MarkdownNode& n = doc.nodes[id];
    check(n.id == id);
    check(n.start <= n.end && n.end <= length);
    check(markdown::byte_offset_of(text, n.start).has_value() && markdown::byte_offset_of(text, n.end).has_value());
    for (std::uint32_t child : n.children) {
      // A child with a larger id than its parent cannot also be its ancestor, so child lists form
      // no cycle.
      check(child > id && child < doc.nodes.size());
      check(doc.nodes[child].parentId == std::optional<std::uint32_t>(static_cast<std::uint32_t>(id)));
      ++seen[child];
    }
    // Text is present for exactly these kinds, which is what lets the code block check below
    // dereference it.
    check(n.text.has_value() == (n.kind == MarkdownNodeKind::text || n.kind == MarkdownNodeKind::inlineCode ||
                                 n.kind == MarkdownNodeKind::codeBlock));
    if (n.text) emitted += n.text->size();
    if (n.kind == MarkdownNodeKind::codeBlock) check(n.text->size() <= limits.max_code_block_bytes && n.children.empty());
    if (n.kind == MarkdownNodeKind::link) {
      // Exactly one of the two links must be set; both or neither fails.
      check(n.safeLink.has_value() != n.unsafeLink.has_value());
      if (n.title) check(!n.title->empty() && n.title->size() <= limits.max_link_title_bytes);
    }
    if (n.kind == MarkdownNodeKind::heading) check(n.level && *n.level >= 1 && *n.level <= 6);
    // Depths, counted up the parent chain.
    std::uint64_t blocks = 0, inlines = 0;
    // The walk starts at the node itself: a root paragraph counts 1 block, a paragraph directly in
    // a root blockquote 2.
    for (std::optional<std::uint32_t> p = static_cast<std::uint32_t>(id); p; p = doc.nodes[*p].parentId) {
      blocks += is_block(doc.nodes[*p].kind);
      inlines += is_inline(doc.nodes[*p].kind);
    }
    check(blocks <= limits.max_block_depth && inlines <= limits.max_inline_depth);
  }
  check(emitted <= limits.max_emitted_text_bytes);
  for (std::uint32_t id : doc.root) {
    check(id < doc.nodes.size() && !doc.nodes[id].parentId);
    ++seen[id];
  }
  for (int s : seen) check(s == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = mobile::parse_markdown_document(text);
  if (!url::is_valid_utf8(text)) {
    // Tested after the call, so that the parser itself meets the invalid bytes.
    check(!doc && std::holds_alternative<base::InternalError>(doc.error()));
    return 0;
  }
  if (!doc) {
    using K = markdown::MarkdownError::Kind;
    // An internal error is not acceptable for valid UTF-8: get_if then gives null and the check
    // aborts.
    const auto* e = std::get_if<markdown::MarkdownError>(&doc.error());
    check(e != nullptr && (e->kind == K::DocumentTooLarge || e->kind == K::TooDeep || e->kind == K::TooManyNodes ||
                           e->kind == K::PayloadTooLarge));
    return 0;
  }
  check_document(text, *doc);
  return 0;
}
