/*
 * Carries both sides of a credential exchange between two apps. The importer makes a key pair and
 * a request text. The exporter reads that request, picks the first usable HPKE set, exports the
 * items, deflates and seals them, and writes a response, which the importer then opens, inflates
 * and imports. The importer's name and the exact request text go into both sealing and opening, so
 * ImporterState has to keep them unchanged with the key pair until the response arrives. Inside
 * the readers a bad message throws ReadError, and read_message turns it into an error value for
 * the public functions.
 */
#include "common/cxf/cxp.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/compression/deflate.h"
#include "common/compression/inflate.h"
#include "common/cxf/import.h"
#include "common/cxf/writer.h"
#include "common/encoding/base64.h"
#include "common/json/document.h"
#include "common/msgpack/decoder.h"

namespace cxp {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Joins a credential type with its name in the messages and its CXF kind. An empty kind marks a
// type that can be named in a request but has no CXF credential to export.
struct TypeEntry {
  CxpCredentialType type;
  std::string_view wire;
  std::optional<CxfCredentialKind> kind;
};

// entry() indexes this table by the enumerator's number, so the rows must stand in the order of
// the enumerators. The names are those of the protocol messages and can differ from the CXF ones:
// "driver-license" here is "drivers-license" in the payload. The row order is also the order of
// the type lists given to callers.
constexpr TypeEntry kTypes[kCredentialTypeCount] = {
    {CxpCredentialType::basicAuth, "basic-auth", CxfCredentialKind::basicAuth},
    {CxpCredentialType::passkey, "passkey", CxfCredentialKind::passkey},
    {CxpCredentialType::totp, "totp", CxfCredentialKind::totp},
    {CxpCredentialType::note, "note", CxfCredentialKind::note},
    {CxpCredentialType::file, "file", std::nullopt},
    {CxpCredentialType::address, "address", CxfCredentialKind::address},
    {CxpCredentialType::creditCard, "credit-card", CxfCredentialKind::creditCard},
    {CxpCredentialType::driverLicense, "driver-license", CxfCredentialKind::driversLicense},
    {CxpCredentialType::itemReference, "item-reference", std::nullopt},
    {CxpCredentialType::identityDocument, "identity-document", CxfCredentialKind::identityDocument},
    {CxpCredentialType::passport, "passport", CxfCredentialKind::passport},
    {CxpCredentialType::personName, "person-name", CxfCredentialKind::personName},
    {CxpCredentialType::sshKey, "ssh-key", CxfCredentialKind::sshKey},
    {CxpCredentialType::apiKey, "api-key", CxfCredentialKind::apiKey},
};

// A plain index without a search or a range check: the type must be one of the enumerators in the
// table.
const TypeEntry& entry(CxpCredentialType type) { return kTypes[static_cast<std::size_t>(type)]; }

CxpError error(CxpError::Case value, std::string text) { return CxpError{value, std::move(text)}; }
// The result converts to std::expected of whatever value type the caller returns, so one helper
// serves all the functions below.
std::unexpected<CxpError> fail(CxpError::Case value, std::string text) {
  return std::unexpected(error(value, std::move(text)));
}

// For a 31-byte key this gives "Incorrect input length. Expected 32 bytes. Got 31.".
std::string length_text(std::size_t got) {
  return "Incorrect input length. Expected " + std::to_string(hpke::kKeySize) + " bytes. Got " + std::to_string(got) +
         ".";
}

// "OKP" is written whatever key.kty holds, so the argument has to be an OKP key such as
// x25519_jwk_new makes. The ordered JSON type keeps the members in the order given here.
OrderedJson jwk_json(const Jwk& key) {
  return OrderedJson{{"kty", "OKP"}, {"crv", key.crv}, {"x", encoding::base64url_encode(key.x)}};
}

// The UTF-8 decoder's description of where the text stops being UTF-8, or nothing for UTF-8.
std::optional<std::string> utf8_fault(std::span<const std::uint8_t> bytes) {
  // A missing error_len means that the text ends inside a character. The bytes "ab" followed by a
  // lone 0xC3 give "incomplete UTF-8 byte sequence from index 2", while "ab" followed by 0xFF
  // gives "invalid UTF-8 sequence of 1 bytes from index 2".
  const auto fault = msgpack::utf8_error(bytes);
  if (!fault) return std::nullopt;
  const std::string at = std::to_string(fault->valid_up_to);
  if (!fault->error_len) return "incomplete UTF-8 byte sequence from index " + at;
  return "invalid UTF-8 sequence of " + std::to_string(*fault->error_len) + " bytes from index " + at;
}

// ---- reading the two messages ----

struct ReadError {
  // The finished text, with path and position already in it, so read_message can pass it on as it
  // is.
  std::string message;
};

// Typed reading of a message tree: a missing member is "missing field `x`", a repeated one
// "duplicate field `x`", a wrong value names what was expected and what was found (the messages
// hold no secret), each followed by the position.
class MessageReader {
 public:
  // Keeps a reference, not a copy, so the document must outlive the reader. In read_message both
  // live until the typed reading is done.
  explicit MessageReader(const json::Document& document) : doc_(document) {}

  const json::Node& root() const { return doc_.root(); }

  // Does not return, so the checks below can go on as if the value were right, without an else
  // branch or a result to test.
  [[noreturn]] void fail(std::string message, std::size_t offset) const {
    throw ReadError{std::move(message) + doc_.position(offset)};
  }
  // The root has no path to show, so its messages start directly with the fault instead of with an
  // empty prefix.
  static std::string at(const json::Path& path) { return path.is_root() ? std::string() : path.str() + ": "; }

  // The position given is the end of the offending value, not its start.
  [[noreturn]] void wrong(const json::Node& n, const json::Path& path, std::string_view expected) const {
    fail(at(path) + "expected " + std::string(expected) + ", found " + json::value_description(doc_, n), n.end());
  }

  void object(const json::Node& n, const json::Path& path) const {
    if (n.kind() != json::Kind::Object) wrong(n, path, "an object");
  }

  // Looks up all the names in one call and returns the nodes in the order of `names`, with null
  // for an absent one. Callers use fixed indexes into the result, so inserting a name in the
  // middle of a list shifts every index after it.
  template <std::size_t N>
  std::array<const json::Node*, N> members(const json::Node& object, const json::Path& path,
                                           const std::array<std::string_view, N>& names) const {
    const json::Node* duplicate = nullptr;
    auto out = json::members(doc_, object, names, duplicate);
    if (duplicate != nullptr) {
      fail(at(path) + "duplicate field `" + std::string(doc_.key(*duplicate)) + "`", duplicate->key_end());
    }
    return out;
  }

  // An absent member has no place of its own, so the position reported is the end of the object
  // that should have held it.
  const json::Node& required(const json::Node* n, const json::Node& object, const json::Path& path,
                             std::string_view name) const {
    if (n == nullptr) fail(at(path) + "missing field `" + std::string(name) + "`", object.end());
    return *n;
  }

  // An optional member: absent when missing or null.
  static const json::Node* present(const json::Node* n) {
    // The null test comes first, so an absent member never gets dereferenced. {"key":null} and {}
    // read the same.
    return n != nullptr && n->kind() == json::Kind::Null ? nullptr : n;
  }

  std::string_view text(const json::Node& n, const json::Path& path) const {
    if (n.kind() != json::Kind::String) wrong(n, path, "a string");
    return doc_.text(n);
  }

  // A whole number within `max`: an unsigned integer, or -0.
  std::uint64_t unsigned_at_most(const json::Node& n, const json::Path& path, std::uint64_t max,
                                 std::string_view expected) const {
    // A number that is negative or above the limit is refused and never wrapped: with a limit of
    // 255, both 256 and -1 end in `wrong`.
    if (n.kind() == json::Kind::Unsigned && n.unsigned_value() <= max) return n.unsigned_value();
    // -0 arrives as a signed integer and not as an unsigned one, so it needs this branch of its
    // own.
    if (n.kind() == json::Kind::Integer && n.integer() == 0) return 0;
    wrong(n, path, expected);
  }

  // The cast loses nothing, because the limit passed is the largest value of the type. The same
  // holds for u16.
  std::uint8_t u8(const json::Node& n, const json::Path& path) const {
    return static_cast<std::uint8_t>(unsigned_at_most(n, path, 0xff, "an unsigned 8-bit integer"));
  }
  std::uint16_t u16(const json::Node& n, const json::Path& path) const {
    return static_cast<std::uint16_t>(unsigned_at_most(n, path, 0xffff, "an unsigned 16-bit integer"));
  }

  // Passes each element together with its indexed path, so that a fault inside an array names the
  // element and not just the array.
  template <class F>
  void each_element(const json::Node& n, const json::Path& path, std::string_view expected, F&& f) const {
    if (n.kind() != json::Kind::Array) wrong(n, path, expected);
    std::size_t i = 0;
    doc_.each_child(n, [&](const json::Node& e) { f(e, path.element(i++)); });
  }

  std::vector<std::string> texts(const json::Node& n, const json::Path& path) const {
    std::vector<std::string> out;
    out.reserve(n.children());
    each_element(n, path, "an array of strings", [&](const json::Node& e, const json::Path& p) { out.emplace_back(text(e, p)); });
    return out;
  }

  // Takes the node besides its text so that a decoding failure can be reported at the value's
  // place in the message.
  std::vector<std::uint8_t> base64url(std::string_view text, const json::Node& n, const json::Path& path) const {
    auto bytes = encoding::base64_decode(text, encoding::Base64Alphabet::UrlSafe, encoding::Base64Padding::Optional);
    if (!bytes) wrong(n, path, "base64url text");
    return std::move(*bytes);
  }

  // Only an OKP key has its curve and bytes read. For the other three types just the type is kept,
  // so a message that offers such a key still parses, and x25519_public_key_from_jwk refuses the
  // key if it gets used.
  Jwk jwk(const json::Node& n, const json::Path& path) const {
    object(n, path);
    const auto f = members<3>(n, path, {"kty", "crv", "x"});
    const json::Path kty_path = path.member("kty");
    const json::Node& kty_node = required(f[0], n, path, "kty");
    const std::string_view kty = text(kty_node, kty_path);
    Jwk out;
    if (kty == "EC") {
      out.kty = Jwk::KeyType::EC;
    } else if (kty == "RSA") {
      out.kty = Jwk::KeyType::RSA;
    } else if (kty == "oct") {
      out.kty = Jwk::KeyType::oct;
    } else if (kty == "OKP") {
      out.kty = Jwk::KeyType::OKP;
      out.crv = text(required(f[1], n, path, "crv"), path.member("crv"));
      const json::Node& x = required(f[2], n, path, "x");
      out.x = base64url(text(x, path.member("x")), x, path.member("x"));
    } else {
      wrong(kty_node, kty_path, "one of \"EC\", \"RSA\", \"oct\", \"OKP\"");
    }
    return out;
  }

  // Reads a set without judging whether it is usable; supported_aead does that later. An
  // unfamiliar mode becomes HpkeMode::unknown and the algorithm numbers may be any 16-bit value,
  // so a peer can offer sets this code does not know next to one that it does.
  CxpHpkeParameters hpke_parameters(const json::Node& n, const json::Path& path) const {
    object(n, path);
    const auto f = members<5>(n, path, {"mode", "kem", "kdf", "aead", "key"});
    CxpHpkeParameters out;
    const std::string_view mode = text(required(f[0], n, path, "mode"), path.member("mode"));
    out.mode = mode == "base"       ? HpkeMode::base
               : mode == "psk"      ? HpkeMode::psk
               : mode == "auth"     ? HpkeMode::auth
               : mode == "auth-psk" ? HpkeMode::authPsk
                                    : HpkeMode::unknown;
    out.kem = u16(required(f[1], n, path, "kem"), path.member("kem"));
    out.kdf = u16(required(f[2], n, path, "kdf"), path.member("kdf"));
    out.aead = u16(required(f[3], n, path, "aead"), path.member("aead"));
    // A set without a key is still well formed. Both sides check for the key before they use the
    // set.
    if (const json::Node* key = present(f[4])) out.key = jwk(*key, path.member("key"));
    return out;
  }

  // credentialTypes and knownExtensions may be missing or null, while the other five members are
  // required. The version is read but not compared here, so a request of another version still
  // parses and the caller decides.
  ExportRequestMessage request() const {
    const json::Node& n = root();
    const json::Path path;
    object(n, path);
    const auto f = members<7>(n, path, {"version", "hpke", "importer", "credentialTypes", "knownExtensions", "mode", "archive"});
    ExportRequestMessage out;
    out.version = u8(required(f[0], n, path, "version"), path.member("version"));
    each_element(required(f[1], n, path, "hpke"), path.member("hpke"), "an array",
                 [&](const json::Node& e, const json::Path& p) { out.hpke.push_back(hpke_parameters(e, p)); });
    out.importer = text(required(f[2], n, path, "importer"), path.member("importer"));
    if (const json::Node* types = present(f[3])) {
      // The list is created before the elements are read, so "credentialTypes":[] gives a present
      // but empty list. The difference matters: an absent list asks for every type, an empty one
      // for none.
      auto& list = out.credential_types.emplace();
      // A name that is not in the table stays in the list as an empty entry instead of failing the
      // request.
      each_element(*types, path.member("credentialTypes"), "an array of strings",
                   [&](const json::Node& e, const json::Path& p) { list.push_back(credential_type_of(text(e, p))); });
    }
    if (const json::Node* extensions = present(f[4])) {
      // The extensions are checked but not kept: an entry other than "shared" fails the whole
      // request.
      each_element(*extensions, path.member("knownExtensions"), "an array",
                   [&](const json::Node& e, const json::Path& p) {
                     if (e.kind() != json::Kind::String || doc_.text(e) != "shared") wrong(e, p, "\"shared\"");
                   });
    }
    const json::Node& mode_node = required(f[5], n, path, "mode");
    const std::string_view mode = text(mode_node, path.member("mode"));
    // The mode must be one of the three, but it is not stored, so nothing after this point depends
    // on which one it was.
    if (mode != "direct" && mode != "indirect" && mode != "self") {
      wrong(mode_node, path.member("mode"), "one of \"direct\", \"indirect\", \"self\"");
    }
    out.archive = texts(required(f[6], n, path, "archive"), path.member("archive"));
    return out;
  }

  // Unlike a request, a response has a single HPKE set and a single archive name, since the
  // exporter has already chosen both.
  ExportResponseMessage response() const {
    const json::Node& n = root();
    const json::Path path;
    object(n, path);
    const auto f = members<5>(n, path, {"version", "hpke", "exporter", "payload", "archive"});
    ExportResponseMessage out;
    out.version = u8(required(f[0], n, path, "version"), path.member("version"));
    out.hpke = hpke_parameters(required(f[1], n, path, "hpke"), path.member("hpke"));
    out.exporter = text(required(f[2], n, path, "exporter"), path.member("exporter"));
    // Padded and unpadded forms are both read: every trailing "=" goes, then no padding is allowed.
    const json::Node& payload = required(f[3], n, path, "payload");
    std::string_view b64 = text(payload, path.member("payload"));
    while (!b64.empty() && b64.back() == '=') b64.remove_suffix(1);
    // Only trailing signs were removed, so a "=" left in the middle of the text still makes the
    // decoding fail.
    auto bytes = encoding::base64_decode(b64, encoding::Base64Alphabet::UrlSafe, encoding::Base64Padding::Forbidden);
    if (!bytes) wrong(payload, path.member("payload"), "base64url text");
    out.payload = std::move(*bytes);
    out.archive = text(required(f[4], n, path, "archive"), path.member("archive"));
    return out;
  }

 private:
  const json::Document& doc_;
};

// Bounds on both messages: the tree's own size limit (a response carries the whole sealed
// payload) and a nesting depth far beyond what the messages use.
constexpr json::ParseOptions kMessageOptions{.max_bytes = 4294967295u, .max_depth = 128, .quote_content = true};

// T cannot be deduced from the arguments, so callers name it. Faults of JSON syntax and faults of
// content both come back as plain text, to which the callers add which message was at fault.
// Exceptions other than ReadError pass through.
template <class T, class F>
std::expected<T, std::string> read_message(std::string_view text, F&& typed) {
  const auto document = json::parse(text, kMessageOptions);
  if (!document) return std::unexpected(document.error());
  try {
    return typed(MessageReader(*document));
  } catch (const ReadError& e) {
    return std::unexpected(e.message);
  }
}

// A list of exclusions: a new item type counts as fit for CXP unless it is added here.
bool is_cxp_item(const models::ItemContent& content) {
  return !std::holds_alternative<models::AliasItem>(content) && !std::holds_alternative<models::WifiItem>(content) &&
         !std::holds_alternative<models::CustomItem>(content);
}

constexpr std::string_view kExcludedItem =
    "This item type cannot be represented by the CXP protocol and was excluded from the export";

}  // namespace

// The return after the switch is reached only by a number that matches none of the cases.
std::string_view case_name(CxpError::Case value) {
  switch (value) {
    case CxpError::SerializationError: return "SerializationError";
    case CxpError::DeserializationError: return "DeserializationError";
    case CxpError::UnsupportedHpkeParameters: return "UnsupportedHpkeParameters";
    case CxpError::UnsupportedArchiveAlgorithm: return "UnsupportedArchiveAlgorithm";
    case CxpError::EncryptionError: return "EncryptionError";
    case CxpError::DecryptionError: return "DecryptionError";
    case CxpError::InvalidState: return "InvalidState";
  }
  return "InvalidState";
}

std::string_view wire_name(CxpCredentialType type) { return entry(type).wire; }

// The comparison is exact, including letter case: "totp" is found, "TOTP" is not.
std::optional<CxpCredentialType> credential_type_of(std::string_view wire) {
  for (const TypeEntry& e : kTypes) {
    if (e.wire == wire) return e.type;
  }
  return std::nullopt;
}

std::optional<CxfCredentialKind> credential_kind_of(CxpCredentialType type) { return entry(type).kind; }

Jwk x25519_jwk_new(std::span<const std::uint8_t, hpke::kKeySize> public_key) {
  return Jwk{Jwk::KeyType::OKP, "X25519", std::vector<std::uint8_t>(public_key.begin(), public_key.end())};
}

// Checks the type and the curve but not the length. Both callers compare the size with kKeySize
// themselves, because they report a wrong length as different errors: the importer as
// DecryptionError, the exporter as UnsupportedHpkeParameters.
std::expected<std::vector<std::uint8_t>, CxpError> x25519_public_key_from_jwk(const Jwk& key) {
  if (key.kty != Jwk::KeyType::OKP) {
    return fail(CxpError::UnsupportedHpkeParameters, "expected an OKP JWK key for the X25519 HPKE KEM");
  }
  if (key.crv != "X25519") return fail(CxpError::UnsupportedHpkeParameters, "expected an X25519 OKP curve");
  return key.x;
}

// Serves as a test and as a conversion: empty means that the set cannot be used. Mode, KEM and KDF
// must each be the one supported value, and only the AEAD may vary. The key is not looked at here.
std::optional<hpke::Aead> supported_aead(const CxpHpkeParameters& set) {
  if (set.mode != HpkeMode::base || set.kem != hpke::kKemX25519HkdfSha256 || set.kdf != hpke::kKdfHkdfSha256) {
    return std::nullopt;
  }
  switch (set.aead) {
    case 1: return hpke::Aead::Aes128Gcm;
    case 2: return hpke::Aead::Aes256Gcm;
    case 3: return hpke::Aead::ChaCha20Poly1305;
    default: return std::nullopt;
  }
}

// No list in gives no restriction out, while a list always gives a list, even an empty one.
// Unknown names, types without a kind and repeats drop out: ["file", "totp", "totp"] becomes just
// totp, and ["file"] alone becomes an empty list, which allows nothing.
std::optional<std::vector<CxfCredentialKind>> requested_credential_kinds(const std::optional<CredentialTypeList>& types) {
  if (!types) return std::nullopt;
  std::vector<CxfCredentialKind> kinds;
  for (const auto& type : *types) {
    if (!type) continue;
    const auto kind = credential_kind_of(*type);
    if (kind && std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
  }
  return kinds;
}

// A type without a CXF kind is not exportable even when there is no restriction.
bool is_exportable_type(const std::optional<std::vector<CxfCredentialKind>>& kinds, CxpCredentialType type) {
  const auto kind = credential_kind_of(type);
  return kind && (!kinds || std::find(kinds->begin(), kinds->end(), *kind) != kinds->end());
}

std::expected<ExportRequestMessage, CxpError> parse_export_request(std::string_view text) {
  auto read = read_message<ExportRequestMessage>(text, [](const MessageReader& r) { return r.request(); });
  if (!read) return fail(CxpError::DeserializationError, "invalid CXP export request: " + read.error());
  return std::move(*read);
}

std::expected<ExportResponseMessage, CxpError> parse_export_response(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto read = read_message<ExportResponseMessage>(text, [](const MessageReader& r) { return r.response(); });
  if (!read) return fail(CxpError::DeserializationError, "invalid CXP export response: " + read.error());
  return std::move(*read);
}

// Fails with SerializationError when the importer's name is not valid UTF-8, since dump() throws
// on such text.
std::expected<std::string, CxpError> serialize_export_request(const CxpExportRequest& request,
                                                              std::span<const std::uint8_t, hpke::kKeySize> public_key) {
  try {
    const OrderedJson key = jwk_json(x25519_jwk_new(public_key));
    OrderedJson hpke_sets = OrderedJson::array();
    // The order is a preference, because create_export_response takes the first set it supports:
    // ChaCha20-Poly1305, then AES-128-GCM, then AES-256-GCM. All three sets carry the same public
    // key, so one private key opens the response whichever is chosen. KEM 32 and KDF 1 are the
    // pair that supported_aead accepts.
    for (const int aead : {3, 1, 2}) {
      hpke_sets.push_back({{"mode", "base"}, {"kem", 32}, {"kdf", 1}, {"aead", aead}, {"key", key}});
    }
    OrderedJson message = {{"version", kProtocolVersion}, {"hpke", std::move(hpke_sets)}, {"importer", request.importerName}};
    // An empty list leaves the member out altogether. The reader takes a missing member as a
    // request for every type, whereas an empty array would ask for none.
    if (!request.supportedCredentialTypes.empty()) {
      OrderedJson types = OrderedJson::array();
      for (const CxpCredentialType type : request.supportedCredentialTypes) types.push_back(wire_name(type));
      message["credentialTypes"] = std::move(types);
    }
    message["mode"] = "direct";
    message["archive"] = OrderedJson::array({kArchiveAlgorithm});
    return message.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(CxpError::SerializationError, "failed to serialize CXP export request: " + cxf::exception_text(e));
  }
}

std::expected<std::string, CxpError> serialize_export_response(hpke::Aead aead,
                                                               std::span<const std::uint8_t, hpke::kKeySize> enc,
                                                               std::string_view exporter,
                                                               std::span<const std::uint8_t> ciphertext) {
  // Written by hand around the one text that needs escaping: the payload can be hundreds of
  // megabytes of base64, which a JSON value would copy and scan twice more.
  std::string exporter_json;
  try {
    // dump() supplies the quotes and the escapes, and it throws if the name is not valid UTF-8.
    exporter_json = nlohmann::json(exporter).dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(CxpError::SerializationError, "failed to serialize CXP export response: " + cxf::exception_text(e));
  }
  // Stands outside the try block: the key's parts are fixed words and base64url text, none of
  // which dump() can reject.
  const std::string key = jwk_json(x25519_jwk_new(enc)).dump();
  constexpr std::string_view kPayloadStart = ",\"payload\":\"";
  constexpr std::string_view kEnd = "\",\"archive\":\"deflate\"}";
  // The enumerator's number is written as the aead, so it must be the code that supported_aead
  // maps back to the same algorithm.
  std::string out = "{\"version\":0,\"hpke\":{\"mode\":\"base\",\"kem\":32,\"kdf\":1,\"aead\":" +
                    std::to_string(static_cast<int>(aead)) + ",\"key\":" + key + "},\"exporter\":" + exporter_json;
  const std::size_t payload_at = out.size() + kPayloadStart.size();
  // The size must be worked out with the same padding choice as the encoding below, or the text
  // would not fill its gap exactly. Without padding, 4 bytes take 6 characters.
  const std::size_t payload_size = encoding::base64_encoded_size(ciphertext.size(), false);
  // Reserving the full length first means that neither the resize nor the last append has to move
  // the large text.
  out.reserve(payload_at + payload_size + kEnd.size());
  out += kPayloadStart;
  out.resize(payload_at + payload_size);
  // Encodes straight into the gap that the resize opened, so no second copy of the payload text is
  // made.
  encoding::base64_encode_into(ciphertext, std::span<char>(out.data() + payload_at, payload_size),
                               encoding::Base64Alphabet::UrlSafe, false);
  out += kEnd;
  return out;
}

// The state and the text belong together: send the text exactly as returned and keep the state for
// process_export_response. Each call makes a new key pair, so a response can be opened only with
// the state of its own request.
std::expected<std::pair<ImporterState, std::string>, CxpError> create_export_request(const CxpExportRequest& request) {
  auto key_pair = hpke::generate_key_pair();
  // No case of the protocol's errors fits a failing random source: it is the library's fault.
  if (!key_pair) throw std::runtime_error(std::string(hpke::message(key_pair.error())));
  auto text = serialize_export_request(request, key_pair->public_key);
  if (!text) return std::unexpected(std::move(text.error()));
  // Copies the text into the state before the next line moves it out. Swapping the two would store
  // an emptied string, and no response would open.
  ImporterState state{std::move(*key_pair), request.importerName, *text};
  return std::pair{std::move(state), std::move(*text)};
}

// Runs from cheap checks to costly ones: message form, version, algorithms and key come before any
// decryption, and the payload is imported only after it has been opened, inflated and checked as
// UTF-8. The state is taken by value, so a caller can move the private key in and be done with it.
std::expected<CxfImportResult, CxpError> process_export_response(ImporterState state,
                                                                 std::span<const std::uint8_t> response,
                                                                 std::size_t max_payload_size) {
  auto message = parse_export_response(response);
  if (!message) return std::unexpected(std::move(message.error()));
  // The error cases have none for a version, so a mismatch is reported as unsupported parameters,
  // with the text telling the two apart.
  if (message->version != kProtocolVersion) {
    return fail(CxpError::UnsupportedHpkeParameters, "unsupported CXP export response version");
  }
  const auto aead = supported_aead(message->hpke);
  if (!aead) return fail(CxpError::UnsupportedHpkeParameters, "unsupported HPKE parameters");
  if (!message->hpke.key) {
    return fail(CxpError::UnsupportedHpkeParameters, "CXP export response is missing the encapsulated key");
  }
  const auto enc = x25519_public_key_from_jwk(*message->hpke.key);
  if (!enc) return std::unexpected(enc.error());
  // The JWK reader accepts any number of bytes, so the length has to be settled before the key
  // goes to hpke::open.
  if (enc->size() != hpke::kKeySize) {
    return fail(CxpError::DecryptionError, "invalid HPKE encapsulated key: " + length_text(enc->size()));
  }

  // A view and not a copy, so the string must outlive its use. Here both strings belong to
  // `state`, which lives for the whole call.
  const auto as_bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The opened bytes and the inflated text are SecretBytes: wiped whichever way this returns.
  const auto opened = hpke::open(*aead, state.key_pair, *enc, as_bytes(state.importer_name),
                                 as_bytes(state.request_text), message->payload);
  // A request text that differs by a single byte from the one the exporter sealed against ends
  // here, just as a wrong key or a changed ciphertext does.
  if (!opened) return fail(CxpError::DecryptionError, "HPKE open failed: " + std::string(hpke::message(opened.error())));
  // Checked after the opening, so a response that cannot be opened reports that first, even if its
  // archive name is unsupported too.
  if (message->archive != kArchiveAlgorithm) {
    return fail(CxpError::UnsupportedArchiveAlgorithm, "unsupported archive algorithm: " + message->archive);
  }

  // The cap applies to the inflated size, which the size of the response does not limit: deflate
  // can shrink repetitive data about a thousandfold, so 1 MB could grow to about 1 GB.
  const auto inflated = compression::inflate_capped_secret(*opened, compression::Framing::raw_deflate, max_payload_size);
  if (!inflated) {
    if (inflated.error().kind == compression::InflateError::too_big) {
      return fail(CxpError::DecryptionError,
                  "decompressed CXP payload exceeds the " + std::to_string(max_payload_size) + "-byte limit");
    }
    return fail(CxpError::DecryptionError, "failed to decompress CXP payload: " + inflated.error().text);
  }
  if (const auto fault = utf8_fault(*inflated)) {
    return fail(CxpError::DeserializationError, "decrypted CXP payload was not valid UTF-8: " + *fault);
  }
  // Only a view into the inflated bytes, which stay alive until this function returns, after the
  // import has finished.
  const std::string_view text(reinterpret_cast<const char*>(inflated->data()), inflated->size());
  auto imported = cxf::importing::import_payload(text);
  if (!imported) return fail(CxpError::DeserializationError, imported.error().message());
  return std::move(*imported);
}

// Reads the request for display only. It checks neither the version nor the HPKE sets and
// archives, so a request that can be summarized may still be refused by create_export_response.
std::expected<CxpExportRequestSummary, CxpError> summarize_export_request(std::string_view request) {
  auto message = parse_export_request(request);
  if (!message) return std::unexpected(std::move(message.error()));
  CxpExportRequestSummary summary;
  summary.importerName = std::move(message->importer);
  if (message->credential_types) {
    for (const auto& type : *message->credential_types) {
      // Keeps the peer's order and its repeats, and leaves out the names that are not in the
      // table.
      if (type) summary.requestedCredentialTypes.push_back(*type);
    }
  }
  const auto kinds = requested_credential_kinds(message->credential_types);
  // Walks the table, so each type appears once at most and in table order. For a request of
  // ["totp", "file", "totp"] the requested list has three entries and this one has only totp.
  for (const TypeEntry& e : kTypes) {
    if (is_exportable_type(kinds, e.type)) summary.exportableCredentialTypes.push_back(e.type);
  }
  summary.requestsAllCredentialTypes = !message->credential_types.has_value();
  return summary;
}

// Settles the version, the HPKE set and the archive before it touches the items, so an unusable
// request costs no export. The request must be the text as received and not a rewritten form of
// it, because its bytes are sealed with the payload.
std::expected<CxpExportResponse, CxpError> create_export_response(std::string_view request,
                                                                  const CxfExportInput& input) {
  const auto message = parse_export_request(request);
  if (!message) return std::unexpected(message.error());
  if (message->version != kProtocolVersion) {
    return fail(CxpError::UnsupportedHpkeParameters, "unsupported CXP export request version");
  }
  // Takes the first usable set in the peer's order. A set without a key is passed over even if its
  // algorithms are supported, so the key and the algorithm can be dereferenced below without
  // another test.
  const auto chosen = std::find_if(message->hpke.begin(), message->hpke.end(), [](const CxpHpkeParameters& set) {
    return supported_aead(set) && set.key.has_value();
  });
  if (chosen == message->hpke.end()) {
    return fail(CxpError::UnsupportedHpkeParameters, "no supported HPKE parameters offered by the peer");
  }
  if (std::find(message->archive.begin(), message->archive.end(), kArchiveAlgorithm) == message->archive.end()) {
    return fail(CxpError::UnsupportedArchiveAlgorithm, "no supported archive algorithm was offered");
  }

  // Items CXP cannot carry are left out with a warning; the input is copied only when one is.
  std::vector<CxfWarning> warnings;
  for (const auto& vault : input.vaults) {
    for (const auto& item : vault.items) {
      if (!is_cxp_item(item.item.content)) {
        warnings.push_back(CxfWarning{item.item.title, std::string(kExcludedItem), cxf::CxfWarningKind::unsupportedCredential});
      }
    }
  }
  // Stays empty when nothing was excluded, and the caller's input is then used directly. Every
  // field of the input that the export needs must be copied here, or it would go missing only when
  // an item is excluded.
  std::optional<CxfExportInput> reduced;
  if (!warnings.empty()) {
    reduced.emplace();
    reduced->exporterRpId = input.exporterRpId;
    reduced->exporterDisplayName = input.exporterDisplayName;
    reduced->timestamp = input.timestamp;
    for (const auto& vault : input.vaults) {
      // A vault is kept even if none of its items are, so it still reaches the export, just empty.
      auto& kept = reduced->vaults.emplace_back();
      kept.vault = vault.vault;
      for (const auto& item : vault.items) {
        if (is_cxp_item(item.item.content)) kept.items.push_back(item);
      }
    }
  }

  const auto kinds = requested_credential_kinds(message->credential_types);
  auto exported = cxf::exporting::export_payload(reduced ? *reduced : input, kinds);
  if (!exported) return fail(CxpError::SerializationError, exported.error().message());
  // Warnings about excluded items come first, followed by those from the export itself.
  warnings.insert(warnings.end(), std::make_move_iterator(exported->warnings.begin()),
                  std::make_move_iterator(exported->warnings.end()));
  // Built from the kinds that the export reports, not from the ones requested, so a type that was
  // asked for but had no items is not listed as sent.
  std::vector<CxpCredentialType> sent;
  for (const TypeEntry& e : kTypes) {
    if (e.kind && std::find(exported->kinds.begin(), exported->kinds.end(), *e.kind) != exported->kinds.end()) {
      sent.push_back(e.type);
    }
  }

  const auto& payload = exported->payload;
  // Compression has to come before sealing, since encrypted bytes look random and would not
  // shrink.
  const auto compressed = compression::deflate_raw(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  if (!compressed) return fail(CxpError::EncryptionError, "failed to compress CXP payload: " + compressed.error());

  const auto public_key = x25519_public_key_from_jwk(*chosen->key);
  if (!public_key) return std::unexpected(public_key.error());
  // The peer chose this key, and only its type and curve have been checked so far, so its length
  // is tested before sealing.
  if (public_key->size() != hpke::kKeySize) {
    return fail(CxpError::UnsupportedHpkeParameters, "invalid HPKE public key: " + length_text(public_key->size()));
  }
  const auto as_bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The arguments must mirror those of hpke::open in process_export_response: the importer's name,
  // then the raw request text. The name comes from the parsed request and has to equal the one in
  // the importer's state.
  const auto sealed = hpke::seal(*supported_aead(*chosen), *public_key, as_bytes(message->importer), as_bytes(request),
                                 *compressed);
  if (!sealed) return fail(CxpError::EncryptionError, "HPKE seal failed: " + std::string(hpke::message(sealed.error())));

  // Writes the same algorithm that was used for sealing, along with the encapsulated key, without
  // which the importer could not open the payload.
  auto text = serialize_export_response(*supported_aead(*chosen), sealed->enc, input.exporterDisplayName,
                                        sealed->ciphertext);
  if (!text) return std::unexpected(std::move(text.error()));
  return CxpExportResponse{std::vector<std::uint8_t>(text->begin(), text->end()), std::move(warnings), std::move(sent)};
}

}  // namespace cxp
