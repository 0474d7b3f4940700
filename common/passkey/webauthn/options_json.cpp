#include "common/passkey/webauthn/options_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/base/error.h"
#include "common/encoding/base64.h"

namespace passkey {
namespace {

// A JSON value as read, with the input offsets needed for messages. The values of one text lie
// in one vector, linked to their parent's next child; object members keep their order and
// duplicates: the typed reading decides which duplicates are faults.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Node {
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  // A string's value or the written form of a fraction, and the member name of a member of an
  // object: ranges of the tree's arena, so that building the tree allocates next to nothing.
  std::uint32_t text_at = 0;
  std::uint32_t text_size = 0;
  std::uint32_t key_at = 0;
  std::uint32_t key_size = 0;
  std::size_t key_end = 0;  // offset just past the key's closing quote
  std::size_t end = 0;      // offset just past the value (a container: past its opening bracket, then its closing one)
  std::uint32_t first_child = kNone;
  std::uint32_t last_child = kNone;
  std::uint32_t next_sibling = kNone;
  std::uint32_t children = 0;
};

using Nodes = std::vector<Node>;

struct Tree {
  Nodes nodes;
  std::string arena;
};

// Counts the characters that the JSON lexer has taken, so SAX events know where they are.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, std::size_t* taken) : p_(p), taken_(taken) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (taken_ != nullptr) ++*taken_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.p_ == b.p_; }

 private:
  const char* p_ = nullptr;
  std::size_t* taken_ = nullptr;
};

std::string position_text(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = offset - line_start;
  return " at line " + std::to_string(line) + ", column " + std::to_string(column == 0 ? 1 : column);
}

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  TreeBuilder(std::string_view text, const std::size_t* taken) : text_(text), taken_(taken) {
    tree_.nodes.reserve(text.size() / 16 + 4);
    tree_.arena.reserve(text.size());
  }

  bool null() override { return scalar(Node{}); }
  bool boolean(bool value) override {
    Node n;
    n.kind = Node::Kind::Boolean;
    n.boolean = value;
    return scalar(std::move(n));
  }
  bool number_integer(number_integer_t value) override {
    Node n;
    n.kind = Node::Kind::Integer;
    n.integer = value;
    return number(std::move(n));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node n;
    n.kind = Node::Kind::Unsigned;
    n.unsigned_value = value;
    return number(std::move(n));
  }
  bool number_float(number_float_t, const string_t& written) override {
    Node n;
    n.kind = Node::Kind::Float;
    store(written, n.text_at, n.text_size);
    return number(std::move(n));
  }
  bool string(string_t& value) override {
    Node n;
    n.kind = Node::Kind::String;
    store(value, n.text_at, n.text_size);
    return scalar(std::move(n));
  }
  bool binary(binary_t&) override { return false; }  // never produced by the JSON lexer

  bool start_object(std::size_t) override { return open(Node::Kind::Object); }
  bool key(string_t& key) override {
    store(key, key_at_, key_size_);
    key_end_ = *taken_;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Kind::Array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // nlohmann's text is "[json.exception.parse_error.101] parse error at line 1, column 2: ...";
    // the bracketed identifier means nothing to a caller.
    std::string_view what = ex.what();
    if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos) {
      what.remove_prefix(close + 2);
    }
    error_ = std::string(what);
    return false;
  }

  Tree take_tree() { return std::move(tree_); }
  const std::string& error() const { return error_; }

 private:
  void store(std::string_view value, std::uint32_t& at, std::uint32_t& size) {
    at = static_cast<std::uint32_t>(tree_.arena.size());
    size = static_cast<std::uint32_t>(value.size());
    tree_.arena.append(value);
  }

  std::uint32_t place(Node node) {
    Nodes& nodes = tree_.nodes;
    const auto index = static_cast<std::uint32_t>(nodes.size());
    if (!stack_.empty()) {
      Node& parent = nodes[stack_.back()];
      if (parent.kind == Node::Kind::Object) {
        node.key_at = key_at_;
        node.key_size = key_size_;
        node.key_end = key_end_;
      }
      if (parent.last_child == kNone) {
        parent.first_child = index;
      } else {
        nodes[parent.last_child].next_sibling = index;
      }
      parent.last_child = index;
      ++parent.children;
    }
    nodes.push_back(node);
    return index;
  }

  bool scalar(Node node) {
    node.end = *taken_;
    place(std::move(node));
    return true;
  }

  // The lexer reads one character past a number before it knows the number has ended.
  bool number(Node node) {
    std::size_t end = *taken_;
    if (end > 0 && end <= text_.size()) {
      const char last = text_[end - 1];
      const bool numeric = (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' ||
                           last == '+' || last == '-';
      if (!numeric) --end;
    }
    node.end = end;
    place(std::move(node));
    return true;
  }

  bool open(Node::Kind kind) {
    if (stack_.size() >= kMaxOptionsJsonDepth) {
      error_ = "nesting deeper than " + std::to_string(kMaxOptionsJsonDepth) + " levels" + position_text(text_, *taken_);
      return false;
    }
    Node node;
    node.kind = kind;
    node.end = *taken_;
    stack_.push_back(place(std::move(node)));
    return true;
  }

  bool close() {
    tree_.nodes[stack_.back()].end = *taken_;
    stack_.pop_back();
    return true;
  }

  std::string_view text_;
  const std::size_t* taken_;
  Tree tree_;
  std::vector<std::uint32_t> stack_;
  std::uint32_t key_at_ = 0;
  std::uint32_t key_size_ = 0;
  std::size_t key_end_ = 0;
  std::string error_;
};

// Where a value lies, spelled only when a message needs it.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool indexed = false;

  Path member(std::string_view name) const { return Path{this, name, 0, false}; }
  Path element(std::size_t i) const { return Path{this, {}, i, true}; }

  std::string str() const {
    if (parent == nullptr) return "(root)";
    std::string base = parent->parent == nullptr ? std::string() : parent->str();
    if (indexed) return base + "[" + std::to_string(index) + "]";
    return base.empty() ? std::string(key) : base + "." + std::string(key);
  }
};

struct ReadError {
  std::string message;
};

class Reader {
 public:
  Reader(std::string_view text, const Tree& tree) : text_(text), tree_(tree) {}

  const Node& root() const { return tree_.nodes.front(); }

  std::string_view text_of(const Node& n) const { return std::string_view(tree_.arena).substr(n.text_at, n.text_size); }
  std::string_view key_of(const Node& n) const { return std::string_view(tree_.arena).substr(n.key_at, n.key_size); }

  [[noreturn]] void fail(std::string message, std::size_t offset) const {
    throw ReadError{std::move(message) + position_text(text_, offset)};
  }

  std::string found(const Node& n) const {
    switch (n.kind) {
      case Node::Kind::Null: return "null";
      case Node::Kind::Boolean: return n.boolean ? "boolean true" : "boolean false";
      case Node::Kind::Integer: return "integer " + std::to_string(n.integer);
      case Node::Kind::Unsigned: return "integer " + std::to_string(n.unsigned_value);
      case Node::Kind::Float: return "fraction " + std::string(text_of(n));
      case Node::Kind::String: {
        constexpr std::size_t kShown = 40;
        const std::string_view t = text_of(n);
        if (t.size() <= kShown) return "string " + base::debug_quote(t);
        return "string " + base::debug_quote(t.substr(0, kShown)) + "...";
      }
      case Node::Kind::Array: return "an array";
      case Node::Kind::Object: return "an object";
    }
    return "a value";
  }

  [[noreturn]] void wrong(const Node& n, const Path& path, std::string_view expected) const {
    fail("\"" + path.str() + "\": expected " + std::string(expected) + ", found " + found(n), n.end);
  }

  template <class F>
  void each_child(const Node& n, F&& f) const {
    for (std::uint32_t c = n.first_child; c != kNone; c = tree_.nodes[c].next_sibling) f(tree_.nodes[c]);
  }

  // The known members of one object, each found at most once.
  template <std::size_t N>
  std::array<const Node*, N> fields(const Node& object, const Path& path,
                                    const std::array<std::string_view, N>& names) const {
    std::array<const Node*, N> out{};
    each_child(object, [&](const Node& m) {
      for (std::size_t i = 0; i < N; ++i) {
        if (key_of(m) != names[i]) continue;
        if (out[i] != nullptr) fail("duplicate member \"" + path.member(key_of(m)).str() + "\"", m.key_end);
        out[i] = &m;
      }
    });
    return out;
  }

  const Node& required(const Node* n, const Node& object, const Path& path, std::string_view key) const {
    if (n == nullptr) fail("missing member \"" + path.member(key).str() + "\"", object.end);
    return *n;
  }

  // An optional member: absent when missing or null.
  static const Node* present(const Node* n) { return n != nullptr && n->kind == Node::Kind::Null ? nullptr : n; }

  void object(const Node& n, const Path& path) const {
    if (n.kind != Node::Kind::Object) wrong(n, path, "an object");
  }

  // Members that a site fix-up may have turned from {} into []: an empty array stands for an
  // empty object there, and only there.
  void object_or_empty_array(const Node& n, const Path& path) const {
    if (n.kind == Node::Kind::Array && n.children == 0) return;
    object(n, path);
  }

  std::string text(const Node& n, const Path& path) const {
    if (n.kind != Node::Kind::String) wrong(n, path, "a string");
    return std::string(text_of(n));
  }

  bool boolean(const Node& n, const Path& path) const {
    if (n.kind != Node::Kind::Boolean) wrong(n, path, "a boolean");
    return n.boolean;
  }

  std::uint32_t u32(const Node& n, const Path& path) const {
    if (n.kind == Node::Kind::Unsigned && n.unsigned_value <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(n.unsigned_value);
    }
    wrong(n, path, "an unsigned 32-bit integer");
  }

  std::int64_t i64(const Node& n, const Path& path) const {
    if (n.kind == Node::Kind::Integer) return n.integer;
    if (n.kind == Node::Kind::Unsigned &&
        n.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n.unsigned_value);
    }
    wrong(n, path, "a signed 64-bit integer");
  }

  Bytes bytes(const Node& n, const Path& path) const {
    if (n.kind == Node::Kind::String) {
      using encoding::Base64Alphabet;
      using encoding::Base64Padding;
      if (auto b = encoding::base64_decode(text_of(n), Base64Alphabet::UrlSafe, Base64Padding::Optional)) return *b;
      if (auto b = encoding::base64_decode(text_of(n), Base64Alphabet::Standard, Base64Padding::Optional)) return *b;
      wrong(n, path, "base64url text or an array of bytes");
    }
    if (n.kind == Node::Kind::Array) {
      Bytes out;
      out.reserve(n.children);
      each_child(n, [&](const Node& e) {
        if (e.kind != Node::Kind::Unsigned || e.unsigned_value > 0xFF) {
          wrong(e, path.element(out.size()), "a byte number from 0 to 255");
        }
        out.push_back(static_cast<std::uint8_t>(e.unsigned_value));
      });
      return out;
    }
    wrong(n, path, "base64url text or an array of bytes");
  }

  template <class T, class F>
  std::vector<T> list(const Node& n, const Path& path, std::string_view expected, F&& item) const {
    if (n.kind != Node::Kind::Array) wrong(n, path, expected);
    std::vector<T> out;
    out.reserve(n.children);
    each_child(n, [&](const Node& e) { out.push_back(item(e, path.element(out.size()))); });
    return out;
  }

  std::vector<std::string> texts(const Node& n, const Path& path) const {
    return list<std::string>(n, path, "an array of strings", [this](const Node& e, const Path& p) { return text(e, p); });
  }

  RelyingPartyEntity rp(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<2>(n, path, {"id", "name"});
    RelyingPartyEntity out;
    if (const Node* id = present(f[0])) out.id = text(*id, path.member("id"));
    out.name = text(required(f[1], n, path, "name"), path.member("name"));
    return out;
  }

  UserEntity user(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<3>(n, path, {"id", "name", "displayName"});
    UserEntity out;
    out.id = bytes(required(f[0], n, path, "id"), path.member("id"));
    out.name = text(required(f[1], n, path, "name"), path.member("name"));
    out.display_name = text(required(f[2], n, path, "displayName"), path.member("displayName"));
    return out;
  }

  CredentialParameters parameters(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<2>(n, path, {"type", "alg"});
    CredentialParameters out;
    out.type = text(required(f[0], n, path, "type"), path.member("type"));
    out.alg = i64(required(f[1], n, path, "alg"), path.member("alg"));
    return out;
  }

  CredentialDescriptor descriptor(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<3>(n, path, {"type", "id", "transports"});
    CredentialDescriptor out;
    out.type = text(required(f[0], n, path, "type"), path.member("type"));
    out.id = bytes(required(f[1], n, path, "id"), path.member("id"));
    if (const Node* t = present(f[2])) out.transports = texts(*t, path.member("transports"));
    return out;
  }

  std::vector<CredentialDescriptor> descriptors(const Node& n, const Path& path) const {
    return list<CredentialDescriptor>(n, path, "an array",
                                      [this](const Node& e, const Path& p) { return descriptor(e, p); });
  }

  AuthenticatorSelection selection(const Node& n, const Path& path) const {
    object_or_empty_array(n, path);
    const auto f = fields<4>(n, path, {"authenticatorAttachment", "residentKey", "requireResidentKey", "userVerification"});
    AuthenticatorSelection out;
    if (const Node* a = present(f[0])) out.authenticator_attachment = text(*a, path.member("authenticatorAttachment"));
    if (const Node* r = present(f[1])) out.resident_key = text(*r, path.member("residentKey"));
    // A boolean with a default: null is not a boolean here.
    if (f[2] != nullptr) out.require_resident_key = boolean(*f[2], path.member("requireResidentKey"));
    if (const Node* u = present(f[3])) out.user_verification = text(*u, path.member("userVerification"));
    return out;
  }

  PrfValues prf_values(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<2>(n, path, {"first", "second"});
    PrfValues out;
    out.first = bytes(required(f[0], n, path, "first"), path.member("first"));
    if (const Node* s = present(f[1])) out.second = bytes(*s, path.member("second"));
    return out;
  }

  PrfInputs prf_inputs(const Node& n, const Path& path) const {
    object_or_empty_array(n, path);
    const auto f = fields<2>(n, path, {"eval", "evalByCredential"});
    PrfInputs out;
    if (const Node* e = present(f[0])) out.eval = prf_values(*e, path.member("eval"));
    if (const Node* m = present(f[1])) {
      const Path map_path = path.member("evalByCredential");
      object_or_empty_array(*m, map_path);
      auto& entries = out.eval_by_credential.emplace();
      each_child(*m, [&](const Node& entry) {
        entries.emplace_back(std::string(key_of(entry)), prf_values(entry, map_path.member(key_of(entry))));
      });
    }
    return out;
  }

  ExtensionInputs extensions(const Node& n, const Path& path) const {
    object_or_empty_array(n, path);
    const auto f = fields<3>(n, path, {"credProps", "prf", "prfAlreadyHashed"});
    ExtensionInputs out;
    if (const Node* c = present(f[0])) out.cred_props = boolean(*c, path.member("credProps"));
    if (const Node* p = present(f[1])) out.prf = prf_inputs(*p, path.member("prf"));
    if (const Node* p = present(f[2])) out.prf_already_hashed = prf_inputs(*p, path.member("prfAlreadyHashed"));
    return out;
  }

  CreationOptions creation() const {
    const Node& n = root();
    const Path root_path;
    object(n, root_path);
    const auto f = fields<11>(n, root_path, {"rp", "user", "challenge", "pubKeyCredParams", "timeout", "excludeCredentials",
                                             "authenticatorSelection", "hints", "attestation", "attestationFormats",
                                             "extensions"});
    CreationOptions out;
    out.rp = rp(required(f[0], n, root_path, "rp"), root_path.member("rp"));
    out.user = user(required(f[1], n, root_path, "user"), root_path.member("user"));
    out.challenge = bytes(required(f[2], n, root_path, "challenge"), root_path.member("challenge"));
    out.pub_key_cred_params = list<CredentialParameters>(
        required(f[3], n, root_path, "pubKeyCredParams"), root_path.member("pubKeyCredParams"), "an array",
        [this](const Node& e, const Path& p) { return parameters(e, p); });
    if (const Node* t = present(f[4])) out.timeout = u32(*t, root_path.member("timeout"));
    if (const Node* x = present(f[5])) out.exclude_credentials = descriptors(*x, root_path.member("excludeCredentials"));
    if (const Node* s = present(f[6])) out.authenticator_selection = selection(*s, root_path.member("authenticatorSelection"));
    if (const Node* h = present(f[7])) out.hints = texts(*h, root_path.member("hints"));
    if (const Node* a = present(f[8])) out.attestation = text(*a, root_path.member("attestation"));
    if (const Node* a = present(f[9])) out.attestation_formats = texts(*a, root_path.member("attestationFormats"));
    if (const Node* e = present(f[10])) out.extensions = extensions(*e, root_path.member("extensions"));
    return out;
  }

  RequestOptions request() const {
    const Node& n = root();
    const Path root_path;
    object(n, root_path);
    const auto f = fields<9>(n, root_path, {"challenge", "timeout", "rpId", "allowCredentials", "userVerification",
                                            "hints", "attestation", "attestationFormats", "extensions"});
    RequestOptions out;
    out.challenge = bytes(required(f[0], n, root_path, "challenge"), root_path.member("challenge"));
    if (const Node* t = present(f[1])) out.timeout = u32(*t, root_path.member("timeout"));
    if (const Node* r = present(f[2])) out.rp_id = text(*r, root_path.member("rpId"));
    if (const Node* a = present(f[3])) out.allow_credentials = descriptors(*a, root_path.member("allowCredentials"));
    if (const Node* u = present(f[4])) out.user_verification = text(*u, root_path.member("userVerification"));
    if (const Node* h = present(f[5])) out.hints = texts(*h, root_path.member("hints"));
    if (const Node* a = present(f[6])) out.attestation = text(*a, root_path.member("attestation"));
    if (const Node* a = present(f[7])) out.attestation_formats = texts(*a, root_path.member("attestationFormats"));
    if (const Node* e = present(f[8])) out.extensions = extensions(*e, root_path.member("extensions"));
    return out;
  }

 private:
  std::string_view text_;
  const Tree& tree_;
};

std::expected<Tree, std::string> read_tree(std::string_view text) {
  if (text.size() > kMaxOptionsJsonBytes) {
    return std::unexpected("text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                           std::to_string(kMaxOptionsJsonBytes) + " bytes");
  }
  std::size_t taken = 0;
  TreeBuilder builder(text, &taken);
  const CountingIterator first(text.data(), &taken);
  const CountingIterator last(text.data() + text.size(), nullptr);
  if (!nlohmann::json::sax_parse(first, last, &builder)) {
    return std::unexpected(builder.error().empty() ? std::string("unreadable JSON") : builder.error());
  }
  return builder.take_tree();
}

template <class T, class F>
std::expected<T, std::string> read_typed(std::string_view text, F&& typed) {
  auto tree = read_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  try {
    return typed(Reader(text, *tree));
  } catch (const ReadError& e) {
    return std::unexpected(e.message);
  }
}

}  // namespace

std::expected<CreationOptions, std::string> read_creation_options_json(std::string_view text) {
  return read_typed<CreationOptions>(text, [](const Reader& r) { return r.creation(); });
}

std::expected<RequestOptions, std::string> read_request_options_json(std::string_view text) {
  return read_typed<RequestOptions>(text, [](const Reader& r) { return r.request(); });
}

bool options_json_within_bounds(std::string_view text) {
  if (text.size() > kMaxOptionsJsonBytes) return false;
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxOptionsJsonDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace passkey
