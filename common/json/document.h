#pragma once

// The positioned JSON reader of the core library: a JSON text as a compact tree of values that
// knows where each value lies, for strict typed readers that name the position of a fault.
//
// - Members of an object keep their order, and duplicates are kept: the typed reader decides
//   which duplicates are faults.
// - A node takes 32 bytes: 32-bit offsets and counts and one 8-byte slot (a number, a boolean, a
//   string's place, or a container's opening offset and child count). Texts are 32-bit offsets,
//   so a text is at most 4294967295 bytes long.
// - A string or member name without escapes points into the text itself; one with escapes is
//   decoded into the tree's arena, which is wiped memory. Nothing of a text is copied anywhere
//   else by the tree.
// - Parsing is nlohmann's JSON-only parser (nlohmann::detail::parser, an internal API of the
//   Debian 3.11.2 headers: there the public basic_json::sax_parse does not compile with a wiping
//   string type) on the wiping json type of json/secret_json.h, so the lexer's token buffer is
//   wiped memory too. The lexer's `token_string` (the raw characters it keeps for its messages, a
//   std::vector<char>) is not.
// - With `quote_content` off, a failure never quotes the text: nlohmann's "; last read: '...'"
//   tail is cut from its messages. Typed readers that hold secrets describe wrong values by their
//   kind alone (`kind_name`), the others may quote them (`value_description`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/secret_string.h"

namespace json {

enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

class Node {
 public:
  Kind kind() const { return kind_; }
  bool boolean() const { return slot_.boolean; }
  std::int64_t integer() const { return slot_.integer; }                 // Integer: a negative number (or -0)
  std::uint64_t unsigned_value() const { return slot_.unsigned_value; }  // Unsigned
  // Offset just past the value; for a container, just past its closing bracket.
  std::uint32_t end() const { return end_; }
  // A container's opening bracket.
  std::uint32_t start() const { return slot_.container.start; }
  std::uint32_t children() const { return kind_ == Kind::Array || kind_ == Kind::Object ? slot_.container.count : 0; }
  // A member of an object: offset just past its name's closing quote.
  std::uint32_t key_end() const { return key_end_; }
  bool is_container() const { return kind_ == Kind::Array || kind_ == Kind::Object; }

 private:
  friend class Document;
  friend class TreeBuilder;

  struct Range {
    std::uint32_t at;
    std::uint32_t size;
  };
  struct Container {
    std::uint32_t start;
    std::uint32_t count;
  };
  static constexpr std::uint8_t kTextInArena = 1;
  static constexpr std::uint8_t kKeyInArena = 2;
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  Kind kind_ = Kind::Null;
  std::uint8_t flags_ = 0;
  Range key_{0, 0};
  std::uint32_t key_end_ = 0;
  std::uint32_t end_ = 0;
  std::uint32_t next_sibling_ = kNone;
  union Slot {
    bool boolean;
    std::int64_t integer;
    std::uint64_t unsigned_value;
    Range text;  // String: its value; Float: its written form
    Container container;
  } slot_{.unsigned_value = 0};
};

static_assert(sizeof(Node) == 32);

struct ParseOptions {
  std::size_t max_bytes = 0;  // at most 4294967295
  std::size_t max_depth = 0;  // arrays and objects nested deeper fail
  bool quote_content = true;  // false: failures never quote the text
};

class Document;
std::expected<Document, std::string> parse(std::string_view text, const ParseOptions& options);

class Document {
 public:
  const Node& root() const { return nodes_.front(); }
  std::string_view source() const { return source_; }

  // A string's value, a fraction's written form.
  std::string_view text(const Node& node) const {
    return range(node.slot_.text, (node.flags_ & Node::kTextInArena) != 0);
  }
  // The member name of a member of an object.
  std::string_view key(const Node& node) const { return range(node.key_, (node.flags_ & Node::kKeyInArena) != 0); }
  // The JSON text of a container as it stands in the source.
  std::string_view raw(const Node& node) const { return source_.substr(node.start(), node.end() - node.start()); }

  // Calls f(child) for each element or member, in order.
  template <class F>
  void each_child(const Node& node, F&& f) const {
    if (node.children() == 0) return;
    for (std::uint32_t i = index_of(node) + 1; i != Node::kNone; i = nodes_[i].next_sibling_) f(nodes_[i]);
  }

  // " at line L, column C" of an offset (lines counted from 1 at each LF; the column is the
  // number of bytes since the line's start, at least 1).
  std::string position(std::size_t offset) const;

  // Heap bytes the tree holds (nodes and arena), for measurements.
  std::size_t footprint() const { return nodes_.capacity() * sizeof(Node) + arena_.capacity(); }

 private:
  friend class TreeBuilder;
  friend std::expected<Document, std::string> parse(std::string_view text, const ParseOptions& options);
  std::uint32_t index_of(const Node& node) const { return static_cast<std::uint32_t>(&node - nodes_.data()); }
  std::string_view range(Node::Range r, bool in_arena) const {
    return (in_arena ? std::string_view(arena_) : source_).substr(r.at, r.size);
  }

  std::string_view source_;
  std::vector<Node> nodes_;
  base::SecretString arena_;
};

// The tree of `text`, or the reader's one-line description of the fault with its position:
// nlohmann's message without its "[json.exception...] " prefix, "nesting deeper than <n> levels
// at line L, column C", or "text of <n> bytes exceeds the limit of <m> bytes". The document
// refers to `text`, which must outlive it.
std::expected<Document, std::string> parse(std::string_view text, const ParseOptions& options);

// "null", "a boolean", "a number", "a string", "an array", "an object".
std::string_view kind_name(const Node& node);

// A value as a message may quote it: "null", "boolean true", "integer 5", "fraction 1.5",
// "string \"...\"" (up to 40 bytes, then "..."), "an array", "an object".
std::string value_description(const Document& document, const Node& node);

// Where a value lies, spelled only when a message needs it: "(root)", "user.id", "items[3].title".
struct Path {
  const Path* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool indexed = false;

  Path member(std::string_view name) const { return Path{this, name, 0, false}; }
  Path element(std::size_t i) const { return Path{this, {}, i, true}; }
  bool is_root() const { return parent == nullptr; }
  std::string str() const;
};

// The members of `object` named `names`, each the first of its name; `duplicate` is set to the
// first member that repeats one of the names (nothing when none does).
template <std::size_t N>
std::array<const Node*, N> members(const Document& document, const Node& object,
                                   const std::array<std::string_view, N>& names, const Node*& duplicate) {
  std::array<const Node*, N> out{};
  duplicate = nullptr;
  document.each_child(object, [&](const Node& member) {
    const std::string_view key = document.key(member);
    for (std::size_t i = 0; i < N; ++i) {
      if (key != names[i]) continue;
      if (out[i] == nullptr) {
        out[i] = &member;
      } else if (duplicate == nullptr) {
        duplicate = &member;
      }
      break;
    }
  });
  return out;
}

}  // namespace json
