// Conversion between the item records (types/models/item.h) and the item message.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include <openssl/crypto.h>

#include "types/protos/item/item_v1/item_v1.h"

namespace item_v1 {
namespace {

using google::protobuf::RepeatedPtrField;

// The conversions below cast these enums by number in both directions, so the numbers on the two
// sides have to agree. The three values named here are also the upper bounds passed to
// listed_or_zero when reading; if one moves on one side alone, the build stops.
static_assert(std::to_underlying(models::CardType::americanExpress) == murvane_kelto_item_v1::AmericanExpress);
static_assert(std::to_underlying(models::WifiSecurity::wep) == murvane_kelto_item_v1::WEP);
static_assert(std::to_underlying(models::AutofillUrlMode::exactPath) == AutofillUrl::ExactPath);

// One identity text: the record's member and the message's accessors of the same number.
struct IdentityText {
  // One table entry serves both directions: build_identity pairs this member with the mutable
  // accessor, read_identity with the const one.
  std::string models::IdentityItem::*record;
  // Reading goes through the const accessor because the mutable one would allocate a string for a
  // text that is not set.
  const std::string& (ItemIdentity::*get)() const;
  std::string* (ItemIdentity::*message)();
};

// The 32 identity texts; the five lists are converted apart.
constexpr IdentityText kIdentityTexts[] = {
    {&models::IdentityItem::fullName, &ItemIdentity::full_name, &ItemIdentity::mutable_full_name},
    {&models::IdentityItem::email, &ItemIdentity::email, &ItemIdentity::mutable_email},
    {&models::IdentityItem::phoneNumber, &ItemIdentity::phone_number, &ItemIdentity::mutable_phone_number},
    {&models::IdentityItem::firstName, &ItemIdentity::first_name, &ItemIdentity::mutable_first_name},
    {&models::IdentityItem::middleName, &ItemIdentity::middle_name, &ItemIdentity::mutable_middle_name},
    {&models::IdentityItem::lastName, &ItemIdentity::last_name, &ItemIdentity::mutable_last_name},
    {&models::IdentityItem::birthdate, &ItemIdentity::birthdate, &ItemIdentity::mutable_birthdate},
    {&models::IdentityItem::gender, &ItemIdentity::gender, &ItemIdentity::mutable_gender},
    {&models::IdentityItem::organization, &ItemIdentity::organization, &ItemIdentity::mutable_organization},
    {&models::IdentityItem::streetAddress, &ItemIdentity::street_address, &ItemIdentity::mutable_street_address},
    {&models::IdentityItem::zipOrPostalCode, &ItemIdentity::zip_or_postal_code,
     &ItemIdentity::mutable_zip_or_postal_code},
    {&models::IdentityItem::city, &ItemIdentity::city, &ItemIdentity::mutable_city},
    {&models::IdentityItem::stateOrProvince, &ItemIdentity::state_or_province,
     &ItemIdentity::mutable_state_or_province},
    {&models::IdentityItem::countryOrRegion, &ItemIdentity::country_or_region,
     &ItemIdentity::mutable_country_or_region},
    {&models::IdentityItem::floor, &ItemIdentity::floor, &ItemIdentity::mutable_floor},
    {&models::IdentityItem::county, &ItemIdentity::county, &ItemIdentity::mutable_county},
    {&models::IdentityItem::socialSecurityNumber, &ItemIdentity::social_security_number,
     &ItemIdentity::mutable_social_security_number},
    {&models::IdentityItem::passportNumber, &ItemIdentity::passport_number, &ItemIdentity::mutable_passport_number},
    {&models::IdentityItem::licenseNumber, &ItemIdentity::license_number, &ItemIdentity::mutable_license_number},
    {&models::IdentityItem::website, &ItemIdentity::website, &ItemIdentity::mutable_website},
    {&models::IdentityItem::xHandle, &ItemIdentity::x_handle, &ItemIdentity::mutable_x_handle},
    {&models::IdentityItem::secondPhoneNumber, &ItemIdentity::second_phone_number,
     &ItemIdentity::mutable_second_phone_number},
    {&models::IdentityItem::linkedin, &ItemIdentity::linkedin, &ItemIdentity::mutable_linkedin},
    {&models::IdentityItem::reddit, &ItemIdentity::reddit, &ItemIdentity::mutable_reddit},
    {&models::IdentityItem::facebook, &ItemIdentity::facebook, &ItemIdentity::mutable_facebook},
    {&models::IdentityItem::yahoo, &ItemIdentity::yahoo, &ItemIdentity::mutable_yahoo},
    {&models::IdentityItem::instagram, &ItemIdentity::instagram, &ItemIdentity::mutable_instagram},
    {&models::IdentityItem::company, &ItemIdentity::company, &ItemIdentity::mutable_company},
    {&models::IdentityItem::jobTitle, &ItemIdentity::job_title, &ItemIdentity::mutable_job_title},
    {&models::IdentityItem::personalWebsite, &ItemIdentity::personal_website, &ItemIdentity::mutable_personal_website},
    {&models::IdentityItem::workPhoneNumber, &ItemIdentity::work_phone_number,
     &ItemIdentity::mutable_work_phone_number},
    {&models::IdentityItem::workEmail, &ItemIdentity::work_email, &ItemIdentity::mutable_work_email},
};

// ---- record to message ----

// Sets a text field only when the value is not empty: asking libprotobuf for a mutable string
// allocates one even for the default.
template <class M, class Setter>
void put(M& message, Setter setter, const std::string& value) {
  // Setter is a pointer to one of the mutable_ accessors, called only after the test. A skipped
  // field keeps its empty default and reads back as an empty text.
  if (!value.empty()) (message.*setter)()->assign(value);
}

// Protobuf holds a bytes field in a std::string. The explicit length keeps zero bytes inside the
// data from ending it early. Unlike put, this has no test for empty input: callers that want an
// empty value left unset test first, while the custom icon relies on being set even when empty.
void put_bytes(std::string* target, const auto& bytes) {
  target->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void build_extra_field(const models::ItemExtraField& field, ExtraField& out) {
  put(out, &ExtraField::mutable_field_name, field.name);
  // The variant's alternative picks the arm of the message's oneof. Calling mutable_totp() or
  // mutable_hidden() selects the arm even if put then writes nothing, so an empty hidden field
  // reads back as hidden and not as the empty text that read_extra_field gives for missing
  // content.
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, models::ExtraFieldText>) {
          put(*out.mutable_text(), &ExtraTextField::mutable_content, value.value);
        } else if constexpr (std::is_same_v<T, models::ExtraFieldTotp>) {
          put(*out.mutable_totp(), &ExtraTotp::mutable_totp_uri, value.value);
        } else if constexpr (std::is_same_v<T, models::ExtraFieldHidden>) {
          put(*out.mutable_hidden(), &ExtraHiddenField::mutable_content, value.value);
        } else {
          // The outer timestamp is the oneof's arm and the inner one the time value inside it;
          // only its seconds are set.
          out.mutable_timestamp()->mutable_timestamp()->set_seconds(value.value);
        }
      },
      field.content);
}

// Add() returns a new element owned by the list, which is filled in place, so the order of the
// fields is kept and nothing is copied twice.
void build_extra_fields(const std::vector<models::ItemExtraField>& fields, RepeatedPtrField<ExtraField>& out) {
  out.Reserve(static_cast<int>(fields.size()));
  for (const auto& field : fields) build_extra_field(field, *out.Add());
}

void build_sections(const std::vector<models::CustomSection>& sections, RepeatedPtrField<CustomSection>& out) {
  out.Reserve(static_cast<int>(sections.size()));
  for (const auto& section : sections) {
    // The element is added before its name is looked at, so a section with no name and no fields
    // still takes its place in the list.
    CustomSection& stored = *out.Add();
    put(stored, &CustomSection::mutable_section_name, section.sectionName);
    build_extra_fields(section.sectionFields, *stored.mutable_section_fields());
  }
}

// Empty texts and byte strings are left unset, and read_passkey turns them back into empty values.
// The record is copied from and stays intact, so its key bytes then exist in the message as well.
void build_passkey(const models::Passkey& passkey, Passkey& out) {
  put(out, &Passkey::mutable_key_id, passkey.keyId);
  if (!passkey.content.empty()) put_bytes(out.mutable_content(), passkey.content);
  put(out, &Passkey::mutable_domain, passkey.domain);
  put(out, &Passkey::mutable_rp_id, passkey.rpId);
  put(out, &Passkey::mutable_rp_name, passkey.rpName);
  put(out, &Passkey::mutable_user_name, passkey.userName);
  put(out, &Passkey::mutable_user_display_name, passkey.userDisplayName);
  if (!passkey.userId.empty()) put_bytes(out.mutable_user_id(), passkey.userId);
  // Setting a number allocates nothing, so it needs no test as the texts do.
  out.set_create_time(passkey.createTime);
  put(out, &Passkey::mutable_note, passkey.note);
  if (!passkey.credentialId.empty()) put_bytes(out.mutable_credential_id(), passkey.credentialId);
  if (!passkey.userHandle.empty()) put_bytes(out.mutable_user_handle(), passkey.userHandle);
  if (passkey.creationData) {
    // mutable_creation_data() marks the submessage present even when all four texts are empty,
    // which keeps "present but empty" apart from "absent" when read back.
    PasskeyCreationData& data = *out.mutable_creation_data();
    put(data, &PasskeyCreationData::mutable_os_name, passkey.creationData->osName);
    put(data, &PasskeyCreationData::mutable_os_version, passkey.creationData->osVersion);
    put(data, &PasskeyCreationData::mutable_device_name, passkey.creationData->deviceName);
    put(data, &PasskeyCreationData::mutable_app_version, passkey.creationData->appVersion);
  }
}

void build_login(const models::LoginItem& login, ItemLogin& out) {
  put(out, &ItemLogin::mutable_item_email, login.email);
  put(out, &ItemLogin::mutable_password, login.password);
  out.mutable_urls()->Reserve(static_cast<int>(login.urls.size()));
  // Added without a test for empty, so the list keeps its length and positions; an empty URL stays
  // an empty entry.
  for (const auto& url : login.urls) out.add_urls(url);
  put(out, &ItemLogin::mutable_totp_uri, login.totpUri);
  out.mutable_passkeys()->Reserve(static_cast<int>(login.passkeys.size()));
  for (const auto& passkey : login.passkeys) build_passkey(passkey, *out.add_passkeys());
  put(out, &ItemLogin::mutable_item_username, login.username);
  // Without autofill rules, every URL is stored as one with the default mode, so that readers
  // that only look at the rules still see the login's addresses.
  if (!login.autofillUrls.empty()) {
    out.mutable_autofill_urls()->Reserve(static_cast<int>(login.autofillUrls.size()));
    for (const auto& rule : login.autofillUrls) {
      AutofillUrl& stored = *out.add_autofill_urls();
      put(stored, &AutofillUrl::mutable_url, rule.url);
      // Cast by number; the static_assert on exactPath above guards the match.
      stored.set_mode(static_cast<AutofillUrl::Mode>(std::to_underlying(rule.mode)));
    }
  } else {
    out.mutable_autofill_urls()->Reserve(static_cast<int>(login.urls.size()));
    // The mode is left unset here, which reads as its default. A record with two URLs and no rules
    // therefore comes back from read_login with two rules, not with an empty list.
    for (const auto& url : login.urls) put(*out.add_autofill_urls(), &AutofillUrl::mutable_url, url);
  }
}

void build_identity(const models::IdentityItem& identity, ItemIdentity& out) {
  // The table drives the plain texts: each entry names the record's member to read and the
  // accessor put calls when it is not empty. A new text needs an entry there to be converted at
  // all, in either direction.
  for (const IdentityText& text : kIdentityTexts) put(out, text.message, identity.*text.record);
  build_extra_fields(identity.extraPersonalDetails, *out.mutable_extra_personal_details());
  build_extra_fields(identity.extraAddressDetails, *out.mutable_extra_address_details());
  build_extra_fields(identity.extraContactDetails, *out.mutable_extra_contact_details());
  build_extra_fields(identity.extraWorkDetails, *out.mutable_extra_work_details());
  build_sections(identity.extraSections, *out.mutable_extra_sections());
}

// Selects the arm of the content oneof that matches the record's alternative. Each branch calls a
// mutable_ accessor, so the message has its content type set even if the record's members are all
// empty; item_to_data refuses an item without one.
void build_content(const models::ItemContent& content, Content& out) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, models::NoteItem>) {
          // Called for its effect alone: it selects the arm. Without it the item would have no
          // content type and could not be read back.
          out.mutable_note();
        } else if constexpr (std::is_same_v<T, models::AliasItem>) {
          out.mutable_alias();
        } else if constexpr (std::is_same_v<T, models::LoginItem>) {
          build_login(value, *out.mutable_login());
        } else if constexpr (std::is_same_v<T, models::CreditCardItem>) {
          ItemCreditCard& card = *out.mutable_credit_card();
          put(card, &ItemCreditCard::mutable_cardholder_name, value.cardholderName);
          // Set by number even when it is zero; the cast relies on both enums numbering the card
          // types alike.
          card.set_card_type(static_cast<CardType>(std::to_underlying(value.cardType)));
          put(card, &ItemCreditCard::mutable_number, value.number);
          put(card, &ItemCreditCard::mutable_verification_number, value.verificationNumber);
          put(card, &ItemCreditCard::mutable_expiration_date, value.expirationDate);
          put(card, &ItemCreditCard::mutable_pin, value.pin);
        } else if constexpr (std::is_same_v<T, models::IdentityItem>) {
          build_identity(value, *out.mutable_identity());
        } else if constexpr (std::is_same_v<T, models::SshKeyItem>) {
          ItemSSHKey& key = *out.mutable_ssh_key();
          put(key, &ItemSSHKey::mutable_private_key, value.privateKey);
          put(key, &ItemSSHKey::mutable_public_key, value.publicKey);
          build_sections(value.sections, *key.mutable_sections());
        } else if constexpr (std::is_same_v<T, models::WifiItem>) {
          ItemWifi& wifi = *out.mutable_wifi();
          put(wifi, &ItemWifi::mutable_ssid, value.ssid);
          put(wifi, &ItemWifi::mutable_password, value.password);
          wifi.set_security(static_cast<WifiSecurity>(std::to_underlying(value.security)));
          build_sections(value.sections, *wifi.mutable_sections());
        } else {
          // The last branch takes whatever the others did not, so this stops the build when an
          // alternative is added to the variant without a branch of its own.
          static_assert(std::is_same_v<T, models::CustomItem>);
          build_sections(value.sections, *out.mutable_custom()->mutable_sections());
        }
      },
      content);
}

// ---- message to record ----

// Moves a text out of a message that is being taken apart. The empty default is never touched:
// it is libprotobuf's shared instance.
std::string take(const std::string& field) {
  // A non-empty text belongs to the message itself, which the callers hold by non-const reference,
  // so casting const away is allowed. The moved-from string is left valid but with unspecified
  // content, so a field should be taken once and not read afterwards.
  return field.empty() ? std::string() : std::move(const_cast<std::string&>(field));
}

// Copies, unlike take, because a vector cannot adopt a string's buffer; the message keeps its
// bytes. Converting char to uint8_t works modulo 256, so a byte held as -1 becomes 255.
std::vector<std::uint8_t> bytes_of(const std::string& field) { return {field.begin(), field.end()}; }

// Moves the strings out one by one. The message's list keeps its length, but its entries are no
// longer meaningful.
std::vector<std::string> take_texts(RepeatedPtrField<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(texts.size()));
  for (std::string& text : texts) out.push_back(std::move(text));
  return out;
}

// Maps an enum number from the message to the record's enum. A protobuf message may hold a number
// with no listed name; whatever is negative or above `last` becomes the zero value instead of an
// enumerator that does not exist. Numbers from 0 to `last` are accepted as they are, so `last` has
// to be the highest enumerator.
template <class Enum>
Enum listed_or_zero(int number, Enum last) {
  return number >= 0 && number <= std::to_underlying(last) ? static_cast<Enum>(number) : Enum{};
}

models::ItemExtraField read_extra_field(ExtraField& field) {
  // Starts as an empty text, which is what remains when the message has no content set.
  models::ItemExtraField out{take(field.field_name()), models::ExtraFieldText{}};
  switch (field.content_case()) {
    case ExtraField::kText: out.content = models::ExtraFieldText{take(field.text().content())}; break;
    case ExtraField::kTotp: out.content = models::ExtraFieldTotp{take(field.totp().totp_uri())}; break;
    case ExtraField::kHidden: out.content = models::ExtraFieldHidden{take(field.hidden().content())}; break;
    case ExtraField::kTimestamp:
      // Whole seconds: the nanoseconds have no place in the record.
      out.content = models::ExtraFieldTimestamp{field.timestamp().timestamp().seconds()};
      break;
    case ExtraField::CONTENT_NOT_SET: break;
  }
  return out;
}

// Consumes the list: the names and texts of each field are moved into the record, in order.
std::vector<models::ItemExtraField> read_extra_fields(RepeatedPtrField<ExtraField>& fields) {
  std::vector<models::ItemExtraField> out;
  out.reserve(static_cast<std::size_t>(fields.size()));
  for (ExtraField& field : fields) out.push_back(read_extra_field(field));
  return out;
}

std::vector<models::CustomSection> read_sections(RepeatedPtrField<CustomSection>& sections) {
  std::vector<models::CustomSection> out;
  out.reserve(static_cast<std::size_t>(sections.size()));
  for (CustomSection& section : sections) {
    // The braces fill the record in member order and evaluate from left to right: first the name,
    // then the fields.
    out.push_back({take(section.section_name()), read_extra_fields(*section.mutable_section_fields())});
  }
  return out;
}

models::Passkey read_passkey(Passkey& passkey) {
  models::Passkey out;
  out.keyId = take(passkey.key_id());
  // The key bytes are copied, not moved, so the message still holds them afterwards. That is what
  // wipe_passkey_contents erases.
  out.content =
      base::secret_bytes({reinterpret_cast<const std::uint8_t*>(passkey.content().data()), passkey.content().size()});
  out.domain = take(passkey.domain());
  out.rpId = take(passkey.rp_id());
  out.rpName = take(passkey.rp_name());
  out.userName = take(passkey.user_name());
  out.userDisplayName = take(passkey.user_display_name());
  out.userId = bytes_of(passkey.user_id());
  out.createTime = passkey.create_time();
  out.note = take(passkey.note());
  out.credentialId = bytes_of(passkey.credential_id());
  out.userHandle = bytes_of(passkey.user_handle());
  // Tested first so that a passkey without creation data keeps an empty optional, not one holding
  // four empty texts.
  if (passkey.has_creation_data()) {
    const PasskeyCreationData& data = passkey.creation_data();
    out.creationData = models::PasskeyCreationData{take(data.os_name()), take(data.os_version()),
                                                   take(data.device_name()), take(data.app_version())};
  }
  return out;
}

// The reverse of build_login, except that the rules are read as stored: rules that build_login
// made from the URLs are not told apart from rules the record had.
models::LoginItem read_login(ItemLogin& login) {
  models::LoginItem out;
  out.email = take(login.item_email());
  out.username = take(login.item_username());
  out.password = take(login.password());
  out.urls = take_texts(*login.mutable_urls());
  out.totpUri = take(login.totp_uri());
  out.passkeys.reserve(static_cast<std::size_t>(login.passkeys_size()));
  for (Passkey& passkey : *login.mutable_passkeys()) out.passkeys.push_back(read_passkey(passkey));
  out.autofillUrls.reserve(static_cast<std::size_t>(login.autofill_urls_size()));
  for (AutofillUrl& rule : *login.mutable_autofill_urls()) {
    // The mode may be a number the record's enum does not list, so it goes through listed_or_zero
    // and falls back to the zero mode.
    out.autofillUrls.push_back({take(rule.url()), listed_or_zero(rule.mode(), models::AutofillUrlMode::exactPath)});
  }
  return out;
}

models::IdentityItem read_identity(ItemIdentity& identity) {
  models::IdentityItem out;
  // take leaves unset texts alone, so going over the whole table allocates nothing for the fields
  // an identity does not use.
  for (const IdentityText& text : kIdentityTexts) out.*text.record = take((identity.*text.get)());
  out.extraPersonalDetails = read_extra_fields(*identity.mutable_extra_personal_details());
  out.extraAddressDetails = read_extra_fields(*identity.mutable_extra_address_details());
  out.extraContactDetails = read_extra_fields(*identity.mutable_extra_contact_details());
  out.extraWorkDetails = read_extra_fields(*identity.mutable_extra_work_details());
  out.extraSections = read_sections(*identity.mutable_extra_sections());
  return out;
}

// Returns nullopt when no arm of the oneof is set. That also covers a content type that the schema
// does not list: protobuf keeps such a field among the unknown ones and reports CONTENT_NOT_SET.
std::optional<models::ItemContent> read_content(Content& content) {
  switch (content.content_case()) {
    case Content::kNote: return models::NoteItem{};
    case Content::kAlias: return models::AliasItem{};
    case Content::kLogin: return read_login(*content.mutable_login());
    case Content::kCreditCard: {
      ItemCreditCard& card = *content.mutable_credit_card();
      // Filled by position, so the order has to follow the record's members. The number,
      // verification number, expiration date and PIN are all texts, and swapping two of them would
      // still compile.
      return models::CreditCardItem{
          take(card.cardholder_name()), listed_or_zero(card.card_type(), models::CardType::americanExpress),
          take(card.number()),          take(card.verification_number()),
          take(card.expiration_date()), take(card.pin())};
    }
    case Content::kIdentity: return read_identity(*content.mutable_identity());
    case Content::kSshKey: {
      ItemSSHKey& key = *content.mutable_ssh_key();
      // Also by position: private key before public key, both texts.
      return models::SshKeyItem{take(key.private_key()), take(key.public_key()),
                                read_sections(*key.mutable_sections())};
    }
    case Content::kWifi: {
      ItemWifi& wifi = *content.mutable_wifi();
      return models::WifiItem{take(wifi.ssid()), take(wifi.password()),
                              listed_or_zero(wifi.security(), models::WifiSecurity::wep),
                              read_sections(*wifi.mutable_sections())};
    }
    case Content::kCustom: return models::CustomItem{read_sections(*content.mutable_custom()->mutable_sections())};
    case Content::CONTENT_NOT_SET: break;
  }
  return std::nullopt;
}

// Erases a text's buffer and leaves it empty. Growing to the capacity cannot reallocate, so the
// bytes cleared are those of the buffer that held the secret: with 32 bytes used and room for 47,
// all 47 are overwritten.
void wipe(std::string& secret) {
  // Over the whole buffer, not only the part in use.
  secret.resize(secret.capacity());
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on data that is not read
  // again.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

// Builds the message by copying, so the record stays usable. Metadata and content are created in
// all cases, even for an empty title and note, which means item_to_data finds a content type in
// what this returns.
Item item_from_data(const models::ItemData& data) {
  Item item;
  Metadata& metadata = *item.mutable_metadata();
  put(metadata, &Metadata::mutable_name, data.title);
  put(metadata, &Metadata::mutable_note, data.note);
  put(metadata, &Metadata::mutable_item_uuid, data.itemUuid);
  // An icon that is present but empty is still set, so that has_custom_icon() tells it apart from
  // no icon when read.
  if (data.customIcon) put_bytes(metadata.mutable_custom_icon(), *data.customIcon);
  build_content(data.content, *item.mutable_content());
  if (data.platformSpecific) {
    // Creating the submessage records that platform data exists, even without an Android part; the
    // same holds one level down for an Android part with no apps.
    PlatformSpecific& platform = *item.mutable_platform_specific();
    if (data.platformSpecific->android) {
      auto& apps = *platform.mutable_android()->mutable_allowed_apps();
      apps.Reserve(static_cast<int>(data.platformSpecific->android->allowedApps.size()));
      for (const auto& app : data.platformSpecific->android->allowedApps) {
        AllowedAndroidApp& stored = *apps.Add();
        put(stored, &AllowedAndroidApp::mutable_package_name, app.packageName);
        // Hashes are added without a test for empty, so their count and order are kept.
        for (const auto& hash : app.hashes) stored.add_hashes(hash);
        put(stored, &AllowedAndroidApp::mutable_app_name, app.appName);
      }
    }
  }
  build_extra_fields(data.extraFields, *item.mutable_extra_fields());
  return item;
}

// Takes the item apart: its texts are moved into the record, so the item should not be encoded or
// converted again afterwards. Passkey contents are copied and remain in the item until
// wipe_passkey_contents is called.
std::expected<models::ItemData, models::Error> item_to_data(Item& item) {
  if (!item.has_content()) return std::unexpected(models::Error(std::string(kMissingContent)));
  // Read before the metadata, so a failure returns before any text has been moved out of the item.
  auto content = read_content(*item.mutable_content());
  // The content message can be present with no arm set; this gives the same error as a missing
  // one.
  if (!content) return std::unexpected(models::Error(std::string(kMissingContent)));
  models::ItemData out;
  out.content = std::move(*content);
  if (item.has_metadata()) {
    Metadata& metadata = *item.mutable_metadata();
    out.title = take(metadata.name());
    out.note = take(metadata.note());
    out.itemUuid = take(metadata.item_uuid());
    // Copied only if present, so a missing icon stays an empty optional while an empty one becomes
    // an empty vector.
    if (metadata.has_custom_icon()) out.customIcon = bytes_of(metadata.custom_icon());
  }
  out.extraFields = read_extra_fields(*item.mutable_extra_fields());
  if (item.has_platform_specific()) {
    // Emplaced before looking for Android data, so platform data without it stays different from
    // no platform data.
    out.platformSpecific.emplace();
    if (item.platform_specific().has_android()) {
      auto& apps = *item.mutable_platform_specific()->mutable_android()->mutable_allowed_apps();
      auto& android = out.platformSpecific->android.emplace();
      android.allowedApps.reserve(static_cast<std::size_t>(apps.size()));
      for (AllowedAndroidApp& app : apps) {
        android.allowedApps.push_back(
            {take(app.package_name()), take_texts(*app.mutable_hashes()), take(app.app_name())});
      }
    }
  }
  return out;
}

// Erases the key bytes a login's passkeys hold in the message. It works after item_to_data because
// read_passkey copies them; called before it, the record would receive empty keys.
void wipe_passkey_contents(Item& item) {
  // These tests guard the mutable_ calls below: mutable_login() on an item of another type would
  // switch the oneof to login and discard the content it had.
  if (!item.has_content() || !item.content().has_login()) return;
  for (Passkey& passkey : *item.mutable_content()->mutable_login()->mutable_passkeys()) {
    // An empty content has nothing to erase, and mutable_content() could allocate a string for it.
    if (!passkey.content().empty()) wipe(*passkey.mutable_content());
  }
}

}  // namespace item_v1
