#pragma once

// The core library's item records: what a user keeps in one item. They mirror the stored item
// message field for field (types/protos/item/item_v1); fields are declared in the order in which
// they cross the API, and each enumeration case has the number of the stored value of the same
// name. Records are plain values: copies are deep, equality is field by field. Every field has a
// default, so designated initializers may name only the fields they set.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/secret_bytes.h"

namespace models {

// A custom field's value; the payload of each case is its value.
struct ExtraFieldText {
  std::string value{};
  friend bool operator==(const ExtraFieldText&, const ExtraFieldText&) = default;
};
struct ExtraFieldTotp {
  std::string value{};  // a one-time-code URI
  friend bool operator==(const ExtraFieldTotp&, const ExtraFieldTotp&) = default;
};
struct ExtraFieldHidden {
  std::string value{};
  friend bool operator==(const ExtraFieldHidden&, const ExtraFieldHidden&) = default;
};
struct ExtraFieldTimestamp {
  std::int64_t value = 0;  // whole seconds since 1970-01-01T00:00:00Z
  friend bool operator==(const ExtraFieldTimestamp&, const ExtraFieldTimestamp&) = default;
};

// Cases in API order: text, totp, hidden, timestamp.
using ItemExtraFieldContent = std::variant<ExtraFieldText, ExtraFieldTotp, ExtraFieldHidden, ExtraFieldTimestamp>;

struct ItemExtraField {
  std::string name{};
  ItemExtraFieldContent content{};
  friend bool operator==(const ItemExtraField&, const ItemExtraField&) = default;
};

struct CustomSection {
  std::string sectionName{};
  std::vector<ItemExtraField> sectionFields{};
  friend bool operator==(const CustomSection&, const CustomSection&) = default;
};

// `default` is a C++ keyword, hence `default_`.
enum class AutofillUrlMode : std::int32_t {
  default_ = 0,
  exact = 1,
  never = 2,
  startWith = 3,
  pattern = 4,
  regularExpression = 5,
  exactPath = 6,
};

struct AutofillUrl {
  std::string url{};
  AutofillUrlMode mode = AutofillUrlMode::default_;
  friend bool operator==(const AutofillUrl&, const AutofillUrl&) = default;
};

struct PasskeyCreationData {
  std::string osName{};
  std::string osVersion{};
  std::string deviceName{};
  std::string appVersion{};
  friend bool operator==(const PasskeyCreationData&, const PasskeyCreationData&) = default;
};

struct Passkey {
  std::string keyId{};
  base::SecretBytes content{};  // the stored passkey, private key included; opaque here
  std::string domain{};
  std::string rpId{};
  std::string rpName{};
  std::string userName{};
  std::string userDisplayName{};
  std::vector<std::uint8_t> userId{};
  std::uint32_t createTime = 0;
  std::string note{};
  std::vector<std::uint8_t> credentialId{};
  std::vector<std::uint8_t> userHandle{};
  std::optional<PasskeyCreationData> creationData{};
  friend bool operator==(const Passkey&, const Passkey&) = default;
};

struct NoteItem {
  friend bool operator==(const NoteItem&, const NoteItem&) = default;
};

struct AliasItem {
  friend bool operator==(const AliasItem&, const AliasItem&) = default;
};

struct LoginItem {
  std::string email{};
  std::string username{};
  std::string password{};
  std::vector<std::string> urls{};
  std::string totpUri{};  // empty when none
  std::vector<Passkey> passkeys{};
  std::vector<AutofillUrl> autofillUrls{};
  friend bool operator==(const LoginItem&, const LoginItem&) = default;
};

enum class CardType : std::int32_t {
  unspecified = 0,
  other = 1,
  visa = 2,
  mastercard = 3,
  americanExpress = 4,
};

struct CreditCardItem {
  std::string cardholderName{};
  CardType cardType = CardType::unspecified;
  std::string number{};
  std::string verificationNumber{};
  std::string expirationDate{};
  std::string pin{};
  friend bool operator==(const CreditCardItem&, const CreditCardItem&) = default;
};

// Field n is stored as field number n of the identity message.
struct IdentityItem {
  std::string fullName{};
  std::string email{};
  std::string phoneNumber{};
  std::string firstName{};
  std::string middleName{};
  std::string lastName{};
  std::string birthdate{};
  std::string gender{};
  std::vector<ItemExtraField> extraPersonalDetails{};
  std::string organization{};
  std::string streetAddress{};
  std::string zipOrPostalCode{};
  std::string city{};
  std::string stateOrProvince{};
  std::string countryOrRegion{};
  std::string floor{};
  std::string county{};
  std::vector<ItemExtraField> extraAddressDetails{};
  std::string socialSecurityNumber{};
  std::string passportNumber{};
  std::string licenseNumber{};
  std::string website{};
  std::string xHandle{};
  std::string secondPhoneNumber{};
  std::string linkedin{};
  std::string reddit{};
  std::string facebook{};
  std::string yahoo{};
  std::string instagram{};
  std::vector<ItemExtraField> extraContactDetails{};
  std::string company{};
  std::string jobTitle{};
  std::string personalWebsite{};
  std::string workPhoneNumber{};
  std::string workEmail{};
  std::vector<ItemExtraField> extraWorkDetails{};
  std::vector<CustomSection> extraSections{};
  friend bool operator==(const IdentityItem&, const IdentityItem&) = default;
};

// Every text member of an identity, in declaration order.
inline constexpr std::array<std::string IdentityItem::*, 32> kIdentityTexts = {
    &IdentityItem::fullName,
    &IdentityItem::email,
    &IdentityItem::phoneNumber,
    &IdentityItem::firstName,
    &IdentityItem::middleName,
    &IdentityItem::lastName,
    &IdentityItem::birthdate,
    &IdentityItem::gender,
    &IdentityItem::organization,
    &IdentityItem::streetAddress,
    &IdentityItem::zipOrPostalCode,
    &IdentityItem::city,
    &IdentityItem::stateOrProvince,
    &IdentityItem::countryOrRegion,
    &IdentityItem::floor,
    &IdentityItem::county,
    &IdentityItem::socialSecurityNumber,
    &IdentityItem::passportNumber,
    &IdentityItem::licenseNumber,
    &IdentityItem::website,
    &IdentityItem::xHandle,
    &IdentityItem::secondPhoneNumber,
    &IdentityItem::linkedin,
    &IdentityItem::reddit,
    &IdentityItem::facebook,
    &IdentityItem::yahoo,
    &IdentityItem::instagram,
    &IdentityItem::company,
    &IdentityItem::jobTitle,
    &IdentityItem::personalWebsite,
    &IdentityItem::workPhoneNumber,
    &IdentityItem::workEmail,
};

struct SshKeyItem {
  std::string privateKey{};
  std::string publicKey{};
  std::vector<CustomSection> sections{};
  friend bool operator==(const SshKeyItem&, const SshKeyItem&) = default;
};

enum class WifiSecurity : std::int32_t {
  unspecifiedWifiSecurity = 0,
  wpa = 1,
  wpa2 = 2,
  wpa3 = 3,
  wep = 4,
};

struct WifiItem {
  std::string ssid{};
  std::string password{};
  WifiSecurity security = WifiSecurity::unspecifiedWifiSecurity;
  std::vector<CustomSection> sections{};
  friend bool operator==(const WifiItem&, const WifiItem&) = default;
};

struct CustomItem {
  std::vector<CustomSection> sections{};
  friend bool operator==(const CustomItem&, const CustomItem&) = default;
};

// Cases in API order: note, login, alias, creditCard, identity, sshKey, wifi, custom.
using ItemContent =
    std::variant<NoteItem, LoginItem, AliasItem, CreditCardItem, IdentityItem, SshKeyItem, WifiItem, CustomItem>;

struct AllowedAndroidApp {
  std::string packageName{};
  std::vector<std::string> hashes{};
  std::string appName{};
  friend bool operator==(const AllowedAndroidApp&, const AllowedAndroidApp&) = default;
};

struct AndroidSpecific {
  std::vector<AllowedAndroidApp> allowedApps{};
  friend bool operator==(const AndroidSpecific&, const AndroidSpecific&) = default;
};

struct PlatformSpecific {
  std::optional<AndroidSpecific> android{};
  friend bool operator==(const PlatformSpecific&, const PlatformSpecific&) = default;
};

struct ItemData {
  std::string title{};
  std::string note{};
  std::string itemUuid{};  // kept verbatim
  ItemContent content{};
  std::vector<ItemExtraField> extraFields{};
  std::optional<PlatformSpecific> platformSpecific{};
  std::optional<std::vector<std::uint8_t>> customIcon{};  // present-but-empty differs from absent
  friend bool operator==(const ItemData&, const ItemData&) = default;
};

}  // namespace models
