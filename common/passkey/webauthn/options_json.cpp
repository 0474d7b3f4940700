/*
 * Turns the JSON text of WebAuthn creation or request options into typed structs, or into a single
 * error message. The text is first parsed into a document within the size and depth bounds; a
 * reader then walks its nodes, with one method for each object shape. A path grows with each step
 * down, so that a fault deep inside can name its member. Faults leave the walk as an exception,
 * which is caught at the top and returned as the error value. The bounds check at the end stands
 * apart: it scans raw text without parsing it.
 */
#include "common/passkey/webauthn/options_json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/base/error.h"
#include "common/encoding/base64.h"
#include "common/json/document.h"
#include "common/json/structure.h"

namespace passkey {
namespace {

using json::Document;
using json::Kind;
using json::Node;
using json::Path;

// Carries a finished message, position included, from any depth of the walk up to read_typed,
// which turns it into the error result.
struct ReadError {
  std::string message;
};

// Walks one parsed document. It keeps a reference only, so the document must outlive the reader
// and every node or view taken from it. No method changes state; each builds and returns a fresh
// value or throws ReadError.
class Reader {
 public:
  explicit Reader(const Document& document) : document_(document) {}

  const Node& root() const { return document_.root(); }

  std::string_view text_of(const Node& n) const { return document_.text(n); }
  std::string_view key_of(const Node& n) const { return document_.key(n); }

  // Every fault raised by the walk ends here, so each message closes with a position. Being
  // noreturn, it lets callers dereference or fall off the end after a failed check.
  [[noreturn]] void fail(std::string message, std::size_t offset) const {
    throw ReadError{std::move(message) + document_.position(offset)};
  }

  std::string found(const Node& n) const { return json::value_description(document_, n); }

  // The position is the end of the faulty value, not its start: for a fourth line `"timeout":1.5}`
  // the message says column 13, where 1.5 ends.
  [[noreturn]] void wrong(const Node& n, const Path& path, std::string_view expected) const {
    fail("\"" + path.str() + "\": expected " + std::string(expected) + ", found " + found(n), n.end());
  }

  template <class F>
  void each_child(const Node& n, F&& f) const {
    document_.each_child(n, std::forward<F>(f));
  }

  // The known members of one object, each found at most once.
  template <std::size_t N>
  std::array<const Node*, N> fields(const Node& object, const Path& path,
                                    const std::array<std::string_view, N>& names) const {
    // Set by json::members when a listed name occurs twice. Names outside the list do not count,
    // so repeated unknown members pass.
    const Node* duplicate = nullptr;
    const auto out = json::members(document_, object, names, duplicate);
    if (duplicate != nullptr) {
      fail("duplicate member \"" + path.member(key_of(*duplicate)).str() + "\"", duplicate->key_end());
    }
    // The result follows the order of `names`, not of the text: entry i is the member called
    // names[i], or null if it is missing. Callers index by number, so a change to a name list must
    // be carried into every f[i] below it.
    return out;
  }

  // Refuses a missing member only. A member given as null still has a node and passes, and the
  // typed read that follows then refuses it as the wrong kind. With no node to point at, the
  // position is the end of the enclosing object.
  const Node& required(const Node* n, const Node& object, const Path& path, std::string_view key) const {
    if (n == nullptr) fail("missing member \"" + path.member(key).str() + "\"", object.end());
    return *n;
  }

  // An optional member: absent when missing or null.
  static const Node* present(const Node* n) { return n != nullptr && n->kind() == Kind::Null ? nullptr : n; }

  void object(const Node& n, const Path& path) const {
    if (n.kind() != Kind::Object) wrong(n, path, "an object");
  }

  // Members that a site fix-up may have turned from {} into []: an empty array stands for an
  // empty object there, and only there.
  void object_or_empty_array(const Node& n, const Path& path) const {
    // Callers go on to look up members in the accepted array and find none, so it reads like {}.
    // An array with elements falls through and is refused as not being an object.
    if (n.kind() == Kind::Array && n.children() == 0) return;
    object(n, path);
  }

  std::string text(const Node& n, const Path& path) const {
    if (n.kind() != Kind::String) wrong(n, path, "a string");
    // Copied into an owned string, because the result is returned after the document is gone.
    return std::string(text_of(n));
  }

  bool boolean(const Node& n, const Path& path) const {
    if (n.kind() != Kind::Boolean) wrong(n, path, "a boolean");
    return n.boolean();
  }

  std::uint32_t u32(const Node& n, const Path& path) const {
    // The kind is tested before the value is read. Negative numbers and fractions have other
    // kinds, so -1 and even 60000.0 are refused, as is 4294967296, one more than fits.
    if (n.kind() == Kind::Unsigned && n.unsigned_value() <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(n.unsigned_value());
    }
    wrong(n, path, "an unsigned 32-bit integer");
  }

  std::int64_t i64(const Node& n, const Path& path) const {
    // Negative numbers such as -7 arrive as Integer, while plain non-negative ones arrive as
    // Unsigned and need the range check below before the cast.
    if (n.kind() == Kind::Integer) return n.integer();
    if (n.kind() == Kind::Unsigned &&
        n.unsigned_value() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n.unsigned_value());
    }
    wrong(n, path, "a signed 64-bit integer");
  }

  // Reads a byte string from either of its forms. Empty text and an empty array both give zero
  // bytes, which is a valid value and not a missing one.
  Bytes bytes(const Node& n, const Path& path) const {
    if (n.kind() == Kind::String) {
      using encoding::Base64Alphabet;
      using encoding::Base64Padding;
      // The URL-safe alphabet is tried first and the standard one second, with padding optional in
      // both: "-_8" succeeds here, "+/8=" on the next line, and both give FB FF.
      if (auto b = encoding::base64_decode(text_of(n), Base64Alphabet::UrlSafe, Base64Padding::Optional)) return *b;
      if (auto b = encoding::base64_decode(text_of(n), Base64Alphabet::Standard, Base64Padding::Optional)) return *b;
      wrong(n, path, "base64url text or an array of bytes");
    }
    if (n.kind() == Kind::Array) {
      Bytes out;
      out.reserve(n.children());
      each_child(n, [&](const Node& e) {
        if (e.kind() != Kind::Unsigned || e.unsigned_value() > 0xFF) {
          // Each earlier element has added one byte, so out.size() is the index of the current
          // one: in [1,256] the fault is reported at element 1.
          wrong(e, path.element(out.size()), "a byte number from 0 to 255");
        }
        out.push_back(static_cast<std::uint8_t>(e.unsigned_value()));
      });
      return out;
    }
    wrong(n, path, "base64url text or an array of bytes");
  }

  // Reads an array through `item`, which gets each element with its own path. `expected` words the
  // fault for a value that is not an array; faults inside an element are worded by `item`.
  template <class T, class F>
  std::vector<T> list(const Node& n, const Path& path, std::string_view expected, F&& item) const {
    if (n.kind() != Kind::Array) wrong(n, path, expected);
    std::vector<T> out;
    out.reserve(n.children());
    // The path is built before the push, so out.size() is still the index of the element being
    // read.
    each_child(n, [&](const Node& e) { out.push_back(item(e, path.element(out.size()))); });
    return out;
  }

  std::vector<std::string> texts(const Node& n, const Path& path) const {
    return list<std::string>(n, path, "an array of strings", [this](const Node& e, const Path& p) { return text(e, p); });
  }

  RelyingPartyEntity rp(const Node& n, const Path& path) const {
    // The plain object check is used here, so [] is refused for this member, unlike for the
    // extensions.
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
    // The id is a byte string and goes through bytes(), while the two names are kept as text. All
    // three are required, so null is refused for each.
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
    // Signed, because algorithm numbers may be negative, such as -7 and -257.
    out.alg = i64(required(f[1], n, path, "alg"), path.member("alg"));
    return out;
  }

  CredentialDescriptor descriptor(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<3>(n, path, {"type", "id", "transports"});
    CredentialDescriptor out;
    out.type = text(required(f[0], n, path, "type"), path.member("type"));
    out.id = bytes(required(f[1], n, path, "id"), path.member("id"));
    // Left at its default when missing or null; an empty array reads as an empty list.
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
    // An empty array is not accepted here, since "first" is required and an empty object could not
    // pass either.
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
      // Created before the walk, so {} and [] give a list that is set but empty, whereas a missing
      // or null member leaves it unset.
      auto& entries = out.eval_by_credential.emplace();
      each_child(*m, [&](const Node& entry) {
        // The keys are data and not known names, so each is kept as undecoded text beside its
        // values, and also names the entry in the path of a fault.
        entries.emplace_back(std::string(key_of(entry)), prf_values(entry, map_path.member(key_of(entry))));
      });
    }
    return out;
  }

  ExtensionInputs extensions(const Node& n, const Path& path) const {
    object_or_empty_array(n, path);
    // Other extension names are ignored, whatever their values.
    const auto f = fields<3>(n, path, {"credProps", "prf", "prfAlreadyHashed"});
    ExtensionInputs out;
    if (const Node* c = present(f[0])) out.cred_props = boolean(*c, path.member("credProps"));
    if (const Node* p = present(f[1])) out.prf = prf_inputs(*p, path.member("prf"));
    // Has the same shape as "prf" and is read by the same method, but is stored apart so that the
    // two stay distinguishable.
    if (const Node* p = present(f[2])) out.prf_already_hashed = prf_inputs(*p, path.member("prfAlreadyHashed"));
    return out;
  }

  CreationOptions creation() const {
    const Node& n = root();
    const Path root_path;
    object(n, root_path);
    // Repeated root members are refused here, before any value is read. After that, faults surface
    // in the order of the reads below and not in the order of the text, and the first one ends the
    // walk.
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
    // Skipping the assignment keeps the default set by the struct, so null and a missing member
    // give the same result.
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
    // The only required root member of a request; the rest may be missing or null.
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
  const Document& document_;
};

// Parses, then runs `typed` on a reader over the result. T is named by the caller and must own its
// data, since the document ends with this call.
template <class T, class F>
std::expected<T, std::string> read_typed(std::string_view text, F&& typed) {
  auto document = json::parse(text, {kMaxOptionsJsonBytes, kMaxOptionsJsonDepth, true});
  // Parse faults, such as bad syntax or exceeded bounds, are passed on as worded by the parser.
  if (!document) return std::unexpected(std::move(document.error()));
  try {
    // Only ReadError becomes an error value; any other exception, such as a failed allocation,
    // goes on to the caller.
    return typed(Reader(*document));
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
  // Checked first, so an oversized text is not scanned at all.
  if (text.size() > kMaxOptionsJsonBytes) return false;
  std::size_t depth = 0;
  bool within = true;
  json::each_byte_outside_strings(text, [&](char c) {
    if (c == '[' || c == '{') {
      // Counts the bracket before comparing, so the 32nd open level still fits and the 33rd does
      // not.
      within = ++depth <= kMaxOptionsJsonDepth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter round
      // to a huge value. Bracket kinds are not matched, as this measures depth and does not check
      // syntax.
      --depth;
    }
    // Handed back after each byte, so that the scan can end at the first bracket that goes too
    // deep.
    return within;
  });
  return within;
}

}  // namespace passkey
