#pragma once

// The data model of the FIDO Credential Exchange Format (CXF v1.0, draft of 2025-03-13): one
// struct per CXF object, members named and ordered as the standard names and orders them, an
// absent optional member as std::nullopt. The export fills it and the writer (writer.h) turns it
// into JSON; the import reads payloads into it (reader.h).
//
// Identifiers are byte strings (base64url in JSON); keys and shared secrets are
// base::SecretBytes, editable-field values and other secret texts base::SecretString. A
// credential of a type this model does not know keeps its "type" and its whole JSON text.
// Extensions are kept as their JSON text too: nothing here reads them.

#include <date/date.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/base/secret_string.h"

namespace cxf {

using Bytes = std::vector<std::uint8_t>;
using base::SecretBytes;
using base::SecretString;

// An optional member held on the heap: eight bytes when absent, so that the many optional
// fields of a credential do not make every credential of the variant as large as the largest
// one. Copies are deep; equality compares the values.
template <class T>
class Optional {
 public:
  Optional() = default;
  Optional(std::nullopt_t) {}                                           // NOLINT: as std::optional
  Optional(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: as std::optional
  Optional(std::optional<T> value)                                      // NOLINT: as std::optional
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  Optional(const Optional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  Optional(Optional&&) noexcept = default;
  Optional& operator=(const Optional& other) {
    if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
    return *this;
  }
  Optional& operator=(Optional&&) noexcept = default;
  ~Optional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  friend bool operator==(const Optional& a, const Optional& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
  }
  friend bool operator==(const Optional& a, std::nullopt_t) { return !a; }

 private:
  std::unique_ptr<T> value_;
};

// An "extensions" entry: its "name" when it has a string one, and the entry's JSON text.
struct Extension {
  std::optional<std::string> name{};
  SecretString json{};
  friend bool operator==(const Extension&, const Extension&) = default;
};

// Field types of an editable field, in the standard's order; Unknown for any other text.
enum class FieldType : std::uint8_t {
  String,
  ConcealedString,
  Email,
  Number,
  Boolean,
  Date,
  YearMonth,
  SubdivisionCode,
  CountryCode,
  WifiNetworkSecurityType,
  Unknown,
};

// "string", "concealed-string", ..., "wifi-network-security-type"; empty for Unknown.
std::string_view field_type_name(FieldType type);
// Unknown for a text that names none of them.
FieldType field_type_of(std::string_view name);

struct YearMonth {
  std::uint16_t year = 0;
  std::uint8_t month = 1;  // 1 to 12
  friend bool operator==(const YearMonth&, const YearMonth&) = default;
};

// A "wifi-network-security-type" value: one of the five names, or Other with its text.
struct WifiNetworkSecurity {
  enum Name : std::uint8_t { Unsecured, WpaPersonal, Wpa2Personal, Wpa3Personal, Wep, Other };
  Name name = Unsecured;
  std::string other{};  // the text, for Other
  friend bool operator==(const WifiNetworkSecurity&, const WifiNetworkSecurity&) = default;
};

// "unsecured", "wpa-personal", "wpa2-personal", "wpa3-personal", "wep"; Other's own text.
std::string_view security_text(const WifiNetworkSecurity& security);
WifiNetworkSecurity security_of(std::string_view text);

// An editable field's value, typed after its field type: a boolean, a calendar date, a year
// and month or a Wi-Fi security type when the field's type says so and the text reads as one;
// the text otherwise (the value of a string-like type, of an unknown type, or one that does
// not read as its type).
using FieldValue = std::variant<SecretString, bool, date::year_month_day, YearMonth, WifiNetworkSecurity>;

struct EditableField {
  Optional<Bytes> id{};
  FieldType fieldType = FieldType::String;
  std::string unknownType{};  // the "fieldType" text when fieldType is Unknown
  FieldValue value{};
  std::optional<std::string> label{};
  Optional<std::vector<Extension>> extensions{};
  friend bool operator==(const EditableField&, const EditableField&) = default;
};

using Field = Optional<EditableField>;

struct AddressCredential {
  Field streetAddress{}, postalCode{}, city{}, territory{}, country{}, tel{};
  friend bool operator==(const AddressCredential&, const AddressCredential&) = default;
};

struct ApiKeyCredential {
  Field key{}, username{}, keyType{}, url{}, validFrom{}, expiryDate{};
  friend bool operator==(const ApiKeyCredential&, const ApiKeyCredential&) = default;
};

struct BasicAuthCredential {
  Field username{}, password{};
  friend bool operator==(const BasicAuthCredential&, const BasicAuthCredential&) = default;
};

struct CreditCardCredential {
  Field number{}, fullName{}, cardType{}, verificationNumber{}, pin{}, expiryDate{}, validFrom{};
  friend bool operator==(const CreditCardCredential&, const CreditCardCredential&) = default;
};

struct CustomFieldsCredential {
  Optional<Bytes> id{};
  std::optional<std::string> label{};
  std::vector<EditableField> fields{};
  Optional<std::vector<Extension>> extensions{};
  friend bool operator==(const CustomFieldsCredential&, const CustomFieldsCredential&) = default;
};

struct DriversLicenseCredential {
  Field fullName{}, birthDate{}, issueDate{}, expiryDate{}, issuingAuthority{}, territory{}, country{}, licenseNumber{},
      licenseClass{};
  friend bool operator==(const DriversLicenseCredential&, const DriversLicenseCredential&) = default;
};

struct IdentityDocumentCredential {
  Field issuingCountry{}, documentNumber{}, identificationNumber{}, nationality{}, fullName{}, birthDate{},
      birthPlace{}, sex{}, issueDate{}, expiryDate{}, issuingAuthority{};
  friend bool operator==(const IdentityDocumentCredential&, const IdentityDocumentCredential&) = default;
};

struct NoteCredential {
  EditableField content{};
  friend bool operator==(const NoteCredential&, const NoteCredential&) = default;
};

struct Fido2HmacCredentials {
  std::string algorithm{};  // "hmac-sha256"
  SecretBytes credWithUV{};
  SecretBytes credWithoutUV{};
  friend bool operator==(const Fido2HmacCredentials&, const Fido2HmacCredentials&) = default;
};

// Only "hmacCredentials" is modelled; the other members are not read.
struct Fido2Extensions {
  std::optional<Fido2HmacCredentials> hmacCredentials{};
  friend bool operator==(const Fido2Extensions&, const Fido2Extensions&) = default;
};

struct PasskeyCredential {
  Bytes credentialId{};
  std::string rpId{};
  std::string username{};
  std::string userDisplayName{};
  Bytes userHandle{};
  SecretBytes key{};  // PKCS#8 DER
  Optional<Fido2Extensions> fido2Extensions{};
  friend bool operator==(const PasskeyCredential&, const PasskeyCredential&) = default;
};

struct PassportCredential {
  Field issuingCountry{}, passportType{}, passportNumber{}, nationalIdentificationNumber{}, nationality{}, fullName{},
      birthDate{}, birthPlace{}, sex{}, issueDate{}, expiryDate{}, issuingAuthority{};
  friend bool operator==(const PassportCredential&, const PassportCredential&) = default;
};

struct PersonNameCredential {
  Field title{}, given{}, givenInformal{}, given2{}, surnamePrefix{}, surname{}, surname2{}, credentials{},
      generation{};
  friend bool operator==(const PersonNameCredential&, const PersonNameCredential&) = default;
};

struct SshKeyCredential {
  std::string keyType{};     // the OpenSSH algorithm name
  SecretBytes privateKey{};  // PKCS#8 DER
  std::optional<std::string> keyComment{};
  Field creationDate{}, expiryDate{}, keyGenerationSource{};
  friend bool operator==(const SshKeyCredential&, const SshKeyCredential&) = default;
};

struct TotpCredential {
  SecretBytes secret{};  // Base32 in JSON
  std::uint8_t period = 30;
  std::uint8_t digits = 6;
  std::optional<std::string> username{};
  std::string algorithm{};  // "sha1", "sha256", "sha512" or another text
  std::optional<std::string> issuer{};
  friend bool operator==(const TotpCredential&, const TotpCredential&) = default;
};

struct WifiCredential {
  Field ssid{}, networkSecurityType{}, passphrase{}, hidden{};
  friend bool operator==(const WifiCredential&, const WifiCredential&) = default;
};

// Credentials read by their type alone.
struct FileCredential {
  friend bool operator==(const FileCredential&, const FileCredential&) = default;
};
struct ItemReferenceCredential {
  friend bool operator==(const ItemReferenceCredential&, const ItemReferenceCredential&) = default;
};

struct GeneratedPasswordCredential {
  SecretString password{};
  friend bool operator==(const GeneratedPasswordCredential&, const GeneratedPasswordCredential&) = default;
};

struct UnknownCredential {
  std::string type{};
  SecretString json{};  // the whole credential object as it stood in the payload
  friend bool operator==(const UnknownCredential&, const UnknownCredential&) = default;
};

// The first fourteen alternatives are in the order of the credential-kind codes (address 0 ...
// wifi 13): a credential's kind code is its index there, 14 for the rest.
using Credential =
    std::variant<AddressCredential, ApiKeyCredential, BasicAuthCredential, CreditCardCredential, CustomFieldsCredential,
                 DriversLicenseCredential, IdentityDocumentCredential, NoteCredential, PasskeyCredential,
                 PassportCredential, PersonNameCredential, SshKeyCredential, TotpCredential, WifiCredential,
                 FileCredential, GeneratedPasswordCredential, ItemReferenceCredential, UnknownCredential>;

// The "type" of a credential: "address", ..., "wifi", "file", "generated-password",
// "item-reference", or an unknown credential's own type.
std::string_view credential_type(const Credential& credential);

struct AndroidAppCertificate {
  std::optional<Bytes> fingerprint{};
  std::optional<std::string> hashAlgorithm{};
  friend bool operator==(const AndroidAppCertificate&, const AndroidAppCertificate&) = default;
};

struct AndroidAppId {
  std::optional<std::string> bundleId{};
  std::optional<AndroidAppCertificate> certificate{};
  std::optional<std::string> name{};
  friend bool operator==(const AndroidAppId&, const AndroidAppId&) = default;
};

struct CredentialScope {
  std::vector<std::string> urls{};
  std::vector<AndroidAppId> androidApps{};
  friend bool operator==(const CredentialScope&, const CredentialScope&) = default;
};

struct Item {
  Bytes id{};
  std::optional<std::uint64_t> creationAt{};
  std::optional<std::uint64_t> modifiedAt{};
  std::string title{};
  std::optional<std::string> subtitle{};
  std::optional<bool> favorite{};
  std::optional<CredentialScope> scope{};
  std::vector<Credential> credentials{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<std::vector<Extension>> extensions{};
  friend bool operator==(const Item&, const Item&) = default;
};

struct LinkedItem {
  Bytes item{};
  std::optional<Bytes> account{};
  friend bool operator==(const LinkedItem&, const LinkedItem&) = default;
};

struct Collection {
  Bytes id{};
  std::optional<std::uint64_t> creationAt{};
  std::optional<std::uint64_t> modifiedAt{};
  std::string title{};
  std::optional<std::string> subtitle{};
  std::vector<LinkedItem> items{};
  std::optional<std::vector<Collection>> subCollections{};
  std::optional<std::vector<Extension>> extensions{};
  friend bool operator==(const Collection&, const Collection&) = default;
};

struct Account {
  Bytes id{};
  std::string username{};
  std::string email{};
  std::optional<std::string> fullName{};
  std::vector<Collection> collections{};
  std::vector<Item> items{};
  std::optional<std::vector<Extension>> extensions{};
  friend bool operator==(const Account&, const Account&) = default;
};

struct Version {
  std::uint8_t major = 1;
  std::uint8_t minor = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

struct Header {
  Version version{};
  std::string exporterRpId{};
  std::string exporterDisplayName{};
  std::uint64_t timestamp = 0;
  std::vector<Account> accounts{};
  friend bool operator==(const Header&, const Header&) = default;
};

// Convenience for the mappings: a field of `type` holding `value`.
EditableField text_field(FieldType type, std::string_view value);

}  // namespace cxf
