/*
 * Translates between the model's enums and credential types and the names the format uses for
 * them. Field types and Wi-Fi security types go both ways through tables indexed by enum value,
 * while a credential's name is chosen at compile time from its variant alternative. Unrecognised
 * names map to a catch-all value instead of failing.
 */
#include "common/cxf/model.h"

#include <array>
#include <type_traits>

namespace cxf {
namespace {

// Indexed by FieldType, so the order must follow the enum: Date is 5 and finds "date". Unknown, at
// 10, lies just past the end.
constexpr std::array<std::string_view, 10> kFieldTypeNames = {
    "string",       "concealed-string",
    "email",        "number",
    "boolean",      "date",
    "year-month",   "subdivision-code",
    "country-code", "wifi-network-security-type",
};

// Indexed by WifiNetworkSecurity::Name in the same order; Other, at 5, has no entry.
constexpr std::array<std::string_view, 5> kSecurityNames = {"unsecured", "wpa-personal", "wpa2-personal",
                                                            "wpa3-personal", "wep"};

// A type without a branch yields an empty name and still compiles, so a new credential type needs
// its branch here.
template <class T>
constexpr std::string_view type_of() {
  if constexpr (std::is_same_v<T, AddressCredential>)
    return "address";
  else if constexpr (std::is_same_v<T, ApiKeyCredential>)
    return "api-key";
  else if constexpr (std::is_same_v<T, BasicAuthCredential>)
    return "basic-auth";
  else if constexpr (std::is_same_v<T, CreditCardCredential>)
    return "credit-card";
  else if constexpr (std::is_same_v<T, CustomFieldsCredential>)
    return "custom-fields";
  else if constexpr (std::is_same_v<T, DriversLicenseCredential>)
    return "drivers-license";
  else if constexpr (std::is_same_v<T, IdentityDocumentCredential>)
    return "identity-document";
  else if constexpr (std::is_same_v<T, NoteCredential>)
    return "note";
  else if constexpr (std::is_same_v<T, PasskeyCredential>)
    return "passkey";
  else if constexpr (std::is_same_v<T, PassportCredential>)
    return "passport";
  else if constexpr (std::is_same_v<T, PersonNameCredential>)
    return "person-name";
  else if constexpr (std::is_same_v<T, SshKeyCredential>)
    return "ssh-key";
  else if constexpr (std::is_same_v<T, TotpCredential>)
    return "totp";
  else if constexpr (std::is_same_v<T, WifiCredential>)
    return "wifi";
  else if constexpr (std::is_same_v<T, FileCredential>)
    return "file";
  else if constexpr (std::is_same_v<T, GeneratedPasswordCredential>)
    return "generated-password";
  else if constexpr (std::is_same_v<T, ItemReferenceCredential>)
    return "item-reference";
  else
    return {};
}

}  // namespace

std::string_view field_type_name(FieldType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kFieldTypeNames.size() ? kFieldTypeNames[index] : std::string_view();
}

// The match is exact and case-sensitive.
FieldType field_type_of(std::string_view name) {
  for (std::size_t i = 0; i < kFieldTypeNames.size(); ++i) {
    if (kFieldTypeNames[i] == name) return static_cast<FieldType>(i);
  }
  return FieldType::Unknown;
}

// Other must be handled before the table lookup, which it would overrun. Its result points into
// `security` and is valid only as long as that object's text.
std::string_view security_text(const WifiNetworkSecurity& security) {
  if (security.name == WifiNetworkSecurity::Other) return security.other;
  return kSecurityNames[security.name];
}

WifiNetworkSecurity security_of(std::string_view text) {
  for (std::size_t i = 0; i < kSecurityNames.size(); ++i) {
    if (kSecurityNames[i] == text) return {static_cast<WifiNetworkSecurity::Name>(i), {}};
  }
  return {WifiNetworkSecurity::Other, std::string(text)};
}

// For an unknown credential the view points into the credential itself; the other names are
// literals.
std::string_view credential_type(const Credential& credential) {
  return std::visit(
      [](const auto& c) -> std::string_view {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, UnknownCredential>) {
          return c.type;
        } else {
          return type_of<T>();
        }
      },
      credential);
}

// Stores the text as it is, without parsing: a Date field made here holds a SecretString, not a
// calendar date.
EditableField text_field(FieldType type, std::string_view value) {
  EditableField field;
  field.fieldType = type;
  field.value = base::secret_string(value);
  return field;
}

}  // namespace cxf
