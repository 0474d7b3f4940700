/*
 * Builds a flat node list from a stream of Markdown events while enforcing size, depth and count
 * limits. parse_markdown_document checks the input first, then hands each event to
 * DocumentBuilder::handle and stops at the first error. The builder keeps a stack of open nodes; a
 * new node becomes a child of the innermost one, or a root node when the stack is empty. finish
 * then converts byte positions to UTF-16 and fills the children lists, so it has to run last and
 * on the same text.
 */
#include "common/markdown/parser.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/markdown/events.h"
#include "common/markdown/utf16.h"

namespace markdown {
namespace {

using Kind = MarkdownNodeKind;

// Blocks and inline containers have separate depth limits; leaves count towards neither.
enum class DepthClass { block, inline_, leaf };

DepthClass depth_class(Kind kind) {
  switch (kind) {
    case Kind::paragraph:
    case Kind::heading:
    case Kind::codeBlock:
    case Kind::blockquote:
    case Kind::orderedList:
    case Kind::unorderedList:
    case Kind::listItem:
    case Kind::thematicBreak:
      return DepthClass::block;
    case Kind::strong:
    case Kind::emphasis:
    case Kind::strikethrough:
    case Kind::link:
      return DepthClass::inline_;
    case Kind::text:
    case Kind::inlineCode:
      return DepthClass::leaf;
  }
  return DepthClass::leaf;
}

// Turns the walk's events into nodes under the limits; byte positions until `finish`.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::string_view text) {
    // Room for a node per 8 bytes, which notes seldom pass, so that nodes are not moved while
    // the document is built.
    doc_.nodes.reserve(std::min<std::size_t>(limits_.max_nodes, text.size() / 8 + 8));
    // links_ runs parallel to doc_.nodes, so it gets the same capacity.
    links_.reserve(doc_.nodes.capacity());
    doc_.root.reserve(std::min<std::size_t>(doc_.nodes.capacity(), 64));
    open_.reserve(2 * limits_.max_block_depth);
  }

  std::optional<MarkdownError> handle(const Event& e) {
    switch (e.phase) {
      case EventPhase::enter: return enter(e);
      case EventPhase::exit:
        // Text after a closed container must not be joined to text from before it ended.
        merge_ = false;
        container_end(e.tag);
        return std::nullopt;
      case EventPhase::leaf: return leaf(e);
    }
    return std::nullopt;
  }

  // Callable only on an rvalue, because it moves the document out and leaves the builder spent.
  MarkdownDocument finish(std::string_view text) && {
    const Utf16Positions utf16(text);
    for (std::size_t id = 0; id < doc_.nodes.size(); ++id) {
      MarkdownNode& node = doc_.nodes[id];
      node.start = utf16(node.start);
      node.end = utf16(node.end);
      node.children.reserve(links_[id].count);
      // A parent is created before its children and so has a lower id. Going through ids in order
      // means its list is already reserved when children are added, and they arrive in document
      // order.
      if (node.parentId) doc_.nodes[*node.parentId].children.push_back(static_cast<std::uint32_t>(id));
    }
    return std::move(doc_);
  }

 private:
  enum class Piece { text, html, line_break };

  std::optional<MarkdownError> enter(const Event& e) {
    merge_ = false;
    switch (e.tag) {
      case EventTag::paragraph: return opened(Kind::paragraph, e.range);
      case EventTag::heading: return opened(Kind::heading, e.range, [&](MarkdownNode& n) {
          n.level = static_cast<std::uint8_t>(e.heading_level());
        });
      case EventTag::block_quote: return opened(Kind::blockquote, e.range);
      case EventTag::list:
        if (!e.ordered_list()) return opened(Kind::unorderedList, e.range);
        return opened(Kind::orderedList, e.range, [&](MarkdownNode& n) {
          n.startNumber = static_cast<std::uint32_t>(e.list_start());
        });
      case EventTag::item: return opened(Kind::listItem, e.range);
      case EventTag::emphasis: return opened(Kind::emphasis, e.range);
      case EventTag::strong: return opened(Kind::strong, e.range);
      case EventTag::strikethrough: return opened(Kind::strikethrough, e.range);
      case EventTag::link: return link(e);
      case EventTag::image:
        // The tag is remembered so that the image's exit event removes this entry and not the
        // enclosing node.
        skipped_.push_back(e.tag);  // its text joins the enclosing node; its address is dropped
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  // Opens a node and lets `fill` set its attributes.
  template <class Fill>
  std::optional<MarkdownError> opened(Kind kind, ByteRange range, Fill&& fill) {
    // The pointer leads into doc_.nodes and may dangle once another node is created, so fill sets
    // the attributes at once.
    auto node = open(kind, range);
    if (!node) return std::move(node.error());
    fill(**node);
    return std::nullopt;
  }
  std::optional<MarkdownError> opened(Kind kind, ByteRange range) {
    return opened(kind, range, [](MarkdownNode&) {});
  }

  std::optional<MarkdownError> leaf(const Event& e) {
    switch (e.tag) {
      case EventTag::text: return place(e.literal(), e.range, Piece::text);
      case EventTag::soft_break:
      // Soft and hard breaks give the same result: a line feed as text.
      case EventTag::hard_break: return place("\n", e.range, Piece::line_break);
      case EventTag::html_inline: return place(e.literal(), e.range, Piece::html);
      case EventTag::html_block: {
        merge_ = false;  // its start
        auto error = place(e.literal(), e.range, Piece::html);
        merge_ = false;  // its end
        return error;
      }
      case EventTag::code: {
        merge_ = false;
        const std::string_view content = e.literal();
        // Emitted bytes are checked before the node count, so when both limits are passed the text
        // error is the one returned.
        if (auto error = add_emitted(content.size())) return error;
        if (auto error = check_node_limit()) return error;
        MarkdownNode& node = create(Kind::inlineCode, e.range);
        node.text = std::string(content);
        return std::nullopt;
      }
      // The block arrives as one event but is opened and closed like a container. It therefore
      // counts towards the block depth, and place sees it as the innermost node and applies the
      // code size limit.
      case EventTag::code_block: {
        merge_ = false;
        auto block = open(Kind::codeBlock, e.range);
        if (!block) return std::move(block.error());
        (*block)->text.emplace();
        if (e.fenced() && !e.info().empty()) (*block)->language = std::string(e.info());
        // An error leaves the block open, which does no harm because parsing stops at the first
        // error.
        if (auto error = place(e.literal(), e.range, Piece::text)) return error;
        merge_ = false;
        container_end(EventTag::code_block);
        return std::nullopt;
      }
      case EventTag::thematic_break: {
        // The node is created without being opened, so it adds no depth and no later exit event
        // belongs to it.
        if (auto error = check_node_limit()) return error;
        create(Kind::thematicBreak, e.range);
        return std::nullopt;
      }
      default: return std::nullopt;
    }
  }

  std::optional<MarkdownError> link(const Event& e) {
    const std::string_view url = e.url(), title = e.title();
    // Both lengths are checked before classify_link runs and before anything is copied into a
    // node.
    if (url.size() > limits_.max_link_url_bytes) {
      return MarkdownError::link_url_too_long(url.size(), limits_.max_link_url_bytes);
    }
    if (title.size() > limits_.max_link_title_bytes) {
      return MarkdownError::link_title_too_long(title.size(), limits_.max_link_title_bytes);
    }
    MarkdownLinkClass classified = classify_link(url);
    return opened(Kind::link, e.range, [&](MarkdownNode& n) {
      if (!title.empty()) n.title = std::string(title);
      // Exactly one of safeLink and unsafeLink is set on each link node.
      if (auto* safe = std::get_if<MarkdownSafeLink>(&classified)) {
        n.safeLink = std::move(*safe);
      } else {
        n.unsafeLink = std::move(std::get<MarkdownUnsafeLink>(classified));
      }
    });
  }

  // Container start: depth, then the node limit, then the node, now innermost.
  std::expected<MarkdownNode*, MarkdownError> open(Kind kind, ByteRange range) {
    const DepthClass c = depth_class(kind);
    // The depth is raised before the comparison, so nesting up to the limit itself is accepted and
    // one level more fails.
    if (c == DepthClass::block) ++block_depth_;
    if (c == DepthClass::inline_) ++inline_depth_;
    if (block_depth_ > limits_.max_block_depth) {
      return std::unexpected(MarkdownError::block_too_deep(limits_.max_block_depth));
    }
    if (inline_depth_ > limits_.max_inline_depth) {
      return std::unexpected(MarkdownError::inline_too_deep(limits_.max_inline_depth));
    }
    if (auto error = check_node_limit()) return std::unexpected(std::move(*error));
    MarkdownNode& node = create(kind, range);
    open_.push_back(node.id);
    return &node;
  }

  void container_end(EventTag tag) {
    // The tag is compared only with the skipped containers; otherwise the exit closes the
    // innermost open node, whatever its kind.
    if (!skipped_.empty() && skipped_.back() == tag) {
      skipped_.pop_back();
      return;
    }
    if (open_.empty()) return;
    const Kind kind = doc_.nodes[open_.back()].kind;
    open_.pop_back();
    const DepthClass c = depth_class(kind);
    if (c == DepthClass::block && block_depth_ > 0) --block_depth_;
    if (c == DepthClass::inline_ && inline_depth_ > 0) --inline_depth_;
  }

  std::optional<MarkdownError> check_node_limit() const {
    // Asks whether one more node fits, so it must run before each create, which does no check
    // itself.
    if (doc_.nodes.size() >= limits_.max_nodes) return MarkdownError::too_many_nodes(limits_.max_nodes);
    return std::nullopt;
  }

  std::optional<MarkdownError> add_emitted(std::size_t bytes) {
    // A running total over the whole document, covering text, line breaks, HTML, inline code and
    // code blocks; it never goes down.
    emitted_ += bytes;
    if (emitted_ > limits_.max_emitted_text_bytes) {
      return MarkdownError::emitted_text_too_large(emitted_, limits_.max_emitted_text_bytes);
    }
    return std::nullopt;
  }

  // Children lists are filled in `finish`, each allocated once at its size; until then each
  // node keeps its count and its last child.
  MarkdownNode& create(Kind kind, ByteRange range) {
    // A node's id is its index in doc_.nodes and links_. Nodes are only appended, never removed or
    // reordered, so ids stay valid although references may not.
    const auto id = static_cast<std::uint32_t>(doc_.nodes.size());
    links_.push_back({});
    std::optional<std::uint32_t> parent;
    if (open_.empty()) {
      doc_.root.push_back(id);
    } else {
      parent = open_.back();
      ++links_[open_.back()].count;
      links_[open_.back()].last = id;
    }
    // Every member given: with any left to its default the whole node is first zeroed.
    return doc_.nodes.emplace_back(id, parent, NodeIds(), kind, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, range.start, range.end);
  }

  // The last child of the innermost open node, or the last root node.
  std::optional<std::uint32_t> last_sibling() const {
    if (open_.empty()) return doc_.root.empty() ? std::nullopt : std::optional(doc_.root.back());
    const Links& l = links_[open_.back()];
    // The count has to be tested because `last` is 0 both by default and as a real id.
    return l.count == 0 ? std::nullopt : std::optional(l.last);
  }

  std::optional<MarkdownError> place(std::string_view piece, ByteRange range, Piece kind) {
    // An empty piece creates no node and leaves merge_ as it was.
    if (piece.empty()) return std::nullopt;
    if (!open_.empty() && doc_.nodes[open_.back()].kind == Kind::codeBlock) {
      MarkdownNode& block = doc_.nodes[open_.back()];
      // The size is computed before appending, so a block over the limit is refused without
      // growing first.
      const std::size_t size = block.text->size() + piece.size();
      if (size > limits_.max_code_block_bytes) {
        return MarkdownError::code_block_too_large(size, limits_.max_code_block_bytes);
      }
      block.text->append(piece);
      block.end = std::max(block.end, range.end);
      return add_emitted(piece.size());
    }
    if (auto error = add_emitted(piece.size())) return error;
    // HTML tries to join a text node before it; plain text does so only directly after HTML; a
    // line break always gets its own node. Thus "a", "<b>", "c" become one node "a<b>c", while two
    // text events in a row stay two nodes.
    const bool try_merge = kind == Piece::html || (kind == Piece::text && merge_);
    if (try_merge) {
      const std::optional<std::uint32_t> sibling = last_sibling();
      if (sibling && doc_.nodes[*sibling].kind == Kind::text) {
        MarkdownNode& last = doc_.nodes[*sibling];
        last.text->append(piece);
        // Only the end moves, so the joined node spans from its first piece to its last.
        last.end = range.end;
        if (kind == Piece::html) merge_ = true;
        return std::nullopt;
      }
    }
    if (auto error = check_node_limit()) return error;
    MarkdownNode& node = create(Kind::text, range);
    node.text = std::string(piece);
    // Set for a new node as well as for a joined one, so text following HTML joins it in either
    // case.
    if (kind == Piece::html) merge_ = true;
    if (kind == Piece::line_break) merge_ = false;
    return std::nullopt;
  }

  MarkdownLimits limits_ = kMarkdownLimits;
  MarkdownDocument doc_;
  struct Links {
    std::uint32_t count = 0;
    std::uint32_t last = 0;
  };
  std::vector<Links> links_;  // per node
  // Ids of the open nodes, innermost last. Ids rather than pointers, since doc_.nodes may move
  // when it grows.
  std::vector<std::uint32_t> open_;
  std::vector<EventTag> skipped_;
  std::uint64_t block_depth_ = 0, inline_depth_ = 0, emitted_ = 0;
  // True while the last piece placed belongs to a run that HTML started or joined.
  bool merge_ = false;
};

}  // namespace

std::expected<MarkdownDocument, MarkdownError> parse_markdown_document(std::string_view text) {
  const MarkdownLimits& limits = kMarkdownLimits;
  // The length is limited before the scan cost is computed, so that the scan itself runs over a
  // bounded text.
  if (text.size() > limits.max_input_bytes) {
    return std::unexpected(MarkdownError::document_too_large(text.size(), limits.max_input_bytes));
  }
  const std::uint64_t scan = inline_html_scan_cost(text);
  if (scan > kMaxInlineHtmlScan) {
    return std::unexpected(MarkdownError::inline_html_scan_too_large(scan, kMaxInlineHtmlScan));
  }
  DocumentBuilder builder(text);
  MarkdownEvents events(text);
  while (const Event* e = events.next()) {
    // The first error ends the parse and the partly built document is dropped with the builder.
    if (auto error = builder.handle(*e)) return std::unexpected(std::move(*error));
  }
  return std::move(builder).finish(text);
}

}  // namespace markdown
