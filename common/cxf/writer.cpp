/*
 * Turns the CXF data model into one JSON tree in memory and dumps it as text. Each to_json or
 * credential_json overload fills an Object in the order of its calls and hands the result on with
 * take(); nested structures come back in through list, field and extensions. Errors travel as
 * exceptions: parsing a kept text or dumping a badly encoded string throws, and write_payload
 * turns nlohmann's exceptions into a CxfError. A direct caller of to_json sees the exception
 * itself.
 */
#include "common/cxf/writer.h"

#include <openssl/crypto.h>

#include <span>
#include <type_traits>
#include <utility>

#include "common/cxf/dates.h"
#include "common/encoding/base32.h"
#include "common/encoding/base64.h"

namespace cxf {
namespace {

using base::SecretString;

SecretString secret(std::string_view text) { return SecretString(text.data(), text.size()); }

// Sizes the buffer first and encodes straight into it, so no ordinary string is made here. The
// size call and the encode call must pass the same padding flag, or the buffer would not fit the
// output. The two bytes 0xfb 0xff give three characters, "-_8".
SecretString base64url(std::span<const std::uint8_t> bytes) {
  SecretString out(encoding::base64_encoded_size(bytes.size(), false), '\0');
  encoding::base64_encode_into(bytes, std::span<char>(out.data(), out.size()), encoding::Base64Alphabet::UrlSafe,
                               false);
  return out;
}

SecretString base32(std::span<const std::uint8_t> bytes) {
  std::string text = encoding::base32_encode(bytes, false);
  SecretString out(text.data(), text.size());
  // The encoder returned an ordinary std::string, which does not wipe itself, so its buffer is
  // cleared once the copy exists. OPENSSL_cleanse is used because a plain memset on a dying buffer
  // may be optimised away.
  OPENSSL_cleanse(text.data(), text.size());
  return out;
}

// Every kind of field value becomes a JSON string, so a boolean field is written as "false" in
// quotes, not as a JSON boolean.
SecretString value_text(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> SecretString {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SecretString>) {
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? secret("true") : secret("false");
        } else if constexpr (std::is_same_v<T, date::year_month_day>) {
          return secret(dates::date_text(v));
        } else if constexpr (std::is_same_v<T, YearMonth>) {
          return secret(dates::year_month_text(v));
        } else {
          // Whatever alternative is not named above lands here, so a new one added to FieldValue
          // compiles only if security_text accepts it.
          return secret(security_text(v));
        }
      },
      value);
}

// Object::list calls to_json on its elements, and these three must be declared before that
// template. Argument-dependent lookup would not find them later: for std::string it searches std,
// and for cxf types it ignores members of the unnamed namespace.
SecretJson to_json(const std::string& text);
SecretJson to_json(const LinkedItem& link);
SecretJson to_json(const AndroidAppId& app);

// An object whose members are appended in the order given; absent ones are skipped. Members go
// straight into the ordered map's list: every key is written once, so no look-up is needed.
class Object {
 public:
  Object() : json_(SecretJson::object()), members_(json_.get_ref<SecretJson::object_t&>()) {}
  // A credential: its "type" first.
  explicit Object(std::string_view type) : Object() { text("type", type); }
  // A copied Object would have its members_ still bound to the source's JSON. Deleting the copy
  // also suppresses the implicit move, which would have the same trouble.
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Appends without checking for the key, so passing a key twice would put two members of that
  // name in the output.
  Object& add(std::string_view key, SecretJson value) {
    members_.emplace_back(secret(key), std::move(value));
    return *this;
  }
  Object& text(std::string_view key, std::string_view value) { return add(key, secret(value)); }
  // A std::string converts equally well to a string_view and to an optional string, so without
  // this exact overload such a call would be ambiguous.
  Object& text(std::string_view key, const std::string& value) { return text(key, std::string_view(value)); }
  // Absence decides, not emptiness: nullopt drops the member, while an engaged empty string is
  // written as "".
  Object& text(std::string_view key, const std::optional<std::string>& value) {
    return value ? text(key, *value) : *this;
  }
  Object& bytes(std::string_view key, std::span<const std::uint8_t> value) { return add(key, base64url(value)); }
  // The vector overloads serve the same purpose as the std::string one above: they give an exact
  // match where span and optional would both be possible.
  Object& bytes(std::string_view key, const Bytes& value) { return bytes(key, std::span<const std::uint8_t>(value)); }
  Object& bytes(std::string_view key, const SecretBytes& value) {
    return bytes(key, std::span<const std::uint8_t>(value));
  }
  Object& bytes(std::string_view key, const std::optional<Bytes>& value) { return value ? bytes(key, *value) : *this; }
  Object& bytes(std::string_view key, const Optional<Bytes>& value) { return value ? bytes(key, *value) : *this; }
  Object& number(std::string_view key, std::uint64_t value) { return add(key, value); }
  // Zero is a value and is written; only nullopt leaves the number out.
  Object& number(std::string_view key, const std::optional<std::uint64_t>& value) {
    return value ? number(key, *value) : *this;
  }
  Object& field(std::string_view key, const Field& value) { return value ? add(key, to_json(*value)) : *this; }
  // Takes a pointer so that both optional types share one body. Null writes no member, while an
  // empty vector writes "extensions":[].
  Object& extensions(const std::vector<Extension>* value);
  Object& extensions(const std::optional<std::vector<Extension>>& value) {
    return extensions(value ? &*value : nullptr);
  }
  Object& extensions(const Optional<std::vector<Extension>>& value) { return extensions(value ? &*value : nullptr); }
  // An empty vector still writes its key with [], as for "androidApps":[]; use the optional
  // overload below when the whole member may be absent.
  template <class T>
  Object& list(std::string_view key, const std::vector<T>& values) {
    SecretJson array = SecretJson::array();
    // Works on the underlying vector so that it can reserve. The reference is not used again once
    // the array has been moved into add.
    auto& elements = array.get_ref<SecretJson::array_t&>();
    elements.reserve(values.size());
    for (const T& v : values) elements.push_back(to_json(v));
    return add(key, std::move(array));
  }
  template <class T>
  Object& list(std::string_view key, const std::optional<std::vector<T>>& values) {
    return values ? list(key, *values) : *this;
  }

  // Must be the last call on an Object: the move leaves json_ null, and members_ then refers to
  // the object owned by the returned value.
  SecretJson take() { return std::move(json_); }

 private:
  // Has to stay declared before members_, because members are initialised in declaration order and
  // members_ binds to the object inside json_.
  SecretJson json_;
  SecretJson::object_t& members_;
};

// The text is parsed rather than spliced in, so its original spacing is lost when the document is
// dumped. Bad JSON throws here, while the tree is still being built.
SecretJson kept_json(const SecretString& text) { return SecretJson::parse(text.begin(), text.end()); }

Object& Object::extensions(const std::vector<Extension>* value) {
  if (value == nullptr) return *this;
  SecretJson array = SecretJson::array();
  // Only the kept text is written, so the extension's members, its name included, come from that
  // text.
  for (const Extension& e : *value) array.push_back(kept_json(e.json));
  return add("extensions", std::move(array));
}

SecretJson to_json(const std::string& text) { return secret(text); }
SecretJson to_json(const LinkedItem& link) {
  Object o;
  o.bytes("item", link.item).bytes("account", link.account);
  return o.take();
}
SecretJson to_json(const AndroidAppId& app) {
  Object o;
  o.text("bundleId", app.bundleId);
  // The nested object is built and taken only when a certificate exists, and it goes in before
  // "name" because call order is output order.
  if (app.certificate) {
    Object c;
    c.bytes("fingerprint", app.certificate->fingerprint).text("hashAlgorithm", app.certificate->hashAlgorithm);
    o.add("certificate", c.take());
  }
  o.text("name", app.name);
  return o.take();
}

// There is one credential_json overload for each kind of credential, chosen by the visit in
// to_json(const Credential&). Reordering the field calls reorders the payload, and an address with
// no fields set is just {"type":"address"}.
SecretJson credential_json(const AddressCredential& c) {
  Object o("address");
  o.field("streetAddress", c.streetAddress).field("postalCode", c.postalCode).field("city", c.city);
  o.field("territory", c.territory).field("country", c.country).field("tel", c.tel);
  return o.take();
}
SecretJson credential_json(const ApiKeyCredential& c) {
  Object o("api-key");
  o.field("key", c.key).field("username", c.username).field("keyType", c.keyType).field("url", c.url);
  o.field("validFrom", c.validFrom).field("expiryDate", c.expiryDate);
  return o.take();
}
SecretJson credential_json(const BasicAuthCredential& c) {
  Object o("basic-auth");
  o.field("username", c.username).field("password", c.password);
  return o.take();
}
SecretJson credential_json(const CreditCardCredential& c) {
  Object o("credit-card");
  o.field("number", c.number).field("fullName", c.fullName).field("cardType", c.cardType);
  o.field("verificationNumber", c.verificationNumber).field("pin", c.pin).field("expiryDate", c.expiryDate);
  o.field("validFrom", c.validFrom);
  return o.take();
}
SecretJson credential_json(const CustomFieldsCredential& c) {
  Object o("custom-fields");
  o.bytes("id", c.id).text("label", c.label).list("fields", c.fields).extensions(c.extensions);
  return o.take();
}
SecretJson credential_json(const DriversLicenseCredential& c) {
  Object o("drivers-license");
  o.field("fullName", c.fullName).field("birthDate", c.birthDate).field("issueDate", c.issueDate);
  o.field("expiryDate", c.expiryDate).field("issuingAuthority", c.issuingAuthority).field("territory", c.territory);
  o.field("country", c.country).field("licenseNumber", c.licenseNumber).field("licenseClass", c.licenseClass);
  return o.take();
}
SecretJson credential_json(const IdentityDocumentCredential& c) {
  Object o("identity-document");
  o.field("issuingCountry", c.issuingCountry).field("documentNumber", c.documentNumber);
  o.field("identificationNumber", c.identificationNumber).field("nationality", c.nationality);
  o.field("fullName", c.fullName).field("birthDate", c.birthDate).field("birthPlace", c.birthPlace);
  o.field("sex", c.sex).field("issueDate", c.issueDate).field("expiryDate", c.expiryDate);
  o.field("issuingAuthority", c.issuingAuthority);
  return o.take();
}
SecretJson credential_json(const NoteCredential& c) {
  Object o("note");
  // The content is added directly rather than through field(), so a note has its "content" member
  // even when the text is empty.
  o.add("content", to_json(c.content));
  return o.take();
}
SecretJson credential_json(const PasskeyCredential& c) {
  Object o("passkey");
  o.bytes("credentialId", c.credentialId).text("rpId", c.rpId).text("username", c.username);
  o.text("userDisplayName", c.userDisplayName).bytes("userHandle", c.userHandle).bytes("key", c.key);
  // The two levels are tested separately: extensions that are present but hold no hmacCredentials
  // are written as "fido2Extensions":{}.
  if (c.fido2Extensions) {
    Object extensions;
    if (const auto& hmac = c.fido2Extensions->hmacCredentials) {
      Object h;
      h.text("algorithm", hmac->algorithm).bytes("credWithUV", hmac->credWithUV);
      h.bytes("credWithoutUV", hmac->credWithoutUV);
      extensions.add("hmacCredentials", h.take());
    }
    o.add("fido2Extensions", extensions.take());
  }
  return o.take();
}
SecretJson credential_json(const PassportCredential& c) {
  Object o("passport");
  o.field("issuingCountry", c.issuingCountry).field("passportType", c.passportType);
  o.field("passportNumber", c.passportNumber).field("nationalIdentificationNumber", c.nationalIdentificationNumber);
  o.field("nationality", c.nationality).field("fullName", c.fullName).field("birthDate", c.birthDate);
  o.field("birthPlace", c.birthPlace).field("sex", c.sex).field("issueDate", c.issueDate);
  o.field("expiryDate", c.expiryDate).field("issuingAuthority", c.issuingAuthority);
  return o.take();
}
SecretJson credential_json(const PersonNameCredential& c) {
  Object o("person-name");
  o.field("title", c.title).field("given", c.given).field("givenInformal", c.givenInformal).field("given2", c.given2);
  o.field("surnamePrefix", c.surnamePrefix).field("surname", c.surname).field("surname2", c.surname2);
  o.field("credentials", c.credentials).field("generation", c.generation);
  return o.take();
}
SecretJson credential_json(const SshKeyCredential& c) {
  Object o("ssh-key");
  o.text("keyType", c.keyType).bytes("privateKey", c.privateKey).text("keyComment", c.keyComment);
  o.field("creationDate", c.creationDate).field("expiryDate", c.expiryDate);
  o.field("keyGenerationSource", c.keyGenerationSource);
  return o.take();
}
SecretJson credential_json(const TotpCredential& c) {
  Object o("totp");
  // The secret goes through add with base32, not through bytes, which would write base64url. The
  // bytes 'H' 'i' become "JBUQ".
  o.add("secret", base32(c.secret)).number("period", c.period).number("digits", c.digits);
  o.text("username", c.username).text("algorithm", c.algorithm).text("issuer", c.issuer);
  return o.take();
}
SecretJson credential_json(const WifiCredential& c) {
  Object o("wifi");
  o.field("ssid", c.ssid).field("networkSecurityType", c.networkSecurityType).field("passphrase", c.passphrase);
  o.field("hidden", c.hidden);
  return o.take();
}
SecretJson credential_json(const FileCredential&) { return Object("file").take(); }
SecretJson credential_json(const ItemReferenceCredential&) { return Object("item-reference").take(); }
SecretJson credential_json(const GeneratedPasswordCredential& c) {
  Object o("generated-password");
  o.add("password", c.password);
  return o.take();
}
// No "type" is put in front here; the kept text must carry its own.
SecretJson credential_json(const UnknownCredential& c) { return kept_json(c.json); }

}  // namespace

SecretJson to_json(const EditableField& field) {
  Object o;
  o.bytes("id", field.id);
  // A type the model does not know is written back under the name kept in unknownType, such as
  // "x-type". The string_view cast avoids copying that name.
  o.text("fieldType", field.fieldType == FieldType::Unknown ? std::string_view(field.unknownType)
                                                            : field_type_name(field.fieldType));
  o.add("value", value_text(field.value));
  o.text("label", field.label).extensions(field.extensions);
  return o.take();
}

SecretJson to_json(const Credential& credential) {
  // The overload is chosen at compile time for each alternative, so a credential kind without a
  // credential_json does not build.
  return std::visit([](const auto& c) { return credential_json(c); }, credential);
}

SecretJson to_json(const Item& item) {
  Object o;
  o.bytes("id", item.id).number("creationAt", item.creationAt).number("modifiedAt", item.modifiedAt);
  o.text("title", item.title).text("subtitle", item.subtitle);
  // Tests presence, not truth: a favorite that is set to false is still written, here as a real
  // JSON boolean.
  if (item.favorite) o.add("favorite", *item.favorite);
  if (item.scope) {
    Object scope;
    scope.list("urls", item.scope->urls).list("androidApps", item.scope->androidApps);
    o.add("scope", scope.take());
  }
  o.list("credentials", item.credentials).list("tags", item.tags).extensions(item.extensions);
  return o.take();
}

SecretJson to_json(const Collection& collection) {
  Object o;
  o.bytes("id", collection.id).number("creationAt", collection.creationAt);
  o.number("modifiedAt", collection.modifiedAt).text("title", collection.title).text("subtitle", collection.subtitle);
  // Sub-collections come back through list into this same function, so the call depth follows the
  // nesting of the collections.
  o.list("items", collection.items).list("subCollections", collection.subCollections);
  o.extensions(collection.extensions);
  return o.take();
}

SecretJson to_json(const Account& account) {
  Object o;
  o.bytes("id", account.id).text("username", account.username).text("email", account.email);
  o.text("fullName", account.fullName).list("collections", account.collections).list("items", account.items);
  o.extensions(account.extensions);
  return o.take();
}

SecretJson to_json(const Header& header) {
  // The version is its own object, finished first so that it can open the header.
  Object version;
  version.number("major", header.version.major).number("minor", header.version.minor);
  Object o;
  o.add("version", version.take()).text("exporterRpId", header.exporterRpId);
  o.text("exporterDisplayName", header.exporterDisplayName).number("timestamp", header.timestamp);
  o.list("accounts", header.accounts);
  return o.take();
}

std::string exception_text(const nlohmann::json::exception& e) {
  std::string_view what = e.what();
  // For "[json.exception.type_error.316] invalid..." the first "] " is at index 30, so 32
  // characters are dropped and the text starts at "invalid". A message without that prefix is
  // returned whole.
  if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos) {
    what.remove_prefix(close + 2);
  }
  // Copies the text, because the view points into the exception, which the caller may soon
  // destroy.
  return std::string(what);
}

// Succeeds with the whole text or fails with none of it. Only nlohmann's exceptions are
// translated; others, such as std::bad_alloc, pass through to the caller.
std::expected<base::SecretString, CxfError> write_payload(const Header& header) {
  try {
    // dump() without arguments writes no extra spacing and uses the strict handler, which throws
    // on bytes that are not UTF-8. The conversion of strings is thus checked here, not while the
    // tree is built.
    return to_json(header).dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(CxfError::serialization(exception_text(e)));
  }
}

}  // namespace cxf
