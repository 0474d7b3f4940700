/*
 * Turns vaults of stored items into one serialized credential exchange payload, along with
 * warnings and the list of kinds written. `export_payload` passes each item to `export_item`,
 * which picks a converter by content type and then adds one-time codes, custom fields and the
 * note. Converters append to the item's own credential list and test the shared `Allowed` filter
 * where one item can yield several kinds. A value that can't be converted usually costs a warning
 * and is left out, and an item without credentials is dropped; an error is returned only when
 * `write_payload` fails.
 */
#include "common/cxf/export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/base/error.h"
#include "common/crypto/digest.h"
#include "common/cxf/credentials/identity.h"
#include "common/cxf/dates.h"
#include "common/cxf/internal/export_fields.h"
#include "common/cxf/keys.h"
#include "common/cxf/writer.h"
#include "common/encoding/base32.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "common/ssh/ssh_key.h"
#include "common/url/unicode.h"
#include "totp/uri/totp.h"

namespace cxf::exporting {

// ---- shared pieces (internal/export_fields.h) ----

Allowed::Allowed(const Restriction& restriction) : restricted_(restriction.has_value()) {
  // No restriction and an empty one both leave `kinds_` without a bit; `restricted_` is what tells
  // them apart.
  if (!restriction) return;
  for (const CxfCredentialKind kind : *restriction) {
    const auto code = static_cast<std::size_t>(kind);
    // `std::bitset::set` throws for a position past its end, so a code beyond the set is skipped.
    if (code < kinds_.size()) kinds_.set(code);
  }
}

// True only when all five kinds an identity can turn into are allowed. `kind_allowed` uses it to
// decide whether an identity's custom fields may go along, so a request for addresses alone
// doesn't bring them out.
bool Allowed::identity() const {
  using K = CxfCredentialKind;
  for (const K kind : {K::personName, K::address, K::driversLicense, K::passport, K::identityDocument}) {
    if (!(*this)(kind)) return false;
  }
  return true;
}

// An empty text gives no field at all, not a field with an empty value. Converters can therefore
// assign the result directly for every optional member.
Field plain_field(FieldType type, std::string_view text) {
  if (text.empty()) return std::nullopt;
  return text_field(type, text);
}

// Skips empty values, so callers can pass all their candidates and then test whether `out` got
// anything.
void labelled_field(std::vector<EditableField>& out, std::string_view label, std::string_view value) {
  if (value.empty()) return;
  EditableField field = text_field(FieldType::String, value);
  field.label = std::string(label);
  out.push_back(std::move(field));
}

// Three outcomes: empty text is silently left out, a valid day becomes a date field, and anything
// else is left out with a warning that quotes it. "2025-02-29" takes the last path, because
// `read_date` also checks the calendar.
Field calendar_date(std::string_view text, ItemWarnings& warnings) {
  if (text.empty()) return std::nullopt;
  if (const auto day = dates::read_date(text)) {
    EditableField field;
    field.fieldType = FieldType::Date;
    field.value = *day;
    return field;
  }
  warnings.add("Could not export date field '" + std::string(text) + "': expected format YYYY-MM-DD",
               CxfWarningKind::malformedInput);
  return std::nullopt;
}

// Text stays readable, hidden text becomes a concealed string, and a timestamp keeps only its UTC
// day, so second 86399 is written as 1970-01-01. A timestamp outside the range of `utc_day` gives
// nothing, and no warning is added for it.
std::optional<EditableField> custom_field(const models::ItemExtraField& field) {
  EditableField out;
  if (const auto* text = std::get_if<models::ExtraFieldText>(&field.content)) {
    out = text_field(FieldType::String, text->value);
  } else if (const auto* hidden = std::get_if<models::ExtraFieldHidden>(&field.content)) {
    out = text_field(FieldType::ConcealedString, hidden->value);
  } else if (const auto* time = std::get_if<models::ExtraFieldTimestamp>(&field.content)) {
    const auto day = dates::utc_day(time->value);
    if (!day) return std::nullopt;
    out.fieldType = FieldType::Date;
    out.value = *day;
  } else {
    return std::nullopt;  // one-time codes become TOTP credentials
  }
  // Set after the branches because `text_field` replaces the whole object; a label set earlier
  // would be lost.
  out.label = field.name;
  return out;
}

void custom_fields(const std::vector<models::ItemExtraField>& fields, std::vector<EditableField>& out) {
  for (const models::ItemExtraField& field : fields) {
    if (auto converted = custom_field(field)) out.push_back(std::move(*converted));
  }
}

// ---- the offered helpers ----

void system_random(std::span<std::uint8_t> out) { crypto::random_bytes(out); }

// Returns a credential even when none of the section's fields could be converted. The section name
// then survives with an empty field list, and the item counts as having a credential.
CustomFieldsCredential boxed_credential(const models::CustomSection& section) {
  CustomFieldsCredential out;
  out.label = section.sectionName;
  custom_fields(section.sectionFields, out.fields);
  return out;
}

// Picks out what `custom_field` leaves aside. The values are only gathered here; `totp_credential`
// parses them later, and `export_item` warns about those that fail.
void collect_totp_fields(const std::vector<models::ItemExtraField>& fields, std::vector<std::string>& out) {
  for (const models::ItemExtraField& field : fields) {
    if (const auto* totp = std::get_if<models::ExtraFieldTotp>(&field.content)) out.push_back(totp->value);
  }
}

// The kind is the position in the `Credential` variant, so the enum and the variant must keep the
// same order. Positions above 14 all become 14, which keeps the code inside the 15 bits
// `export_payload` uses.
CxfCredentialKind variant_code(const Credential& credential) {
  return static_cast<CxfCredentialKind>(std::min<std::size_t>(credential.index(), 14));
}

namespace {

using K = CxfCredentialKind;
using models::ItemData;

// The largest value of the 8-bit `period` member; anything longer is clamped.
constexpr std::uint8_t kMaxTotpPeriod = 255;

// Carries what the converters of one item share. It holds references only, so it must not outlive
// the `export_item` call that creates it, and `credentials` is the output item's own list.
struct Context {
  const Allowed& allowed;
  const RandomFill& random;
  ItemWarnings& warnings;
  std::vector<Credential>& credentials;
};

// Sizes the buffer before the call, because `random` fills the span it is given and can't enlarge
// it. Tests can pass their own source to get fixed ids.
Bytes random_id(const RandomFill& random) {
  Bytes id(16);
  random(id);
  return id;
}

// Wraps fields that belong to no named section. It doesn't look for an empty list, so callers
// check that first or know they have a field.
CustomFieldsCredential unlabelled(std::vector<EditableField> fields) {
  CustomFieldsCredential out;
  out.fields = std::move(fields);
  return out;
}

// ---- one-time codes ----

// The secret's Base32 characters, either case, upper-cased; everything else is skipped.
std::optional<SecretBytes> totp_secret(std::string_view text) {
  base::SecretString letters;
  // At most one character is kept per input character, so the string never has to grow and copy
  // the secret to another buffer.
  letters.reserve(text.size());
  for (const char c : text) {
    // Base32 has no 0, 1, 8 or 9, so those digits are dropped along with spaces, dashes and "=".
    // For example, "jbsw y3dp" becomes "JBSWY3DP".
    if ((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')) {
      letters.push_back(c);
    } else if (c >= 'a' && c <= 'z') {
      letters.push_back(static_cast<char>(c - 'a' + 'A'));
    }
  }
  // Padding can be forbidden because the loop above has already removed every "=". Text without a
  // usable character ends in an empty optional, not an empty secret.
  auto secret = encoding::base32_decode(base::view(letters), encoding::Base32Padding::Forbidden);
  if (!secret || secret->empty()) return std::nullopt;
  return secret;
}

// The final return serves sha1 and also any value outside the enum, so the text is never empty.
std::string_view algorithm_text(totp::TotpAlgorithm algorithm) {
  switch (algorithm) {
    case totp::TotpAlgorithm::sha256: return "sha256";
    case totp::TotpAlgorithm::sha512: return "sha512";
    case totp::TotpAlgorithm::sha1: break;
  }
  return "sha1";
}

// Returns nothing for an empty or unreadable URI and for a secret that can't be decoded. It adds
// no warning in those cases; the caller does, since it knows whether the code came from the login
// or from a custom field.
std::optional<TotpCredential> totp_credential(std::string_view uri, ItemWarnings& warnings) {
  if (uri.empty()) return std::nullopt;
  auto parsed = totp::Totp::from_uri(uri);
  if (!parsed) return std::nullopt;
  auto secret = totp_secret(parsed->secret);
  if (!secret) return std::nullopt;
  TotpCredential out;
  out.secret = std::move(*secret);
  const std::uint16_t period = parsed->period_or_default();
  // Compared in 16 bits, before the narrowing cast below. A period of 300 is written as 255 with a
  // warning; casting first would have turned it into 44. Codes made from a clamped period won't
  // match those of the original period.
  if (period > kMaxTotpPeriod) {
    warnings.add("TOTP period of " + std::to_string(period) + "s exceeds the CXF format's maximum of " +
                     std::to_string(kMaxTotpPeriod) + "s and was clamped",
                 CxfWarningKind::malformedInput);
  }
  out.period = static_cast<std::uint8_t>(std::min<std::uint16_t>(period, kMaxTotpPeriod));
  out.digits = parsed->digits_or_default();
  out.username = parsed->label;
  out.algorithm = std::string(algorithm_text(parsed->algorithm_or_default()));
  out.issuer = parsed->issuer;
  return out;
}

// ---- passkeys ----

std::string key_type_reason(const passkey::murvanepasskey::MurvaneRegisteredLabelKeyType& type) {
  using passkey::murvanepasskey::key_type_table;
  if (const auto* label = std::get_if<std::string>(&type)) {
    return "unsupported passkey key type: " + base::case_message("Text", *label);
  }
  const auto assigned = std::get<passkey::murvanepasskey::MurvaneKeyType>(type);
  return "unsupported passkey key type: Assigned(" + std::string(key_type_table().name(assigned)) + ")";
}

// Returns either the credential or a text saying why there is none, which `login_credentials`
// turns into a warning. One unusable passkey therefore doesn't hold back the others or the rest of
// the login.
std::variant<PasskeyCredential, std::string> passkey_credential(const models::Passkey& record,
                                                                const RandomFill& random) {
  using namespace passkey::murvanepasskey;
  auto stored = deserialize_stored_passkey(record.content);
  if (!stored) return base::case_message(passkey::kind_name(stored.error().kind), stored.error().text);
  // A missing counter and a counter of zero both pass; any other value excludes the passkey.
  if (stored->counter && *stored->counter != 0) {
    return std::string("passkey uses a non-zero signature counter and must be excluded from the export");
  }
  const auto* type = std::get_if<MurvaneKeyType>(&stored->key.key_type);
  // The null test also covers key types stored as text, for which `std::get_if` finds no assigned
  // value. `key_type_reason` then handles both forms.
  if (type == nullptr || (*type != MurvaneKeyType::OKP && *type != MurvaneKeyType::EC2)) {
    return key_type_reason(stored->key.key_type);
  }
  // The curve parameter is not consulted: OKP keys are Ed25519, EC2 keys P-256.
  const std::optional<SecretBytes> secret = find_private_key_param(stored->key.params);
  // Starts out holding an empty value and is filled by one of the two branches. Each branch
  // returns on error, so it can be dereferenced further down.
  std::expected<SecretBytes, std::string> document;
  if (*type == MurvaneKeyType::OKP) {
    if (!secret) return std::string("OKP key is missing its private seed");
    // Checked before encoding, so a seed of the wrong length gets its own message and never
    // reaches `ed25519_pkcs8`.
    if (secret->size() != 32) return std::string("Ed25519 private seed must be 32 bytes");
    document = keys::ed25519_pkcs8(*secret);
    if (!document) return "failed to encode OKP key as PKCS#8: " + document.error();
  } else {
    if (!secret) return std::string("EC2 key is missing its private scalar");
    // Length alone isn't enough for P-256: a scalar must also be non-zero and below the order of
    // the curve. The check runs before encoding to keep the two failures apart in the warning.
    if (!keys::p256_scalar_valid(*secret)) return "invalid EC2 private scalar: " + std::string(keys::kCryptoError);
    document = keys::p256_pkcs8(*secret);
    if (!document) return "failed to encode EC2 key as PKCS#8: " + document.error();
  }
  PasskeyCredential out;
  // Ids and names come from the item's own record, while the key and the extension data come from
  // the decoded `content`.
  out.credentialId = record.credentialId;
  out.rpId = record.rpId;
  out.username = record.userName;
  out.userDisplayName = record.userDisplayName;
  out.userHandle = record.userHandle;
  out.key = std::move(*document);
  if (const auto& hmac = stored->extensions.hmac_secret) {
    Fido2HmacCredentials h;
    h.algorithm = "hmac-sha256";
    h.credWithUV = hmac->cred_with_uv;
    // A secret made here isn't stored anywhere, so each export of such a passkey carries a
    // different one.
    if (hmac->cred_without_uv) {
      h.credWithoutUV = *hmac->cred_without_uv;
    } else {
      // The standard needs both secrets; a new independent one keeps evaluations without user
      // verification apart from those with it. This system always verifies the user.
      h.credWithoutUV.resize(32);
      random(h.credWithoutUV);
    }
    out.fido2Extensions.emplace().hmacCredentials = std::move(h);
  }
  return out;
}

// ---- the item kinds ----

void login_credentials(const models::LoginItem& login, Context& c, std::optional<CredentialScope>& scope) {
  if (c.allowed(K::basicAuth)) {
    BasicAuthCredential basic;
    // The email wins when both are set. With only one sign-in name in the credential, the custom
    // fields below keep email and username under their labels, so the one not chosen isn't lost.
    basic.username = plain_field(FieldType::String, login.email.empty() ? login.username : login.email);
    basic.password = plain_field(FieldType::ConcealedString, login.password);
    // Added even when both name and password are empty, so a login always yields a credential if
    // basic authentication is allowed.
    c.credentials.push_back(std::move(basic));
    std::vector<EditableField> fields;
    labelled_field(fields, "email", login.email);
    labelled_field(fields, "username", login.username);
    if (!fields.empty()) c.credentials.push_back(unlabelled(std::move(fields)));
  }
  // An empty URI just means the login has no code, so it is tested here; otherwise the failure
  // branch would warn about every login without one.
  if (c.allowed(K::totp) && !login.totpUri.empty()) {
    if (auto totp = totp_credential(login.totpUri, c.warnings)) {
      c.credentials.push_back(std::move(*totp));
    } else {
      c.warnings.add("Could not export login TOTP: unsupported or malformed otpauth URI",
                     CxfWarningKind::malformedInput);
    }
  }
  if (c.allowed(K::passkey)) {
    for (const models::Passkey& record : login.passkeys) {
      auto credential = passkey_credential(record, c.random);
      if (auto* reason = std::get_if<std::string>(&credential)) {
        c.warnings.add("Could not export passkey: " + *reason, CxfWarningKind::malformedInput);
      } else {
        c.credentials.push_back(std::move(std::get<PasskeyCredential>(credential)));
      }
    }
  }
  // The scope belongs to the whole item. It is left out when neither sign-in kind is allowed, for
  // instance when only one-time codes are requested.
  if (c.allowed(K::basicAuth) || c.allowed(K::passkey)) {
    std::vector<std::string> urls;
    // Autofill rules replace the plain URLs, the two lists aren't merged. Only the address of each
    // rule is carried over.
    if (!login.autofillUrls.empty()) {
      urls.reserve(login.autofillUrls.size());
      for (const models::AutofillUrl& rule : login.autofillUrls) urls.push_back(rule.url);
    } else {
      urls = login.urls;
    }
    if (!urls.empty()) scope = CredentialScope{std::move(urls), {}};
  }
}

// A decimal number with an optional leading "+" and nothing else, at most `max`.
std::optional<unsigned> expiry_number(std::string_view text, unsigned max) {
  // Removes a single plus: "+5" gives 5, while "++5" fails at the second sign and "+" fails as
  // empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - '0');
    // Tested after each digit, so the number stays below ten times `max` plus ten and can't
    // overflow, however long the text is. Leading zeros are harmless: "007" gives 7.
    if (value > max) return std::nullopt;
  }
  return value;
}

// More lenient than `dates::read_year_month`: "2027-3" and "+2027-03" are both accepted. The text
// is split at the first dash, so "2027-03-01" fails on the second one inside the month part.
std::optional<YearMonth> card_expiry(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == text.npos) return std::nullopt;
  const auto year = expiry_number(text.substr(0, dash), 65535);
  const auto month = expiry_number(text.substr(dash + 1), 12);
  if (!year || !month || *month < 1) return std::nullopt;
  return YearMonth{static_cast<std::uint16_t>(*year), static_cast<std::uint8_t>(*month)};
}

// An unspecified type gives empty text, which `plain_field` then leaves out; "Other" is written
// only for a type that was set to it.
std::string_view card_type_text(models::CardType type) {
  switch (type) {
    case models::CardType::visa: return "Visa";
    case models::CardType::mastercard: return "Mastercard";
    case models::CardType::americanExpress: return "American Express";
    case models::CardType::other: return "Other";
    case models::CardType::unspecified: break;
  }
  return {};
}

void card_credential(const models::CreditCardItem& card, Context& c) {
  CreditCardCredential out;
  out.number = plain_field(FieldType::ConcealedString, card.number);
  out.fullName = plain_field(FieldType::String, card.cardholderName);
  out.cardType = plain_field(FieldType::String, card_type_text(card.cardType));
  out.verificationNumber = plain_field(FieldType::ConcealedString, card.verificationNumber);
  out.pin = plain_field(FieldType::ConcealedString, card.pin);
  // An empty date is left out silently. A date that can't be read costs only this field and a
  // warning; the card itself is still added.
  if (!card.expirationDate.empty()) {
    if (const auto expiry = card_expiry(card.expirationDate)) {
      EditableField field;
      field.fieldType = FieldType::YearMonth;
      field.value = *expiry;
      out.expiryDate = std::move(field);
    } else {
      c.warnings.add("Could not export card expiration date '" + card.expirationDate + "': expected format YYYY-MM",
                     CxfWarningKind::malformedInput);
    }
  }
  c.credentials.push_back(std::move(out));
}

// A key comment as the standard's plain string: left out when empty or not UTF-8.
std::optional<std::string> key_comment(const std::string& comment) {
  if (comment.empty() || !url::is_valid_utf8(comment)) return std::nullopt;
  return comment;
}

void ssh_key_credentials(const models::SshKeyItem& ssh_item, Context& c) {
  // The order of the tests matters: reading must succeed before `encrypted` can be asked, and the
  // missing key is ruled out before it is dereferenced for encoding. Each failure has its own
  // warning and doesn't end the function.
  auto file = ssh::read_private_key(ssh_item.privateKey);
  if (!file) {
    c.warnings.add("Could not export SSH key: unrecognized or unsupported key algorithm",
                   CxfWarningKind::unsupportedCredential);
  } else if (file->encrypted() || !file->key) {
    c.warnings.add("Could not export SSH key: the key is passphrase-protected", CxfWarningKind::unsupportedCredential);
  } else if (auto document = keys::ssh_key_pkcs8(*file->key)) {
    SshKeyCredential out;
    out.keyType = std::string(ssh::algorithm_name(file->key->kind()));
    out.privateKey = std::move(*document);
    out.keyComment = key_comment(file->key->comment);
    c.credentials.push_back(std::move(out));
  } else {
    c.warnings.add("Could not export SSH key: unsupported key algorithm for PKCS#8 encoding",
                   CxfWarningKind::unsupportedCredential);
  }
  // Independent of the outcome above: an item whose private key couldn't be exported still keeps
  // its public key and sections. The text comes from the item and isn't derived from the private
  // key.
  if (!ssh_item.publicKey.empty()) {
    std::vector<EditableField> fields;
    labelled_field(fields, "public_key", ssh_item.publicKey);
    c.credentials.push_back(unlabelled(std::move(fields)));
  }
  for (const models::CustomSection& section : ssh_item.sections) c.credentials.push_back(boxed_credential(section));
}

// An unspecified setting gives nothing, so the network type is left out instead of being written
// as an open network or a guess.
std::optional<WifiNetworkSecurity::Name> security_name(models::WifiSecurity security) {
  switch (security) {
    case models::WifiSecurity::wpa: return WifiNetworkSecurity::WpaPersonal;
    case models::WifiSecurity::wpa2: return WifiNetworkSecurity::Wpa2Personal;
    case models::WifiSecurity::wpa3: return WifiNetworkSecurity::Wpa3Personal;
    case models::WifiSecurity::wep: return WifiNetworkSecurity::Wep;
    case models::WifiSecurity::unspecifiedWifiSecurity: break;
  }
  return std::nullopt;
}

// The network credential is added even if all its fields are empty, followed by one credential for
// each section in stored order.
void wifi_credentials(const models::WifiItem& wifi, Context& c) {
  WifiCredential out;
  out.ssid = plain_field(FieldType::String, wifi.ssid);
  if (const auto name = security_name(wifi.security)) {
    EditableField field;
    field.fieldType = FieldType::WifiNetworkSecurityType;
    field.value = WifiNetworkSecurity{*name, {}};
    out.networkSecurityType = std::move(field);
  }
  out.passphrase = plain_field(FieldType::ConcealedString, wifi.password);
  c.credentials.push_back(std::move(out));
  for (const models::CustomSection& section : wifi.sections) c.credentials.push_back(boxed_credential(section));
}

// Tells whether the item's main kind may be exported. For a login that is basic authentication
// alone; its passkeys and codes are checked separately in `login_credentials`. A content type
// without a branch gives false and still compiles, so a new type has to be added here by hand.
bool kind_allowed(const models::ItemContent& content, const Allowed& allowed) {
  return std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, models::NoteItem>)
          return allowed(K::note);
        else if constexpr (std::is_same_v<T, models::LoginItem>)
          return allowed(K::basicAuth);
        else if constexpr (std::is_same_v<T, models::CreditCardItem>)
          return allowed(K::creditCard);
        else if constexpr (std::is_same_v<T, models::IdentityItem>)
          return allowed.identity();
        else if constexpr (std::is_same_v<T, models::SshKeyItem>)
          return allowed(K::sshKey);
        else if constexpr (std::is_same_v<T, models::WifiItem>)
          return allowed(K::wifi);
        else if constexpr (std::is_same_v<T, models::CustomItem>)
          return allowed(K::customFields);
        else
          return false;
      },
      content);
}

// The one-time codes kept as custom fields: the item's own, its sections', then an identity's
// four lists.
std::vector<std::string> totp_values(const ItemData& item) {
  // This order is also the order of the credentials in the payload. Codes found here are exported
  // whenever the TOTP kind is allowed, even if the item's main kind isn't.
  std::vector<std::string> values;
  collect_totp_fields(item.extraFields, values);
  const auto sections = [&](const std::vector<models::CustomSection>& list) {
    for (const models::CustomSection& s : list) collect_totp_fields(s.sectionFields, values);
  };
  if (const auto* identity = std::get_if<models::IdentityItem>(&item.content)) {
    sections(identity->extraSections);
    collect_totp_fields(identity->extraPersonalDetails, values);
    collect_totp_fields(identity->extraAddressDetails, values);
    collect_totp_fields(identity->extraContactDetails, values);
    collect_totp_fields(identity->extraWorkDetails, values);
  } else if (const auto* ssh_item = std::get_if<models::SshKeyItem>(&item.content)) {
    sections(ssh_item->sections);
  } else if (const auto* wifi = std::get_if<models::WifiItem>(&item.content)) {
    sections(wifi->sections);
  } else if (const auto* custom = std::get_if<models::CustomItem>(&item.content)) {
    sections(custom->sections);
  }
  return values;
}

// The per-item frame; nothing when the item is left out.
std::optional<Item> export_item(const ItemWithMetadata& entry, const Allowed& allowed, const RandomFill& random,
                                std::vector<CxfWarning>& warning_list) {
  const ItemData& item = entry.item;
  // Leaves alias items out before anything is set up, so they produce no warning either.
  if (std::holds_alternative<models::AliasItem>(item.content)) return std::nullopt;
  ItemWarnings warnings(warning_list, item.title);
  Item out;
  // `c.credentials` refers to the list inside `out`, so the converters fill the result directly
  // and nothing has to be copied back.
  Context c{allowed, random, warnings, out.credentials};
  const bool own_kind = kind_allowed(item.content, allowed);

  // Logins and identities are handled outside `own_kind` because they can produce several kinds.
  // With a request for passkeys only, `own_kind` is false for a login, yet its passkeys must still
  // be written.
  if (const auto* login = std::get_if<models::LoginItem>(&item.content)) {
    login_credentials(*login, c, out.scope);
  } else if (const auto* identity = std::get_if<models::IdentityItem>(&item.content)) {
    identity_credentials(*identity, allowed, warnings, out.credentials);
  } else if (own_kind) {
    // A note item has no branch here, because its text is written with the common note step below.
    if (const auto* card = std::get_if<models::CreditCardItem>(&item.content)) {
      card_credential(*card, c);
    } else if (const auto* ssh_item = std::get_if<models::SshKeyItem>(&item.content)) {
      ssh_key_credentials(*ssh_item, c);
    } else if (const auto* wifi = std::get_if<models::WifiItem>(&item.content)) {
      wifi_credentials(*wifi, c);
    } else if (const auto* custom = std::get_if<models::CustomItem>(&item.content)) {
      for (const models::CustomSection& section : custom->sections)
        out.credentials.push_back(boxed_credential(section));
    }
  }

  if (allowed(K::totp)) {
    for (const std::string& value : totp_values(item)) {
      if (auto totp = totp_credential(value, warnings)) {
        out.credentials.push_back(std::move(*totp));
      } else {
        warnings.add("Could not export a TOTP field: unsupported or malformed otpauth URI",
                     CxfWarningKind::malformedInput);
      }
    }
  }
  // The item's own custom fields follow its main kind, not `K::customFields`. A request limited to
  // one-time codes thus doesn't bring out a login's other fields.
  if (own_kind) {
    std::vector<EditableField> fields;
    custom_fields(item.extraFields, fields);
    if (!fields.empty()) out.credentials.push_back(unlabelled(std::move(fields)));
  }
  // Applies to every content type, so a login with a remark gets a separate note credential if
  // notes are allowed.
  if (allowed(K::note) && !item.note.empty()) {
    out.credentials.push_back(NoteCredential{text_field(FieldType::String, item.note)});
  }
  // Under a restriction an empty item is expected and dropped in silence. Without one it means
  // nothing could be converted, so the user gets a warning.
  if (out.credentials.empty()) {
    if (!allowed.restricted()) {
      warnings.add("Item has no credentials to export and will be skipped", CxfWarningKind::unsupportedItemType);
    }
    return std::nullopt;
  }

  // An existing id is copied element by element, without parsing; 16 random bytes stand in only
  // when it is empty.
  out.id = item.itemUuid.empty() ? random_id(random) : Bytes(item.itemUuid.begin(), item.itemUuid.end());
  out.creationAt = entry.metadata.createdAt;
  out.modifiedAt = entry.metadata.modifiedAt;
  out.title = item.title;
  // An item that isn't pinned leaves the member unset; false is never written.
  if (entry.metadata.pinned) out.favorite = true;
  return out;
}

}  // namespace

std::expected<ExportedPayload, CxfError> export_payload(const CxfExportInput& input, const Restriction& restriction,
                                                        const RandomFill& random) {
  const Allowed allowed(restriction);
  ExportedPayload result;
  // Remembers which kinds are already listed, so `result.kinds` names each once, in the order of
  // first appearance. Its 15 bits cover the codes 0 to 14 that `variant_code` can return.
  std::bitset<15> written;
  // One account takes the items of all vaults. The vaults themselves become collections, which
  // only refer to their items by id.
  Account account;
  for (const CxfVaultWithItems& vault : input.vaults) {
    Collection collection;
    for (const ItemWithMetadata& entry : vault.items) {
      auto item = export_item(entry, allowed, random, result.warnings);
      // A dropped item leaves no link in the collection, but warnings it added are already in the
      // result.
      if (!item) continue;
      for (const Credential& credential : item->credentials) {
        const CxfCredentialKind kind = variant_code(credential);
        if (!written.test(static_cast<std::size_t>(kind))) {
          written.set(static_cast<std::size_t>(kind));
          result.kinds.push_back(kind);
        }
      }
      // Must come before the move on the next line, which empties the item and its id.
      collection.items.push_back(LinkedItem{item->id, std::nullopt});
      account.items.push_back(std::move(*item));
    }
    // Drawn after the vault's items, and the account's id after all vaults. A test with a scripted
    // random source depends on this order. A vault without exported items still becomes a
    // collection.
    collection.id = random_id(random);
    collection.title = vault.vault.name;
    if (!vault.vault.description.empty()) collection.subtitle = vault.vault.description;
    account.collections.push_back(std::move(collection));
  }
  account.id = random_id(random);

  Header header;
  header.exporterRpId = input.exporterRpId;
  header.exporterDisplayName = input.exporterDisplayName;
  header.timestamp = input.timestamp;
  header.accounts.push_back(std::move(account));
  auto payload = write_payload(header);
  // The kinds and warnings gathered so far are dropped with `result`; the caller gets the error
  // alone.
  if (!payload) return std::unexpected(std::move(payload.error()));
  result.payload = std::move(*payload);
  return result;
}

}  // namespace cxf::exporting
