#pragma once

// The note document model that the parser returns, and the classification of link
// destinations that decides which links a host may open.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <new>
#include <utility>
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

// Node ids in order. Up to four are held without an allocation of their own: most nodes have
// few children, and a note has thousands of nodes.
class NodeIds {
 public:
  NodeIds() noexcept {}
  NodeIds(std::initializer_list<std::uint32_t> ids) {
    reserve(ids.size());
    for (std::uint32_t id : ids) push_back(id);
  }
  NodeIds(const NodeIds& other) {
    reserve(other.size_);
    std::copy(other.begin(), other.end(), data());
    size_ = other.size_;
  }
  NodeIds(NodeIds&& other) noexcept : size_(other.size_), capacity_(other.capacity_) {
    if (other.on_heap()) {
      heap_ = other.heap_;
      other.capacity_ = kInline;
      other.size_ = 0;
    } else {
      std::copy(other.inline_, other.inline_ + size_, inline_);
    }
  }
  NodeIds& operator=(NodeIds&& other) noexcept {
    if (this != &other) {
      this->~NodeIds();
      new (this) NodeIds(std::move(other));
    }
    return *this;
  }
  NodeIds& operator=(const NodeIds& other) {
    if (this != &other) *this = NodeIds(other);
    return *this;
  }
  ~NodeIds() {
    if (on_heap()) delete[] heap_;
  }

  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto* grown = new std::uint32_t[n];
    std::copy(begin(), end(), grown);
    if (on_heap()) delete[] heap_;
    heap_ = grown;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void push_back(std::uint32_t id) {
    if (size_ == capacity_) reserve(std::size_t{capacity_} * 2);
    data()[size_++] = id;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint32_t operator[](std::size_t i) const { return data()[i]; }
  std::uint32_t back() const { return data()[size_ - 1]; }
  const std::uint32_t* begin() const { return data(); }
  const std::uint32_t* end() const { return data() + size_; }

  friend bool operator==(const NodeIds& a, const NodeIds& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kInline = 4;
  bool on_heap() const { return capacity_ > kInline; }
  std::uint32_t* data() { return on_heap() ? heap_ : inline_; }
  const std::uint32_t* data() const { return on_heap() ? heap_ : inline_; }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  union {
    std::uint32_t inline_[kInline] = {};
    std::uint32_t* heap_;
  };
};

struct MarkdownNode {
  std::uint32_t id = 0;                     // index in MarkdownDocument::nodes
  std::optional<std::uint32_t> parentId;    // absent for top-level nodes
  NodeIds children;                         // in creation order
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
