/*
 * Turns a JSON text into a flat vector of nodes in document order. parse() checks the size, then
 * nlohmann's parser pulls characters through CursorInput and reports each value to TreeBuilder as
 * an event. Both sides share one Cursor, so during an event the builder can tell how far the lexer
 * has read and derive the value's end from that. A container gets its node when it opens, before
 * its children, and its final end when it closes. An event that returns false stops the parser,
 * and the builder's error text becomes parse()'s failure.
 */
#include "common/json/document.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/base/error.h"
#include "common/json/secret_json.h"
#include "common/json/structure.h"

namespace json {
namespace {

// Where the lexer is: it reads through this, so the SAX events know their offsets.
struct Cursor {
  const char* at;
  const char* end;
};

class CursorInput {
 public:
  using char_type = char;
  explicit CursorInput(Cursor* cursor) : cursor_(cursor) {}
  std::char_traits<char>::int_type get_character() {
    // The cursor moves as a character is handed out, so `at` stands just past the last one read;
    // at the end it stays put. to_int_type keeps a byte of 0xFF distinct from eof.
    if (cursor_->at != cursor_->end) return std::char_traits<char>::to_int_type(*cursor_->at++);
    return std::char_traits<char>::eof();
  }

 private:
  Cursor* cursor_;
};

// At least the number of values in a JSON text: each one but the first follows an opening
// bracket or a comma outside strings.
std::size_t value_bound(std::string_view text) {
  // `[1,2]` gives 1 + 1 for the bracket + 1 for the comma = 3, exactly its nodes; `[]` gives 2 for
  // a single node, hence only a bound.
  std::size_t count = 1;
  each_byte_outside_strings(text, [&](char c) {
    count += c == ',' || c == '[' || c == '{';
    return true;
  });
  return count;
}

std::string without_prefix(std::string_view what) {
  if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos) {
    what.remove_prefix(close + 2);
  }
  return std::string(what);
}

}  // namespace

class TreeBuilder {
 public:
  using number_integer_t = SecretJson::number_integer_t;
  using number_unsigned_t = SecretJson::number_unsigned_t;
  using number_float_t = SecretJson::number_float_t;
  using string_t = SecretJson::string_t;
  using binary_t = SecretJson::binary_t;

  TreeBuilder(Document& document, const Cursor& cursor, const ParseOptions& options)
      : document_(document), cursor_(cursor), options_(options) {}

  bool null() { return scalar(Node{}, offset()); }
  bool boolean(bool value) {
    Node n;
    n.kind_ = Kind::Boolean;
    n.slot_.boolean = value;
    return scalar(n, offset());
  }
  bool number_integer(number_integer_t value) {
    Node n;
    n.kind_ = Kind::Integer;
    n.slot_.integer = value;
    return scalar(n, number_end());
  }
  bool number_unsigned(number_unsigned_t value) {
    Node n;
    n.kind_ = Kind::Unsigned;
    n.slot_.unsigned_value = value;
    return scalar(n, number_end());
  }
  // The converted double is dropped and the written form kept, so `1.5e3` keeps its spelling and
  // no digits are lost.
  bool number_float(number_float_t, const string_t& written) {
    Node n;
    n.kind_ = Kind::Float;
    const std::uint32_t end = number_end();
    n.slot_.text = store(base::view(written), end, n.flags_, Node::kTextInArena);
    return scalar(n, end);
  }
  bool string(string_t& value) {
    Node n;
    n.kind_ = Kind::String;
    const std::uint32_t end = offset();
    n.slot_.text = store(base::view(value), end - 1, n.flags_, Node::kTextInArena);
    return scalar(n, end);
  }
  bool binary(binary_t&) { return false; }  // never produced by the JSON lexer

  bool start_object(std::size_t) { return open(Kind::Object); }
  bool key(string_t& name) {
    // The name arrives before its value and waits here until place() copies it into the next node.
    // Names inside a nested object may overwrite it, because that object's own node has been
    // placed by then.
    key_end_ = offset();
    key_flags_ = 0;
    key_ = store(base::view(name), key_end_ - 1, key_flags_, Node::kKeyInArena);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
    error_ = without_prefix(ex.what());
    if (!options_.quote_content) {
      // The tail quotes the token being read, which may be a password.
      const std::string tail = "; last read: '" + last_token + "'";
      // The exact tail is tried first because its length is known: a token that itself contains
      // `'; expected ` is still removed whole.
      if (const auto at = error_.find(tail); at != error_.npos) {
        error_.erase(at, tail.size());
      } else if (const auto from = error_.find("; last read: '"); from != error_.npos) {
        const auto to = error_.find("'; expected ", from);
        // The + 1 takes the token's closing quote too and leaves "; expected ..." standing;
        // without that phrase everything from the tail on goes.
        error_.erase(from, to == error_.npos ? error_.npos : to + 1 - from);
      }
    }
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  struct Open {
    std::uint32_t index;
    std::uint32_t last_child;
  };

  std::uint32_t offset() const { return static_cast<std::uint32_t>(cursor_.at - document_.source_.data()); }

  // The lexer reads one character past a number before it knows the number has ended.
  std::uint32_t number_end() const {
    // In `7,` the offset is 2 and the last character read is the comma, so the end becomes 1. In a
    // lone `7` the input ended without an extra character, the last one is a digit, and the end
    // stays 1. In valid JSON no numeric character directly follows a finished number, so the test
    // is unambiguous.
    std::uint32_t end = offset();
    const std::string_view text = document_.source_;
    if (end > 0) {
      const char last = text[end - 1];
      const bool numeric =
          (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' || last == '+' || last == '-';
      if (!numeric) --end;
    }
    return end;
  }

  // A text that stands unchanged just before `end` in the source is taken from there; one that
  // escapes goes into the arena.
  Node::Range store(std::string_view value, std::uint32_t end, std::uint8_t& flags, std::uint8_t arena_flag) {
    const auto size = static_cast<std::uint32_t>(value.size());
    const std::string_view text = document_.source_;
    // Only the bytes count, so an escaped text may stay in the source as well: four raw
    // backslashes decode to two, which equal the last two raw ones.
    if (size <= end && std::memcmp(text.data() + end - size, value.data(), size) == 0) return {end - size, size};
    flags |= arena_flag;
    const auto at = static_cast<std::uint32_t>(document_.arena_.size());
    document_.arena_.append(value.data(), value.size());
    return {at, size};
  }

  std::uint32_t place(Node node) {
    std::vector<Node>& nodes = document_.nodes_;
    const auto index = static_cast<std::uint32_t>(nodes.size());
    if (!stack_.empty()) {
      Open& parent = stack_.back();
      Node& parent_node = nodes[parent.index];
      if (parent_node.kind_ == Kind::Object) {
        node.key_ = key_;
        node.key_end_ = key_end_;
        node.flags_ |= key_flags_;
      }
      // Links skip over a child's own descendants: `[1,[2],3]` gives nodes 0 to 4, where node 1
      // links to 2 and node 2 to 4. The first child needs no link, as it directly follows its
      // parent.
      if (parent.last_child != Node::kNone) nodes[parent.last_child].next_sibling_ = index;
      parent.last_child = index;
      ++parent_node.slot_.container.count;
    }
    // Must come after the parent's update: parent_node refers into this vector, and an append that
    // grows it would leave the reference dangling.
    nodes.push_back(node);
    return index;
  }

  bool scalar(Node node, std::uint32_t end) {
    node.end_ = end;
    place(node);
    return true;
  }

  bool open(Kind kind) {
    // The stack holds the containers already open, so a limit of 8 admits eight levels and refuses
    // the ninth before it gets a node.
    if (stack_.size() >= options_.max_depth) {
      error_ = "nesting deeper than " + std::to_string(options_.max_depth) + " levels" + document_.position(offset());
      return false;
    }
    Node node;
    node.kind_ = kind;
    node.slot_.container = {offset() - 1, 0};
    node.end_ = offset();
    // place() runs before the push, so the new container is linked to its parent and not to
    // itself. The stack keeps indexes, which stay valid if the nodes move.
    stack_.push_back({place(node), Node::kNone});
    return true;
  }

  bool close() {
    document_.nodes_[stack_.back().index].end_ = offset();
    stack_.pop_back();
    return true;
  }

  Document& document_;
  const Cursor& cursor_;
  const ParseOptions& options_;
  std::vector<Open> stack_;
  Node::Range key_{0, 0};
  std::uint32_t key_end_ = 0;
  std::uint8_t key_flags_ = 0;
  std::string error_;
};

std::string Document::position(std::size_t offset) const {
  offset = std::min(offset, source_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (source_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = offset - line_start;
  return " at line " + std::to_string(line) + ", column " + std::to_string(column == 0 ? 1 : column);
}

std::expected<Document, std::string> parse(std::string_view text, const ParseOptions& options) {
  // The cap keeps every offset within 32 bits. With the default max_bytes of 0 only an empty text
  // gets past this check.
  const std::size_t limit = std::min<std::size_t>(options.max_bytes, 0xFFFFFFFF);
  if (text.size() > limit) {
    return std::unexpected("text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                           std::to_string(limit) + " bytes");
  }
  Document document;
  document.source_ = text;
  document.nodes_.reserve(value_bound(text));
  Cursor cursor{text.data(), text.data() + text.size()};
  TreeBuilder builder(document, cursor, options);
  // The parser owns its CursorInput, but that holds a pointer to this cursor, so the builder sees
  // each advance. The last argument leaves comments unsupported, making them a fault.
  nlohmann::detail::parser<SecretJson, CursorInput> parser(CursorInput(&cursor), nullptr, false, false);
  // `true` demands the end of input after the first value, so "{} x" fails.
  if (!parser.sax_parse(&builder, true)) {
    return std::unexpected(builder.error().empty() ? std::string("unreadable JSON") : builder.error());
  }
  return document;
}

std::string_view kind_name(const Node& node) {
  switch (node.kind()) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "a boolean";
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Float: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "a value";
}

std::string value_description(const Document& document, const Node& node) {
  switch (node.kind()) {
    case Kind::Null: return "null";
    case Kind::Boolean: return node.boolean() ? "boolean true" : "boolean false";
    case Kind::Integer: return "integer " + std::to_string(node.integer());
    case Kind::Unsigned: return "integer " + std::to_string(node.unsigned_value());
    case Kind::Float: return "fraction " + std::string(document.text(node));
    case Kind::String: {
      constexpr std::size_t kShown = 40;
      const std::string_view t = document.text(node);
      if (t.size() <= kShown) return "string " + base::debug_quote(t);
      return "string " + base::debug_quote(t.substr(0, kShown)) + "...";
    }
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "a value";
}

std::string Path::str() const {
  if (parent == nullptr) return "(root)";
  // The root adds no text, so a member directly below it gets no leading dot. "items[3].title"
  // grows as "items", then "[3]", then ".title". Each ancestor is reached by pointer and must
  // still be alive here.
  std::string base = parent->parent == nullptr ? std::string() : parent->str();
  if (indexed) return base + "[" + std::to_string(index) + "]";
  return base.empty() ? std::string(key) : base + "." + std::string(key);
}

}  // namespace json
