/*
 * Turns the JSON text of a CXF payload into typed header, account, collection, item and credential
 * structures, or into one error naming the fault. Control starts in read_payload, which checks the
 * size, parses the text into a json::Document and hands that to a Reader. The Reader walks down
 * the node tree: each object is checked for its kind, its members are looked up by name, and the
 * values are converted as they are stored. A Path travels along with the nodes purely so that
 * messages can say where a fault lies. The first fault throws ReadError, which ends the whole
 * read, so no partly filled payload is returned.
 */
#include "common/cxf/reader.h"

#include <array>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "common/cxf/dates.h"
#include "common/encoding/base32.h"
#include "common/encoding/base64.h"
#include "common/json/document.h"

namespace cxf {
namespace {

using json::Document;
using json::Kind;
using json::Node;
using json::Path;

// Carries a finished message, path and position included, from the depth of the walk up to
// read_payload, which catches it. It does not derive from std::exception, so a handler for that
// type would not see it.
struct ReadError {
  std::string message;
};

// Holds no state besides the document reference, so methods may call each other recursively
// without interfering. Most take a node together with its path; the two must describe the same
// place, or messages point at the wrong member.
class Reader {
 public:
  explicit Reader(const Document& document) : d_(document) {}

  // Entry point of the walk. Members are converted in the order written here, not in the order
  // they have in the text, so with several faults the message is about the first one in this
  // order.
  ReadPayload payload() const {
    ReadPayload out;
    const Node& n = d_.root();
    const Path root;
    object(n, root);
    // Results line up with the names by position: f[0] is "version" and f[4] is "accounts".
    // Inserting a name in the middle shifts the indexes used below.
    const auto f = fields<5>(n, root, {"version", "exporterRpId", "exporterDisplayName", "timestamp", "accounts"});
    out.header.version = version(required(f[0], n, root, "version"), root.member("version"));
    out.header.exporterRpId = text(required(f[1], n, root, "exporterRpId"), root.member("exporterRpId"));
    out.header.exporterDisplayName =
        text(required(f[2], n, root, "exporterDisplayName"), root.member("exporterDisplayName"));
    out.header.timestamp = u64(required(f[3], n, root, "timestamp"), root.member("timestamp"));
    const Node& accounts = required(f[4], n, root, "accounts");
    const Path accounts_path = root.member("accounts");
    array(accounts, accounts_path);
    out.header.accounts.reserve(accounts.children());
    out.itemSizes.reserve(accounts.children());
    // Sizes and accounts grow in step, so itemSizes[i] belongs to accounts[i]. The size list is
    // added first because account() fills it while reading. The accounts vector gains its entry
    // only after account() returns, so its size is the index of the account being read: 0 for the
    // first, 1 for the second.
    d_.each_child(accounts, [&](const Node& a) {
      out.itemSizes.emplace_back();
      out.header.accounts.push_back(
          account(a, accounts_path.element(out.header.accounts.size()), out.itemSizes.back()));
    });
    return out;
  }

 private:
  // ---- faults ----

  [[noreturn]] void fail(std::string message, std::size_t offset) const {
    // Each fault raised by the Reader leaves through here, which is how the position text derived
    // from the offset ends up on each message.
    throw ReadError{std::move(message) + d_.position(offset)};
  }
  // The root has no name to show, so its messages start directly with the fault instead of with an
  // empty path and a colon.
  static std::string at(const Path& path) { return path.is_root() ? std::string() : path.str() + ": "; }
  // With no `found` text the node's own kind is named. Callers pass `found` when the kind is
  // acceptable but the content is not, as with a string that does not decode.
  [[noreturn]] void wrong(const Node& n, const Path& path, std::string_view expected,
                          std::string_view found = {}) const {
    fail(at(path) + "expected " + std::string(expected) + ", found " +
             std::string(found.empty() ? json::kind_name(n) : found),
         n.end());
  }

  // Looks up N members at once and returns a pointer per name, null where the member is absent.
  // The node must already have passed object(). Members that are not in `names` raise no error
  // here, which credential() depends on when it asks for "type" alone.
  template <std::size_t N>
  std::array<const Node*, N> fields(const Node& object, const Path& path,
                                    const std::array<std::string_view, N>& names) const {
    const Node* duplicate = nullptr;
    const auto out = json::members(d_, object, names, duplicate);
    // A repeated member is refused rather than resolved to its first or last value, and this
    // happens before the caller converts any member of the object.
    if (duplicate != nullptr) {
      fail(at(path) + "duplicate field `" + std::string(d_.key(*duplicate)) + "`", duplicate->key_end());
    }
    return out;
  }

  // Refuses only an absent member. An explicit null passes through and is then rejected by the
  // kind check of the conversion that follows, so the message differs: "missing field" against
  // "expected a string".
  const Node& required(const Node* n, const Node& object, const Path& path, std::string_view name) const {
    if (n == nullptr) fail(at(path) + "missing field `" + std::string(name) + "`", object.end());
    return *n;
  }

  // An optional member: absent when missing or null.
  static const Node* present(const Node* n) { return n != nullptr && n->kind() == Kind::Null ? nullptr : n; }

  // ---- values ----

  void object(const Node& n, const Path& path) const {
    if (n.kind() != Kind::Object) wrong(n, path, "an object");
  }
  void array(const Node& n, const Path& path) const {
    if (n.kind() != Kind::Array) wrong(n, path, "an array");
  }
  std::string_view string_of(const Node& n, const Path& path) const {
    if (n.kind() != Kind::String) wrong(n, path, "a string");
    return d_.text(n);
  }
  std::string text(const Node& n, const Path& path) const { return std::string(string_of(n, path)); }
  SecretString secret_text(const Node& n, const Path& path) const { return base::secret_string(string_of(n, path)); }
  // Takes the path of the owning object and adds the name itself, unlike text(), which expects the
  // full path. A present member of the wrong kind still fails, and an empty string is a value, not
  // an absence.
  std::optional<std::string> optional_text(const Node* n, const Path& path, std::string_view name) const {
    if (const Node* p = present(n)) return text(*p, path.member(name));
    return std::nullopt;
  }
  bool boolean(const Node& n, const Path& path) const {
    if (n.kind() != Kind::Boolean) wrong(n, path, "a boolean");
    return n.boolean();
  }

  // A whole number within `max`: an unsigned integer, or -0.
  std::uint64_t whole(const Node& n, const Path& path, std::uint64_t max, std::string_view expected) const {
    // The kind decides which message applies. With max 255, 255 is returned, 256 is "a number out
    // of range" and -1 is "a negative number". A Float node is refused even if its value happens
    // to be whole.
    if (n.kind() == Kind::Unsigned) {
      if (n.unsigned_value() <= max) return n.unsigned_value();
      wrong(n, path, expected, "a number out of range");
    }
    if (n.kind() == Kind::Integer) {
      if (n.integer() == 0) return 0;
      wrong(n, path, expected, "a negative number");
    }
    if (n.kind() == Kind::Float) wrong(n, path, expected, "a fraction");
    wrong(n, path, expected);
  }
  std::uint8_t u8(const Node& n, const Path& path) const {
    // The cast cannot lose bits, because whole() has already refused values above 0xFF.
    return static_cast<std::uint8_t>(whole(n, path, 0xFF, "an unsigned 8-bit integer"));
  }
  std::uint64_t u64(const Node& n, const Path& path) const {
    return whole(n, path, std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit integer");
  }
  std::optional<std::uint64_t> optional_u64(const Node* n, const Path& path, std::string_view name) const {
    if (const Node* p = present(n)) return u64(*p, path.member(name));
    return std::nullopt;
  }

  // Decodes straight into the result type, so with SecretBytes the decoded bytes pass through no
  // ordinary buffer in this function. Padding may be present or not: "AQ" and "AQ==" both give the
  // single byte 0x01.
  template <class Out>
  Out base64url(const Node& n, const Path& path) const {
    const std::string_view t = string_of(n, path);
    Out out(encoding::base64_decoded_capacity(t.size()));
    const auto size =
        encoding::base64_decode_into(t, out, encoding::Base64Alphabet::UrlSafe, encoding::Base64Padding::Optional);
    if (!size) wrong(n, path, "base64url text", "a string that is not base64url");
    // The buffer was created at the capacity for the text length, which can exceed what was
    // decoded, so it is cut to the real size.
    out.resize(*size);
    return out;
  }
  Bytes bytes(const Node& n, const Path& path) const { return base64url<Bytes>(n, path); }
  SecretBytes secret_bytes(const Node& n, const Path& path) const { return base64url<SecretBytes>(n, path); }
  std::optional<Bytes> optional_bytes(const Node* n, const Path& path, std::string_view name) const {
    if (const Node* p = present(n)) return bytes(*p, path.member(name));
    return std::nullopt;
  }

  // Base32 of either case, with or without its padding.
  SecretBytes base32(const Node& n, const Path& path) const {
    const std::string_view t = string_of(n, path);
    // Changing the case needs a writable copy, and that copy holds the secret too, hence
    // SecretString instead of std::string.
    SecretString upper(t.data(), t.size());
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // One '=' anywhere selects the strict padded form, otherwise padding is forbidden. "mzxw6==="
    // becomes "MZXW6===" and is read as padded, "mzxw6" becomes "MZXW6" and is read as unpadded;
    // both stand for the three bytes of "foo".
    const bool padded = upper.find('=') != upper.npos;
    auto out = encoding::base32_decode(base::view(upper),
                                       padded ? encoding::Base32Padding::Required : encoding::Base32Padding::Forbidden);
    if (!out) wrong(n, path, "Base32 text", "a string that is not Base32");
    return std::move(*out);
  }

  // Reads an array by calling `element` on each child with that child's own path. An empty array
  // gives an empty vector. The call inside decltype is never executed; it only supplies the
  // element type.
  template <class F>
  auto list(const Node& n, const Path& path, F&& element) const {
    array(n, path);
    std::vector<decltype(element(n, path))> out;
    out.reserve(n.children());
    // The path index is taken before the push, so out.size() still equals the position of the
    // child being read.
    d_.each_child(n, [&](const Node& e) { out.push_back(element(e, path.element(out.size()))); });
    return out;
  }
  std::vector<std::string> texts(const Node& n, const Path& path) const {
    return list(n, path, [this](const Node& e, const Path& p) { return text(e, p); });
  }

  // Expects the path of the owning object and adds "extensions" itself. An absent or null member
  // gives nullopt, whereas an empty array gives an empty list, so callers can tell the two apart.
  std::optional<std::vector<Extension>> extensions(const Node* n, const Path& path) const {
    const Node* p = present(n);
    if (p == nullptr) return std::nullopt;
    return list(*p, path.member("extensions"), [this](const Node& e, const Path& ep) {
      object(e, ep);
      const auto f = fields<1>(e, ep, {"name"});
      Extension out;
      out.name = optional_text(f[0], ep, "name");
      // The whole element is kept as its JSON text, so members this code does not interpret
      // survive. The name is therefore held twice, once on its own and once within the text.
      out.json = base::secret_string(d_.raw(e));
      return out;
    });
  }

  // ---- objects ----

  Version version(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<2>(n, path, {"major", "minor"});
    // Braced initialisation runs left to right, so a fault in "major" is reported before one in
    // "minor". Each part is limited to 0 through 255.
    return {u8(required(f[0], n, path, "major"), path.member("major")),
            u8(required(f[1], n, path, "minor"), path.member("minor"))};
  }

  // Besides returning the account, appends one entry to `sizes` per item, in item order.
  Account account(const Node& n, const Path& path, std::vector<std::uint32_t>& sizes) const {
    object(n, path);
    const auto f = fields<7>(n, path, {"id", "username", "email", "fullName", "collections", "items", "extensions"});
    Account out;
    out.id = bytes(required(f[0], n, path, "id"), path.member("id"));
    out.username = text(required(f[1], n, path, "username"), path.member("username"));
    out.email = text(required(f[2], n, path, "email"), path.member("email"));
    out.fullName = optional_text(f[3], path, "fullName");
    out.collections = list(required(f[4], n, path, "collections"), path.member("collections"),
                           [this](const Node& e, const Path& p) { return collection(e, p); });
    const Node& items = required(f[5], n, path, "items");
    out.items = list(items, path.member("items"), [&](const Node& e, const Path& p) {
      // Records the extent of the item in the source text: an item starting at offset 100 and
      // ending at 340 gives 240. A scalar gets 0, but item() then rejects it, so the zero does not
      // reach a returned payload.
      sizes.push_back(e.is_container() ? e.end() - e.start() : 0);
      return item(e, p);
    });
    out.extensions = extensions(f[6], path);
    return out;
  }

  // Calls itself for subCollections. There is no depth counter here; the nesting limit is the one
  // given to json::parse in read_payload.
  Collection collection(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<8>(
        n, path, {"id", "creationAt", "modifiedAt", "title", "subtitle", "items", "subCollections", "extensions"});
    Collection out;
    out.id = bytes(required(f[0], n, path, "id"), path.member("id"));
    out.creationAt = optional_u64(f[1], path, "creationAt");
    out.modifiedAt = optional_u64(f[2], path, "modifiedAt");
    out.title = text(required(f[3], n, path, "title"), path.member("title"));
    out.subtitle = optional_text(f[4], path, "subtitle");
    out.items = list(required(f[5], n, path, "items"), path.member("items"), [this](const Node& e, const Path& p) {
      object(e, p);
      const auto g = fields<2>(e, p, {"item", "account"});
      // The identifiers are only decoded. Nothing here matches them against the items or accounts
      // that were read.
      return LinkedItem{bytes(required(g[0], e, p, "item"), p.member("item")), optional_bytes(g[1], p, "account")};
    });
    if (const Node* s = present(f[6])) {
      out.subCollections =
          list(*s, path.member("subCollections"), [this](const Node& e, const Path& p) { return collection(e, p); });
    }
    out.extensions = extensions(f[7], path);
    return out;
  }

  // The id, title and credentials must be there, though the credentials array may be empty. When
  // favorite, scope or tags is absent or null, the field keeps the value a fresh Item has.
  Item item(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<10>(n, path,
                              {"id", "creationAt", "modifiedAt", "title", "subtitle", "favorite", "scope",
                               "credentials", "tags", "extensions"});
    Item out;
    out.id = bytes(required(f[0], n, path, "id"), path.member("id"));
    out.creationAt = optional_u64(f[1], path, "creationAt");
    out.modifiedAt = optional_u64(f[2], path, "modifiedAt");
    out.title = text(required(f[3], n, path, "title"), path.member("title"));
    out.subtitle = optional_text(f[4], path, "subtitle");
    if (const Node* v = present(f[5])) out.favorite = boolean(*v, path.member("favorite"));
    if (const Node* s = present(f[6])) out.scope = scope(*s, path.member("scope"));
    out.credentials = list(required(f[7], n, path, "credentials"), path.member("credentials"),
                           [this](const Node& e, const Path& p) { return credential(e, p); });
    if (const Node* t = present(f[8])) out.tags = texts(*t, path.member("tags"));
    out.extensions = extensions(f[9], path);
    return out;
  }

  // Once a scope is given, both arrays are mandatory, even if empty. Within an app entry
  // everything is optional, including both parts of the certificate.
  CredentialScope scope(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<2>(n, path, {"urls", "androidApps"});
    CredentialScope out;
    out.urls = texts(required(f[0], n, path, "urls"), path.member("urls"));
    out.androidApps =
        list(required(f[1], n, path, "androidApps"), path.member("androidApps"), [this](const Node& e, const Path& p) {
          object(e, p);
          const auto g = fields<3>(e, p, {"bundleId", "certificate", "name"});
          AndroidAppId app;
          app.bundleId = optional_text(g[0], p, "bundleId");
          if (const Node* c = present(g[1])) {
            const Path cp = p.member("certificate");
            object(*c, cp);
            const auto h = fields<2>(*c, cp, {"fingerprint", "hashAlgorithm"});
            app.certificate = AndroidAppCertificate{optional_bytes(h[0], cp, "fingerprint"),
                                                    optional_text(h[1], cp, "hashAlgorithm")};
          }
          app.name = optional_text(g[2], p, "name");
          return app;
        });
    return out;
  }

  // A value typed after its field type; the text where it does not read as that type.
  static FieldValue typed_value(FieldType type, std::string_view text) {
    switch (type) {
      case FieldType::Boolean:
        // Just these two spellings count. "True" or "1" leaves the switch through break and is
        // kept as text, so an odd value does not fail the whole payload.
        if (text == "true") return true;
        if (text == "false") return false;
        break;
      case FieldType::Date:
        if (const auto day = dates::read_date(text)) return *day;
        break;
      case FieldType::YearMonth:
        if (const auto value = dates::read_year_month(text)) return *value;
        break;
      // The exception to the text fallback: whatever security_of returns is the value, for any
      // text.
      case FieldType::WifiNetworkSecurityType: return security_of(text);
      default: break;
    }
    return base::secret_string(text);
  }

  // The type must be settled before the value, because it decides how the value's text is
  // interpreted. The value has to be a JSON string for all types: a boolean is the string "true",
  // and a bare true is refused.
  EditableField field(const Node& n, const Path& path) const {
    object(n, path);
    const auto f = fields<5>(n, path, {"id", "fieldType", "value", "label", "extensions"});
    EditableField out;
    out.id = optional_bytes(f[0], path, "id");
    const std::string_view type = string_of(required(f[1], n, path, "fieldType"), path.member("fieldType"));
    out.fieldType = field_type_of(type);
    // An unrecognised type is not a fault. Its name is kept here, and typed_value takes its
    // default branch and keeps the value as secret text.
    if (out.fieldType == FieldType::Unknown) out.unknownType = std::string(type);
    out.value = typed_value(out.fieldType, string_of(required(f[2], n, path, "value"), path.member("value")));
    out.label = optional_text(f[3], path, "label");
    out.extensions = extensions(f[4], path);
    return out;
  }

  Field optional_field(const Node* n, const Path& path, std::string_view name) const {
    if (const Node* p = present(n)) return field(*p, path.member(name));
    return std::nullopt;
  }

  // The editable-field members of a credential, each optional, into `slots` in order.
  template <std::size_t N>
  void fields_into(const Node& n, const Path& path, const std::array<std::string_view, N>& names,
                   const std::array<Field*, N>& slots) const {
    const auto f = fields<N>(n, path, names);
    for (std::size_t i = 0; i < N; ++i) *slots[i] = optional_field(f[i], path, names[i]);
  }

  // Reads "type" first, then looks up the members of that type in a second pass over the same
  // object. The comparison is exact and case-sensitive.
  Credential credential(const Node& n, const Path& path) const {
    object(n, path);
    const auto t = fields<1>(n, path, {"type"});
    const std::string_view type = string_of(required(t[0], n, path, "type"), path.member("type"));
    if (type == "basic-auth") {
      BasicAuthCredential c;
      fields_into<2>(n, path, {"username", "password"}, {&c.username, &c.password});
      return c;
    }
    if (type == "totp") return totp(n, path);
    if (type == "passkey") return passkey(n, path);
    if (type == "note") {
      const auto f = fields<1>(n, path, {"content"});
      // The content is a full editable field with its own fieldType and value, not a bare string,
      // and unlike the members read by fields_into it is required.
      return NoteCredential{field(required(f[0], n, path, "content"), path.member("content"))};
    }
    if (type == "custom-fields") {
      const auto f = fields<4>(n, path, {"id", "label", "fields", "extensions"});
      CustomFieldsCredential c;
      c.id = optional_bytes(f[0], path, "id");
      c.label = optional_text(f[1], path, "label");
      c.fields = list(required(f[2], n, path, "fields"), path.member("fields"),
                      [this](const Node& e, const Path& p) { return field(e, p); });
      c.extensions = extensions(f[3], path);
      return c;
    }
    if (type == "credit-card") {
      CreditCardCredential c;
      // Each of these members may be missing, so an object holding nothing but its type still
      // yields a card with all slots empty. The same holds for the other branches built on
      // fields_into alone.
      fields_into<7>(n, path,
                     {"number", "fullName", "cardType", "verificationNumber", "pin", "expiryDate", "validFrom"},
                     {&c.number, &c.fullName, &c.cardType, &c.verificationNumber, &c.pin, &c.expiryDate, &c.validFrom});
      return c;
    }
    if (type == "ssh-key") {
      // Mixes three encodings: keyType and keyComment are plain strings, privateKey is base64url,
      // and the last three are editable fields. That is why fields_into cannot serve the whole
      // object.
      const auto f = fields<6>(
          n, path, {"keyType", "privateKey", "keyComment", "creationDate", "expiryDate", "keyGenerationSource"});
      SshKeyCredential c;
      c.keyType = text(required(f[0], n, path, "keyType"), path.member("keyType"));
      c.privateKey = secret_bytes(required(f[1], n, path, "privateKey"), path.member("privateKey"));
      c.keyComment = optional_text(f[2], path, "keyComment");
      c.creationDate = optional_field(f[3], path, "creationDate");
      c.expiryDate = optional_field(f[4], path, "expiryDate");
      c.keyGenerationSource = optional_field(f[5], path, "keyGenerationSource");
      return c;
    }
    if (type == "wifi") {
      WifiCredential c;
      fields_into<4>(n, path, {"ssid", "networkSecurityType", "passphrase", "hidden"},
                     {&c.ssid, &c.networkSecurityType, &c.passphrase, &c.hidden});
      return c;
    }
    if (type == "address") {
      AddressCredential c;
      fields_into<6>(n, path, {"streetAddress", "postalCode", "city", "territory", "country", "tel"},
                     {&c.streetAddress, &c.postalCode, &c.city, &c.territory, &c.country, &c.tel});
      return c;
    }
    if (type == "api-key") {
      ApiKeyCredential c;
      fields_into<6>(n, path, {"key", "username", "keyType", "url", "validFrom", "expiryDate"},
                     {&c.key, &c.username, &c.keyType, &c.url, &c.validFrom, &c.expiryDate});
      return c;
    }
    if (type == "person-name") {
      PersonNameCredential c;
      // Here "credentials" is an ordinary editable field of the name, unrelated to the array of
      // the same name in an item.
      fields_into<9>(n, path,
                     {"title", "given", "givenInformal", "given2", "surnamePrefix", "surname", "surname2",
                      "credentials", "generation"},
                     {&c.title, &c.given, &c.givenInformal, &c.given2, &c.surnamePrefix, &c.surname, &c.surname2,
                      &c.credentials, &c.generation});
      return c;
    }
    if (type == "drivers-license") {
      DriversLicenseCredential c;
      fields_into<9>(n, path,
                     {"fullName", "birthDate", "issueDate", "expiryDate", "issuingAuthority", "territory", "country",
                      "licenseNumber", "licenseClass"},
                     {&c.fullName, &c.birthDate, &c.issueDate, &c.expiryDate, &c.issuingAuthority, &c.territory,
                      &c.country, &c.licenseNumber, &c.licenseClass});
      return c;
    }
    if (type == "identity-document") {
      IdentityDocumentCredential c;
      fields_into<11>(n, path,
                      {"issuingCountry", "documentNumber", "identificationNumber", "nationality", "fullName",
                       "birthDate", "birthPlace", "sex", "issueDate", "expiryDate", "issuingAuthority"},
                      {&c.issuingCountry, &c.documentNumber, &c.identificationNumber, &c.nationality, &c.fullName,
                       &c.birthDate, &c.birthPlace, &c.sex, &c.issueDate, &c.expiryDate, &c.issuingAuthority});
      return c;
    }
    if (type == "passport") {
      PassportCredential c;
      fields_into<12>(
          n, path,
          {"issuingCountry", "passportType", "passportNumber", "nationalIdentificationNumber", "nationality",
           "fullName", "birthDate", "birthPlace", "sex", "issueDate", "expiryDate", "issuingAuthority"},
          {&c.issuingCountry, &c.passportType, &c.passportNumber, &c.nationalIdentificationNumber, &c.nationality,
           &c.fullName, &c.birthDate, &c.birthPlace, &c.sex, &c.issueDate, &c.expiryDate, &c.issuingAuthority});
      return c;
    }
    if (type == "generated-password") {
      const auto f = fields<1>(n, path, {"password"});
      // A plain JSON string, in contrast to the password of "basic-auth", which is an editable
      // field.
      return GeneratedPasswordCredential{secret_text(required(f[0], n, path, "password"), path.member("password"))};
    }
    if (type == "file") return FileCredential{};
    if (type == "item-reference") return ItemReferenceCredential{};
    // A type not matched above is kept with its name and its raw JSON instead of failing, so one
    // unfamiliar credential does not block the rest of the payload. The raw text may contain
    // secrets, hence the secret string.
    return UnknownCredential{std::string(type), base::secret_string(d_.raw(n))};
  }

  // Relies on credential() having checked that the node is an object, as passkey() does too.
  TotpCredential totp(const Node& n, const Path& path) const {
    const auto f = fields<6>(n, path, {"secret", "period", "digits", "username", "algorithm", "issuer"});
    TotpCredential c;
    c.secret = base32(required(f[0], n, path, "secret"), path.member("secret"));
    // Both numbers must fit in 8 bits: a period of 30 is stored, one of 300 exceeds 255 and fails
    // the read. Zero is accepted at this point.
    c.period = u8(required(f[1], n, path, "period"), path.member("period"));
    c.digits = u8(required(f[2], n, path, "digits"), path.member("digits"));
    c.username = optional_text(f[3], path, "username");
    // Stored as written and not compared with any list of algorithms, so an unfamiliar name gets
    // through to the caller.
    c.algorithm = text(required(f[4], n, path, "algorithm"), path.member("algorithm"));
    c.issuer = optional_text(f[5], path, "issuer");
    return c;
  }

  PasskeyCredential passkey(const Node& n, const Path& path) const {
    const auto f = fields<7>(
        n, path, {"credentialId", "rpId", "username", "userDisplayName", "userHandle", "key", "fido2Extensions"});
    PasskeyCredential c;
    c.credentialId = bytes(required(f[0], n, path, "credentialId"), path.member("credentialId"));
    c.rpId = text(required(f[1], n, path, "rpId"), path.member("rpId"));
    c.username = text(required(f[2], n, path, "username"), path.member("username"));
    c.userDisplayName = text(required(f[3], n, path, "userDisplayName"), path.member("userDisplayName"));
    c.userHandle = bytes(required(f[4], n, path, "userHandle"), path.member("userHandle"));
    // The key goes into SecretBytes, while the identifiers above use ordinary Bytes; all three are
    // base64url text in the payload.
    c.key = secret_bytes(required(f[5], n, path, "key"), path.member("key"));
    // Two levels of optional objects. An empty fido2Extensions object is still stored, without
    // hmacCredentials, and so differs from one that is absent or null.
    if (const Node* e = present(f[6])) {
      const Path ep = path.member("fido2Extensions");
      object(*e, ep);
      const auto g = fields<1>(*e, ep, {"hmacCredentials"});
      Fido2Extensions extensions;
      if (const Node* h = present(g[0])) {
        const Path hp = ep.member("hmacCredentials");
        object(*h, hp);
        // Once hmacCredentials is present, all three members are required; a single secret without
        // its counterpart is refused.
        const auto k = fields<3>(*h, hp, {"algorithm", "credWithUV", "credWithoutUV"});
        extensions.hmacCredentials =
            Fido2HmacCredentials{text(required(k[0], *h, hp, "algorithm"), hp.member("algorithm")),
                                 secret_bytes(required(k[1], *h, hp, "credWithUV"), hp.member("credWithUV")),
                                 secret_bytes(required(k[2], *h, hp, "credWithoutUV"), hp.member("credWithoutUV"))};
      }
      c.fido2Extensions = std::move(extensions);
    }
    return c;
  }

  // Not owned: the document has to outlive the Reader.
  const Document& d_;
};

}  // namespace

// Failures of size, syntax and structure come back alike as deserialization errors, so a caller
// can tell them apart only by message.
std::expected<ReadPayload, CxfError> read_payload(std::string_view text) {
  // Checked before parsing so that an oversized text costs no parsing work. A text of exactly
  // kMaxPayloadBytes is accepted.
  if (text.size() > kMaxPayloadBytes) {
    return std::unexpected(CxfError::deserialization("CXF payload is " + std::to_string(text.size()) +
                                                     " bytes, maximum is " + std::to_string(kMaxPayloadBytes)));
  }
  auto document = json::parse(text, {kMaxPayloadBytes, kMaxPayloadDepth, false});
  if (!document) return std::unexpected(CxfError::deserialization(std::move(document.error())));
  // Only ReadError is turned into a returned error. Other exceptions, such as std::bad_alloc from
  // the growing containers, pass on to the caller.
  try {
    return Reader(*document).payload();
  } catch (const ReadError& e) {
    return std::unexpected(CxfError::deserialization(e.message));
  }
}

}  // namespace cxf
