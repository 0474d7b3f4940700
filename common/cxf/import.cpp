/*
 * Turns a CXF payload into vaults of items plus a list of warnings. import_payload reads the text
 * and runs one AccountImport per account, which makes a vault of each top-level collection and
 * places the linked items there; items without a link go to a last vault. Each item passes through
 * ItemConversion, which picks one kind from the item's credentials, fills that kind's content,
 * then walks the credentials again to put what is left into notes, extra fields and sections.
 * Damaged or unsupported parts become warnings and the import goes on; it fails as a whole when
 * the payload cannot be read or its links would multiply items beyond a size budget shared by all
 * accounts.
 */
#include "common/cxf/import.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "common/base/error.h"
#include "common/cxf/credentials/identity.h"
#include "common/cxf/dates.h"
#include "common/cxf/keys.h"
#include "common/cxf/reader.h"
#include "common/encoding/base32.h"
#include "common/encoding/base64.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "common/ssh/ssh_key.h"
#include "common/validation/email.h"
#include "totp/uri/totp.h"

namespace cxf::importing {

using models::ItemExtraField;
using W = CxfWarningKind;

// ---- field conversions ----

std::string editable_field_text(const Field& field) {
  // A missing field and an empty one both give the empty string, so callers need no check of their
  // own.
  if (!field) return {};
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SecretString>) {
          return std::string(base::view(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, date::year_month_day>) {
          return dates::date_text(v);
        } else if constexpr (std::is_same_v<T, YearMonth>) {
          return dates::year_month_text(v);
        } else {
          // Takes the alternatives not named above. A new alternative in the value variant lands
          // here and compiles only if security_text accepts it.
          return std::string(security_text(v));
        }
      },
      field->value);
}

namespace {

void no_valid_date(std::string_view name, ItemWarnings& warnings) {
  warnings.add("Field '" + std::string(name) + "' holds no valid date, imported as text", W::malformedInput);
}

}  // namespace

// For members that should hold a date. A real date is formatted; another value, such as the text
// "soon", is kept as it is with a warning under the member's name. An empty value is treated like
// a missing one and gives no warning.
std::string date_text(const Field& field, std::string_view member, ItemWarnings& warnings) {
  if (!field) return {};
  if (const auto* day = std::get_if<date::year_month_day>(&field->value)) return dates::date_text(*day);
  std::string raw = editable_field_text(field);
  if (!raw.empty()) no_valid_date(member, warnings);
  return raw;
}

// Chooses the content by the declared fieldType, not by what the value holds. The two can differ:
// a field declared as a date may carry plain text.
ItemExtraField convert_custom_field(const EditableField& field, ItemWarnings& warnings) {
  ItemExtraField out;
  // A field without a label is kept under an empty name.
  out.name = field.label.value_or(std::string());
  const std::string text = editable_field_text(field);
  switch (field.fieldType) {
    case FieldType::String: out.content = models::ExtraFieldText{text}; break;
    case FieldType::ConcealedString: out.content = models::ExtraFieldHidden{text}; break;
    case FieldType::Date: {
      const auto* day = std::get_if<date::year_month_day>(&field.value);
      // Needs both a parsed day and a midnight that dates::midnight can express in seconds. If
      // either is missing, the field falls back to its text so that the value survives.
      if (const auto seconds = day ? dates::midnight(*day) : std::nullopt) {
        out.content = models::ExtraFieldTimestamp{*seconds};
      } else {
        out.content = models::ExtraFieldText{text};
        no_valid_date(out.name, warnings);
      }
      break;
    }
    default:
      // Unknown types keep their value too: the warning says it was imported as text.
      out.content = models::ExtraFieldText{text};
      warnings.add("Field '" + out.name + "' has an unsupported field type, imported as text", W::partialFieldMapping);
      break;
  }
  return out;
}

// The default name applies to a missing label only; an empty label that is present gives an empty
// section name. Field order is kept.
models::CustomSection convert_custom_fields_section(const CustomFieldsCredential& credential, ItemWarnings& warnings) {
  models::CustomSection out;
  out.sectionName = credential.label.value_or("Custom Fields");
  out.sectionFields.reserve(credential.fields.size());
  for (const EditableField& field : credential.fields)
    out.sectionFields.push_back(convert_custom_field(field, warnings));
  return out;
}

// Rebuilds an otpauth URI from the parsed credential, since the item models store codes as URIs.
// It gives a URI for every credential.
std::string totp_credential_uri(const TotpCredential& credential, ItemWarnings& warnings) {
  totp::Totp record;
  // The comparison is exact, so "SHA1" in capitals takes the last branch: the algorithm is the
  // same, but a warning is added.
  if (credential.algorithm == "sha1") {
    record.algorithm = totp::TotpAlgorithm::sha1;
  } else if (credential.algorithm == "sha256") {
    record.algorithm = totp::TotpAlgorithm::sha256;
  } else if (credential.algorithm == "sha512") {
    record.algorithm = totp::TotpAlgorithm::sha512;
  } else {
    record.algorithm = totp::TotpAlgorithm::sha1;
    warnings.add("Unknown TOTP hash algorithm, defaulting to SHA1", W::malformedInput);
  }
  record.label = credential.username;
  // The credential holds the secret as decoded bytes, and the URI needs it as base32 text.
  record.secret = encoding::base32_encode(credential.secret, false);
  record.issuer = credential.issuer;
  record.digits = credential.digits;
  record.period = credential.period;
  return record.to_uri();
}

// Names the codes "TOTP", "TOTP 2", "TOTP 3" by their place in the span it is given. A login
// passes its codes without the first, so its second code is the one called "TOTP".
void totp_extra_fields(std::span<const TotpCredential* const> credentials, ItemWarnings& warnings,
                       std::vector<ItemExtraField>& out) {
  for (std::size_t i = 0; i < credentials.size(); ++i) {
    std::string name = i == 0 ? "TOTP" : "TOTP " + std::to_string(i + 1);
    out.push_back({std::move(name), models::ExtraFieldTotp{totp_credential_uri(*credentials[i], warnings)}});
  }
}

// Gives no field for an empty value, which keeps members missing from the payload from showing up
// as blank fields.
std::optional<ItemExtraField> section_text_field(std::string_view name, std::string value) {
  if (value.empty()) return std::nullopt;
  return ItemExtraField{std::string(name), models::ExtraFieldText{std::move(value)}};
}

// The key itself becomes a hidden field and the other members plain text, in a fixed order. Used
// for an item's main API key and for further ones met in the second walk.
std::vector<ItemExtraField> api_key_fields(const ApiKeyCredential& credential, ItemWarnings& warnings) {
  std::vector<ItemExtraField> out;
  if (std::string key = editable_field_text(credential.key); !key.empty()) {
    out.push_back({"API Key", models::ExtraFieldHidden{std::move(key)}});
  }
  // A braced list is evaluated from left to right, so a warning about validFrom comes before one
  // about expiryDate.
  const std::pair<std::string_view, std::string> texts[] = {
      {"Username", editable_field_text(credential.username)},
      {"Key Type", editable_field_text(credential.keyType)},
      {"URL", editable_field_text(credential.url)},
      {"Valid From", date_text(credential.validFrom, "validFrom", warnings)},
      {"Expires", date_text(credential.expiryDate, "expiryDate", warnings)},
  };
  for (const auto& [name, value] : texts) {
    if (auto field = section_text_field(name, value)) out.push_back(std::move(*field));
  }
  return out;
}

namespace {

// ---- passkeys and SSH keys ----

std::variant<models::Passkey, std::string> import_passkey(const PasskeyCredential& credential) {
  namespace mp = passkey::murvanepasskey;
  // Builds the stored passkey record and the item's passkey from one credential. The result is
  // either the passkey or a text with the reason, which the caller puts after "Could not import
  // passkey: ".
  mp::MurvanePassKey record;
  const auto integer = [](std::int64_t v) { return mp::MurvaneValue(mp::MurvaneInteger{mp::integer_bytes(v)}); };
  const auto bytes = [](std::span<const std::uint8_t> b) { return mp::MurvaneValue(base::secret_bytes(b)); };
  // The two readers double as detection: P-256 is tried first, then Ed25519, and a key that
  // neither decodes ends the import of this passkey.
  if (auto ec = keys::read_p256_pkcs8(credential.key)) {
    record.key.key_type = mp::MurvaneKeyType::EC2;
    record.key.algorithm = mp::MurvaneAlgorithm::ES256;
    // COSE key parameters by label: -1 is the curve (1 for P-256), -2 and -3 the public x and y,
    // -4 the private value.
    record.key.params = {{std::int64_t{-1}, integer(1)},
                         {std::int64_t{-2}, bytes(ec->x)},
                         {std::int64_t{-3}, bytes(ec->y)},
                         {std::int64_t{-4}, mp::MurvaneValue(std::move(ec->d))}};
  } else if (auto ed = keys::read_ed25519_pkcs8(credential.key)) {
    record.key.key_type = mp::MurvaneKeyType::OKP;
    record.key.algorithm = mp::MurvaneAlgorithm::EdDSA;
    // For an OKP key, curve 6 is Ed25519, -2 holds the public key and -4 the seed; there is no y,
    // hence no -3.
    record.key.params = {{std::int64_t{-1}, integer(6)},
                         {std::int64_t{-2}, bytes(ed->public_key)},
                         {std::int64_t{-4}, mp::MurvaneValue(std::move(ed->seed))}};
  } else {
    return std::string("could not decode the passkey's PKCS#8 key as EC P-256 or Ed25519");
  }
  if (credential.fido2Extensions && credential.fido2Extensions->hmacCredentials) {
    const Fido2HmacCredentials& hmac = *credential.fido2Extensions->hmacCredentials;
    mp::MurvaneKeltoStoredHmacSecret secret{hmac.credWithUV, std::nullopt};
    // The second secret is stored only where it differs. An empty cred_without_uv here means that
    // both are equal.
    if (hmac.credWithoutUV != hmac.credWithUV) secret.cred_without_uv = hmac.credWithoutUV;
    record.extensions.hmac_secret = std::move(secret);
  }
  record.credential_id = credential.credentialId;
  record.rp_id = credential.rpId;
  record.user_handle = credential.userHandle;
  record.counter = 0;
  record.user_display_name = credential.userDisplayName;
  record.user_name = credential.username;
  auto stored = mp::serialize_stored_passkey(record);
  if (!stored) return base::case_message(passkey::kind_name(stored.error().kind), stored.error().text);

  // Ids and names appear twice, in the serialized record and in the model's own members. Both must
  // come from the same credential, so a change to one needs the same change in the other.
  models::Passkey out;
  out.keyId = encoding::base64url_encode(credential.credentialId);
  out.content = std::move(*stored);
  out.domain = credential.rpId;
  out.rpId = credential.rpId;
  out.userName = credential.username;
  out.userDisplayName = credential.userDisplayName;
  out.userId = credential.userHandle;
  out.credentialId = credential.credentialId;
  out.userHandle = credential.userHandle;
  return out;
}

// Keeps the parsed key next to its text because the caller still has to derive the public key from
// it and compare it with the payload's.
struct ImportedSshKey {
  ssh::PrivateKey key;
  std::string text;  // the unencrypted OpenSSH private key
};

// The first ssh-key credential that imports; every one tried before it has its warning.
std::optional<ImportedSshKey> import_ssh_key(const std::vector<Credential>& credentials, std::vector<bool>& used,
                                             std::vector<bool>& warned, ItemWarnings& warnings) {
  for (std::size_t i = 0; i < credentials.size(); ++i) {
    const auto* c = std::get_if<SshKeyCredential>(&credentials[i]);
    if (c == nullptr) continue;
    // Set before the attempt, so a key that fails is also counted as handled. Keys after the first
    // success are not visited; they stay unused and run() reports them as not imported.
    used[i] = true;
    auto key = keys::ssh_key_from_pkcs8(c->privateKey, ssh::clean_comment(c->keyComment.value_or(std::string())));
    if (!key) {
      warnings.add(key.error() == keys::SshKeyFailure::Unsupported
                       ? "Could not import SSH private key: unsupported or malformed PKCS#8 key"
                       : "Could not import SSH private key: failed to build key",
                   W::malformedInput);
      warned[i] = true;
      continue;
    }
    // Encoding is a separate step that can fail for a key that was read well. The loop then goes
    // on to the next ssh-key credential.
    auto text = ssh::write_private_key(*key);
    if (!text) {
      warnings.add("Could not import SSH private key: failed to encode as OpenSSH", W::malformedInput);
      warned[i] = true;
      continue;
    }
    return ImportedSshKey{std::move(*key), ssh::text_of(*text)};
  }
  return std::nullopt;
}

struct PayloadPublicKey {
  std::string text;
  bool labelled = false;  // in a labelled credential, whose section keeps the field anyway
};

// The value of the first "string" field labelled "public_key" of the last custom-fields
// credential that has one.
std::optional<PayloadPublicKey> payload_public_key(const std::vector<Credential>& credentials) {
  std::optional<PayloadPublicKey> out;
  for (const Credential& credential : credentials) {
    const auto* c = std::get_if<CustomFieldsCredential>(&credential);
    if (c == nullptr) continue;
    for (const EditableField& field : c->fields) {
      if (field.fieldType == FieldType::String && field.label == "public_key") {
        // Overwrites an earlier find, so the last credential wins; the break leaves the inner loop
        // only, which makes the first matching field of that credential count.
        out = PayloadPublicKey{editable_field_text(field), c->label.has_value()};
        break;
      }
    }
  }
  return out;
}

// Compares key kind and key bytes, not the text. A line with a different comment still matches,
// and one that cannot be read does not.
bool same_public_key(std::string_view line, const ssh::PrivateKey& key) {
  const auto read = ssh::read_public_key_line(line);
  return read && read->key.kind == key.kind() && read->key.blob == key.public_blob();
}

// ---- the item ----

enum class Kind : std::uint8_t { Login, SshKey, Wifi, CreditCard, Identity, ApiKey, Note, Custom, None };

// True if at least one credential holds one of the listed types; the fold expression tests them in
// turn.
template <class... T>
bool any_of(const std::vector<Credential>& credentials) {
  return std::ranges::any_of(credentials, [](const Credential& c) { return (std::holds_alternative<T>(c) || ...); });
}

// The order of the tests is the priority when an item mixes credentials. One with basic-auth, wifi
// and a note becomes a Login: the note is picked up by the second walk, and the wifi credential is
// reported as not imported.
Kind choose_kind(const std::vector<Credential>& credentials) {
  if (any_of<PasskeyCredential, BasicAuthCredential, GeneratedPasswordCredential>(credentials)) return Kind::Login;
  if (any_of<SshKeyCredential>(credentials)) return Kind::SshKey;
  if (any_of<WifiCredential>(credentials)) return Kind::Wifi;
  if (any_of<CreditCardCredential>(credentials)) return Kind::CreditCard;
  if (any_of<AddressCredential, DriversLicenseCredential, IdentityDocumentCredential, PassportCredential,
             PersonNameCredential>(credentials)) {
    return Kind::Identity;
  }
  if (any_of<ApiKeyCredential>(credentials)) return Kind::ApiKey;
  if (any_of<NoteCredential>(credentials)) return Kind::Note;
  if (any_of<CustomFieldsCredential>(credentials)) return Kind::Custom;
  // Reached by an item without credentials, or with nothing but codes, files or item references.
  return Kind::None;
}

// Returns the position and not a pointer, because callers also need it to mark the credential in
// used_.
template <class T>
std::optional<std::size_t> first_of(const std::vector<Credential>& credentials) {
  for (std::size_t i = 0; i < credentials.size(); ++i) {
    if (std::holds_alternative<T>(credentials[i])) return i;
  }
  return std::nullopt;
}

// Changes A to Z only and does not depend on the locale; other bytes, such as those of UTF-8
// letters, pass unchanged.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Compares without regard to ASCII case, so the "Visa" written by the exporter matches. An unknown
// name becomes other, while an empty or missing one stays unspecified.
models::CardType card_type_of(const Field& field) {
  const std::string text = lower_ascii(editable_field_text(field));
  if (text.empty()) return models::CardType::unspecified;
  if (text == "visa") return models::CardType::visa;
  if (text == "mastercard") return models::CardType::mastercard;
  if (text == "american express") return models::CardType::americanExpress;
  return models::CardType::other;
}

// A missing field and an unsecured network both give unspecified without a warning. A value of the
// wrong type or an unknown security name gives the same result, but with one.
models::WifiSecurity security_of_field(const Field& field, ItemWarnings& warnings) {
  using models::WifiSecurity;
  if (!field) return WifiSecurity::unspecifiedWifiSecurity;
  const auto* security = std::get_if<WifiNetworkSecurity>(&field->value);
  if (security == nullptr) {
    warnings.add("Could not parse WiFi security type: imported as unspecified", W::malformedInput);
    return WifiSecurity::unspecifiedWifiSecurity;
  }
  switch (security->name) {
    case WifiNetworkSecurity::WpaPersonal: return WifiSecurity::wpa;
    case WifiNetworkSecurity::Wpa2Personal: return WifiSecurity::wpa2;
    case WifiNetworkSecurity::Wpa3Personal: return WifiSecurity::wpa3;
    case WifiNetworkSecurity::Wep: return WifiSecurity::wep;
    case WifiNetworkSecurity::Unsecured: return WifiSecurity::unspecifiedWifiSecurity;
    // Leaves the switch for the warning below, which quotes the payload's own name for the
    // security type.
    case WifiNetworkSecurity::Other: break;
  }
  warnings.add("Unsupported WiFi security type '" + security->other + "': imported as unspecified",
               W::unsupportedCredential);
  return WifiSecurity::unspecifiedWifiSecurity;
}

// Converts one item and is meant for a single run(). It keeps references to the item's credentials
// and scope, so the item must outlive it. Two flags per credential drive the work: used_ marks
// what a step has taken over, and warned_ marks what already has its own warning. What has neither
// at the end is reported.
class ItemConversion {
 public:
  // Members are initialised in the order of their declaration, so credentials_ and title_ must
  // stay declared ahead of warnings_, used_ and warned_, which are built from them. An item
  // without a title is called "Untitled", in its warnings too.
  ItemConversion(const Item& item, std::vector<CxfWarning>& list)
      : credentials_(item.credentials),
        scope_(item.scope),
        title_(item.title.empty() ? std::string("Untitled") : item.title),
        warnings_(list, title_),
        used_(credentials_.size()),
        warned_(credentials_.size()) {}

  // The order of the steps matters: the second walk relies on what the kind step has claimed, and
  // the sections can be placed only after the walk has collected them.
  models::ItemData run() {
    models::ItemData out;
    out.title = title_;
    kind_ = choose_kind(credentials_);
    out.content = kind_step();
    second_walk(out.note);
    place_sections(out.content);
    // An item of no kind already has a warning for the whole item, so its credentials are not
    // listed one by one.
    if (kind_ != Kind::None) {
      for (std::size_t i = 0; i < credentials_.size(); ++i) {
        if (used_[i] || warned_[i]) continue;
        warnings_.add("Credential of type '" + std::string(credential_type(credentials_[i])) + "' was not imported",
                      W::unsupportedCredential);
      }
    }
    // Fixes the order of the extra fields: those from the kind step first, then those from the
    // second walk, then the fields of sections that had to be flattened.
    out.extraFields = std::move(kind_fields_);
    std::ranges::move(walk_fields_, std::back_inserter(out.extraFields));
    std::ranges::move(flattened_, std::back_inserter(out.extraFields));
    return out;
  }

 private:
  // The extra fields of all totp credentials, in order; every one of them is used.
  void totp_fields() {
    std::vector<const TotpCredential*> totps;
    for (std::size_t i = 0; i < credentials_.size(); ++i) {
      if (const auto* t = std::get_if<TotpCredential>(&credentials_[i])) {
        used_[i] = true;
        totps.push_back(t);
      }
    }
    // Appends to kind_fields_, so codes follow whatever the kind step has put there before this
    // call.
    totp_extra_fields(totps, warnings_, kind_fields_);
  }

  // Takes the first credential of type T and marks it as used, or returns null. A second one of
  // the same type stays unmarked and ends up in the warning about credentials that were not
  // imported.
  template <class T>
  const T* use_first() {
    const auto i = first_of<T>(credentials_);
    if (!i) return nullptr;
    used_[*i] = true;
    return &std::get<T>(credentials_[*i]);
  }

  // Fills the content for the chosen kind. Each branch also has to take care of the codes, since
  // the second walk does not look at totp credentials.
  models::ItemContent kind_step() {
    switch (kind_) {
      case Kind::Login: return login();
      case Kind::SshKey: return ssh_key();
      case Kind::Wifi: {
        // The pointer cannot be null: choose_kind returns Wifi only if such a credential exists.
        // The card and API key branches rest on the same guarantee.
        const WifiCredential& wifi = *use_first<WifiCredential>();
        models::WifiItem out;
        out.ssid = editable_field_text(wifi.ssid);
        out.password = editable_field_text(wifi.passphrase);
        out.security = security_of_field(wifi.networkSecurityType, warnings_);
        totp_fields();
        return out;
      }
      case Kind::CreditCard: {
        const CreditCardCredential& card = *use_first<CreditCardCredential>();
        models::CreditCardItem out;
        out.cardholderName = editable_field_text(card.fullName);
        out.number = editable_field_text(card.number);
        out.verificationNumber = editable_field_text(card.verificationNumber);
        out.pin = editable_field_text(card.pin);
        if (card.expiryDate) {
          // Takes nothing but a real year and month, so expirationDate is either in the form of
          // year_month_text or empty.
          if (const auto* ym = std::get_if<YearMonth>(&card.expiryDate->value)) {
            out.expirationDate = dates::year_month_text(*ym);
          }
        }
        out.cardType = card_type_of(card.cardType);
        totp_fields();
        return out;
      }
      case Kind::Identity: {
        // convert_identity receives the whole list, so the credentials it covers are marked here.
        // Custom fields are among them, which is why the second walk passes over them for this
        // kind.
        for (std::size_t i = 0; i < credentials_.size(); ++i) {
          const Credential& c = credentials_[i];
          used_[i] = used_[i] || std::holds_alternative<AddressCredential>(c) ||
                     std::holds_alternative<PersonNameCredential>(c) ||
                     std::holds_alternative<DriversLicenseCredential>(c) ||
                     std::holds_alternative<IdentityDocumentCredential>(c) ||
                     std::holds_alternative<PassportCredential>(c) || std::holds_alternative<CustomFieldsCredential>(c);
        }
        models::IdentityItem out = convert_identity(credentials_, warnings_);
        totp_fields();
        return out;
      }
      case Kind::ApiKey: {
        const auto i = *first_of<ApiKeyCredential>(credentials_);
        used_[i] = true;
        // Remembered so that the second walk does not add the same key again as extra fields.
        // Further API keys are still converted there.
        api_key_step_ = i;
        models::CustomItem out;
        out.sections.push_back({"API Key", api_key_fields(std::get<ApiKeyCredential>(credentials_[i]), warnings_)});
        totp_fields();
        return out;
      }
      // The text is not read here: the second walk puts the first note that is not empty into the
      // item's note.
      case Kind::Note: totp_fields(); return models::NoteItem{};
      case Kind::Custom: {
        models::CustomItem out;
        for (std::size_t i = 0; i < credentials_.size(); ++i) {
          // Every custom-fields credential becomes a section of its own, those without a label
          // under the default name, and the second walk leaves them alone.
          if (const auto* c = std::get_if<CustomFieldsCredential>(&credentials_[i])) {
            used_[i] = true;
            out.sections.push_back(convert_custom_fields_section(*c, warnings_));
          }
        }
        totp_fields();
        return out;
      }
      case Kind::None:
        warnings_.add("No supported credential found on this item; imported as an empty note",
                      W::unsupportedCredential);
        // A one-time-code entry keeps its codes.
        totp_fields();
        return models::NoteItem{};
    }
    return models::NoteItem{};
  }

  // Fills the login from several sources, later ones overriding earlier ones: the basic-auth
  // account, then unlabelled custom fields. Passkeys, scope and codes follow.
  models::LoginItem login() {
    models::LoginItem out;
    if (const auto* basic = use_first<BasicAuthCredential>()) {
      // The format has a single user name, so its shape decides: a valid e-mail address goes to
      // email, other text to username. The custom fields read below can correct this guess.
      std::string user = editable_field_text(basic->username);
      (validation::is_email_valid(user) ? out.email : out.username) = std::move(user);
      // With a basic-auth credential present, a generated password is not looked at and is later
      // reported as not imported.
      out.password = editable_field_text(basic->password);
    } else if (const auto* generated = use_first<GeneratedPasswordCredential>()) {
      out.password = std::string(base::view(generated->password));
    }
    std::optional<std::string> email, username;
    for (const Credential& credential : credentials_) {
      const auto* c = std::get_if<CustomFieldsCredential>(&credential);
      // Skips labelled credentials: they are sections with names of their own, and a field "email"
      // in one says nothing about the account.
      if (c == nullptr || c->label) continue;
      for (const EditableField& field : c->fields) {
        if (field.fieldType != FieldType::String) continue;
        // Repeated fields overwrite each other, so the last one counts.
        if (field.label == "email") email = editable_field_text(field);
        if (field.label == "username") username = editable_field_text(field);
      }
    }
    if (email || username) {
      out.email = email.value_or(std::string());
      out.username = username.value_or(std::string());
    }
    for (std::size_t i = 0; i < credentials_.size(); ++i) {
      const auto* c = std::get_if<PasskeyCredential>(&credentials_[i]);
      if (c == nullptr) continue;
      // A passkey that fails is marked as used and as warned; the login is still imported with the
      // others.
      used_[i] = true;
      auto passkey = import_passkey(*c);
      if (auto* reason = std::get_if<std::string>(&passkey)) {
        warnings_.add("Could not import passkey: " + *reason, W::malformedInput);
        warned_[i] = true;
      } else {
        out.passkeys.push_back(std::move(std::get<models::Passkey>(passkey)));
      }
    }
    if (scope_) {
      out.urls = scope_->urls;
      out.autofillUrls.reserve(out.urls.size());
      // The payload has addresses without modes, so each one gets the default mode. Urls and
      // autofill rules hold the same addresses in the same order.
      for (const std::string& url : out.urls) out.autofillUrls.push_back({url, models::AutofillUrlMode::default_});
    }
    std::vector<const TotpCredential*> totps;
    for (std::size_t i = 0; i < credentials_.size(); ++i) {
      if (const auto* t = std::get_if<TotpCredential>(&credentials_[i])) {
        used_[i] = true;
        totps.push_back(t);
      }
    }
    // The guard is required: front() and subspan(1) are both undefined for an empty list. With
    // three codes, the first goes to totpUri and the others become the fields "TOTP" and "TOTP 2".
    if (!totps.empty()) {
      out.totpUri = totp_credential_uri(*totps.front(), warnings_);
      totp_extra_fields(std::span(totps).subspan(1), warnings_, kind_fields_);
    }
    return out;
  }

  // Falls back to a note item when no key imports; each failed credential has its own warning by
  // then, and codes are kept as extra fields.
  models::ItemContent ssh_key() {
    auto imported = import_ssh_key(credentials_, used_, warned_, warnings_);
    if (!imported) {
      warnings_.add("Expected SshKey credential was not found; imported as an empty note", W::malformedInput);
      totp_fields();
      return models::NoteItem{};
    }
    models::SshKeyItem out;
    out.privateKey = std::move(imported->text);
    // The public key is derived from the private one; a payload's own text that names the same
    // key is kept as written, one that names another key stays beside it as a field.
    out.publicKey = ssh::public_key_line(imported->key);
    // By default the derived line is used. Text from the payload replaces it only after
    // same_public_key has matched the two, which preserves such things as the comment in that
    // line.
    if (auto payload = payload_public_key(credentials_)) {
      if (same_public_key(payload->text, imported->key)) {
        out.publicKey = std::move(payload->text);
      } else {
        warnings_.add("SSH public key in the payload does not match its private key", W::malformedInput);
        // A labelled credential becomes a section that holds the field already. An unlabelled one
        // is skipped by the second walk, so the text must be saved here.
        if (!payload->labelled)
          kind_fields_.push_back({"public_key", models::ExtraFieldText{std::move(payload->text)}});
      }
    }
    totp_fields();
    return out;
  }

  // The first note that is not empty becomes the item's note; later ones turn into fields and
  // empty ones vanish. The texts "", "a", "b" and "c" give the note "a", a field "Note" with "b"
  // and a field "Note 2" with "c".
  void note_rule(const NoteCredential& note, std::string& item_note) {
    std::string text = editable_field_text(note.content);
    if (item_note.empty()) {
      item_note = std::move(text);
    } else if (!text.empty()) {
      ++extra_notes_;
      std::string name = extra_notes_ == 1 ? "Note" : "Note " + std::to_string(extra_notes_);
      walk_fields_.push_back({std::move(name), models::ExtraFieldText{std::move(text)}});
    }
  }

  // Runs after the kind step, whatever the kind, and collects what can be kept beside the main
  // content: further API keys, notes and custom fields. Types it has no branch for, such as a wifi
  // credential in a login, keep their flags unchanged.
  void second_walk(std::string& item_note) {
    const bool login = kind_ == Kind::Login;
    const bool ssh = kind_ == Kind::SshKey;
    for (std::size_t i = 0; i < credentials_.size(); ++i) {
      const Credential& credential = credentials_[i];
      if (const auto* api = std::get_if<ApiKeyCredential>(&credential)) {
        // For other kinds api_key_step_ is empty, and an empty optional is not equal to an index,
        // so no key is skipped.
        if (api_key_step_ == i) continue;
        used_[i] = true;
        std::ranges::move(api_key_fields(*api, warnings_), std::back_inserter(walk_fields_));
      } else if (std::holds_alternative<FileCredential>(credential) ||
                 std::holds_alternative<ItemReferenceCredential>(credential)) {
        warnings_.add("Unsupported credential type was dropped", W::unsupportedCredential);
        // Keeps run() from reporting the same credential a second time.
        warned_[i] = true;
      } else if (const auto* note = std::get_if<NoteCredential>(&credential)) {
        used_[i] = true;
        note_rule(*note, item_note);
      } else if (const auto* custom = std::get_if<CustomFieldsCredential>(&credential)) {
        if (kind_ == Kind::Identity || kind_ == Kind::Custom) continue;
        used_[i] = true;
        if (custom->label) {
          // Held back until place_sections knows whether the content can hold sections.
          sections_.push_back(convert_custom_fields_section(*custom, warnings_));
          continue;
        }
        for (const EditableField& field : custom->fields) {
          const bool string = field.fieldType == FieldType::String;
          // login() has already read these two into the account. A field with the same label but
          // another type was not read there and is kept as an extra field.
          if (login && string && (field.label == "username" || field.label == "email")) continue;
          // ssh_key() has dealt with the public key text, either as the item's key or as a field
          // beside it.
          if (ssh && string && field.label == "public_key") continue;
          walk_fields_.push_back(convert_custom_field(field, warnings_));
        }
      }
    }
  }

  // SSH key, wifi and custom contents have sections of their own and take the collected ones
  // behind those already there. For other contents the fields are kept one after another and the
  // section names are lost.
  void place_sections(models::ItemContent& content) {
    std::vector<models::CustomSection>* own = nullptr;
    // Looks at the content and not at kind_, because a failed SSH key import leaves a note item
    // that has no sections.
    if (auto* s = std::get_if<models::SshKeyItem>(&content)) own = &s->sections;
    if (auto* w = std::get_if<models::WifiItem>(&content)) own = &w->sections;
    if (auto* c = std::get_if<models::CustomItem>(&content)) own = &c->sections;
    if (own != nullptr) {
      std::ranges::move(sections_, std::back_inserter(*own));
      return;
    }
    for (models::CustomSection& section : sections_) {
      std::ranges::move(section.sectionFields, std::back_inserter(flattened_));
    }
  }

  const std::vector<Credential>& credentials_;
  const std::optional<CredentialScope>& scope_;
  std::string title_;
  ItemWarnings warnings_;
  Kind kind_ = Kind::None;
  // Both run parallel to credentials_, one flag per position.
  std::vector<bool> used_, warned_;
  std::optional<std::size_t> api_key_step_;
  int extra_notes_ = 0;
  // Three lists, because the fields are found in a different order from the one in which run()
  // joins them.
  std::vector<ItemExtraField> kind_fields_, walk_fields_, flattened_;
  std::vector<models::CustomSection> sections_;
};

// ---- the payload ----

std::string_view id_key(const Bytes& id) { return {reinterpret_cast<const char*>(id.data()), id.size()}; }

// The items of an account that share one id, as positions in its item list. Normally there is a
// single position; with more, links take turns.
struct Shared {
  std::vector<std::size_t> positions;
  std::size_t next = 0;  // the round-robin counter
};

// Imports one account and appends to a result shared with the other accounts. It converts each
// item once and copies it for further links; extra counts the cost of those copies and is a
// reference, so the total carries over to the next account.
class AccountImport {
 public:
  AccountImport(const Account& account, const std::vector<std::uint32_t>& sizes, CxfImportResult& result,
                std::uint64_t& extra, std::uint64_t budget)
      : account_(account),
        sizes_(sizes),
        result_(result),
        extra_(extra),
        budget_(budget),
        placed_(account.items.size()) {}

  // False when the links place more than the payload's size allows.
  bool run() {
    // Keeps the ids in payload order. The map's own order is unspecified and would make the order
    // of the warnings unpredictable.
    std::vector<std::string_view> first_seen;
    index_.reserve(account_.items.size());
    for (std::size_t i = 0; i < account_.items.size(); ++i) {
      auto [it, inserted] = index_.try_emplace(id_key(account_.items[i].id));
      // Taken from the map's key, a view of the item's id bytes in the account, so nothing is
      // copied.
      if (inserted) first_seen.push_back(it->first);
      it->second.positions.push_back(i);
    }
    for (const std::string_view id : first_seen) {
      const std::size_t count = index_.at(id).positions.size();
      if (count < 2) continue;
      const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size());
      // Concerns several items, so it carries no title. The id is raw bytes and is shown as
      // base64url.
      result_.warnings.push_back({std::nullopt,
                                  "Found " + std::to_string(count) + " items sharing the same id '" +
                                      encoding::base64url_encode(bytes) +
                                      "' in the CXF payload; each was imported as a separate item",
                                  W::malformedInput});
    }
    for (const Collection& collection : account_.collections) {
      CxfImportedVault vault;
      vault.vault = models::VaultData{collection.title, collection.subtitle.value_or(std::string()), {}};
      result_.vaults.push_back(std::move(vault));
      // An index is used because references into result_.vaults do not survive its growth.
      const std::size_t v = result_.vaults.size() - 1;
      if (!gather(collection, v)) return false;
    }
    // Items that no collection links to are gathered in a vault with default data, added only if
    // there are any. For an account without collections this is its one vault.
    CxfImportedVault rest;
    for (std::size_t i = 0; i < account_.items.size(); ++i) {
      if (placed_[i]) continue;
      rest.items.push_back(convert_item(account_.items[i], result_.warnings));
    }
    if (!rest.items.empty()) result_.vaults.push_back(std::move(rest));
    return true;
  }

 private:
  // Where the first conversion of a position went, so that later placements copy it.
  struct Conversion {
    // Indices and counts, not pointers: the vectors they refer to keep growing and may move their
    // elements.
    std::size_t vault = 0, item = 0, first_warning = 0, warnings = 0;
  };

  // Places the links of a collection and, by recursion, of its sub-collections into the same
  // vault, so nesting is flattened. Returns false as soon as the budget is exceeded, which stops
  // all levels.
  bool gather(const Collection& collection, std::size_t vault) {
    for (const LinkedItem& link : collection.items) {
      const auto it = index_.find(id_key(link.item));
      // A link to an id that no item has is skipped.
      if (it == index_.end()) continue;
      Shared& shared = it->second;
      std::size_t position = shared.positions.front();
      // If the items at positions 2 and 5 share an id, three links to it place 2, 5 and 2 again.
      // The counter belongs to the id, so the turn continues across collections.
      if (shared.positions.size() > 1) position = shared.positions[shared.next++ % shared.positions.size()];
      if (!place(position, vault)) return false;
    }
    if (collection.subCollections) {
      for (const Collection& sub : *collection.subCollections) {
        if (!gather(sub, vault)) return false;
      }
    }
    return true;
  }

  // Puts one item into a vault: by conversion the first time, as a copy later.
  bool place(std::size_t position, std::size_t vault) {
    std::vector<models::ItemData>& items = result_.vaults[vault].items;
    if (!placed_[position]) {
      placed_[position] = true;
      // Taken before the conversion, so the difference in size afterwards gives the number of
      // warnings this item caused.
      const std::size_t first_warning = result_.warnings.size();
      items.push_back(convert_item(account_.items[position], result_.warnings));
      conversions_.emplace(position,
                           Conversion{vault, items.size() - 1, first_warning, result_.warnings.size() - first_warning});
      return true;
    }
    // Every placement after the first costs the item's length: a 14-byte link may otherwise ask
    // for a copy of a large item, millions of times.
    extra_ += sizes_[position];
    // Checked before the copy is made, so an excessive payload is refused without spending the
    // memory. A total equal to the budget still passes.
    if (extra_ > budget_) return false;
    const Conversion& first = conversions_.at(position);
    // Copied into a local first, since the source may sit in the very vector that is about to
    // grow.
    models::ItemData copy = result_.vaults[first.vault].items[first.item];
    items.push_back(std::move(copy));
    const auto from = result_.warnings.begin() + static_cast<std::ptrdiff_t>(first.first_warning);
    // A separate vector is needed: appending to result_.warnings while reading from it could
    // reallocate and leave the iterators dangling. As a result each copy of an item repeats the
    // warnings of its first conversion.
    std::vector<CxfWarning> warnings(from, from + static_cast<std::ptrdiff_t>(first.warnings));
    std::ranges::move(warnings, std::back_inserter(result_.warnings));
    return true;
  }

  const Account& account_;
  // Parallel to account_.items: the length of each item, used as the price of a copy.
  const std::vector<std::uint32_t>& sizes_;
  CxfImportResult& result_;
  std::uint64_t& extra_;
  const std::uint64_t budget_;
  // The keys are views into the ids of account_, which must stay unchanged while this object
  // lives.
  std::unordered_map<std::string_view, Shared> index_;
  std::vector<bool> placed_;
  // Has an entry for each position that place() converted. Items converted for the last vault need
  // none, as no link is followed after that.
  std::unordered_map<std::size_t, Conversion> conversions_;
};

}  // namespace

models::ItemData convert_item(const Item& item, std::vector<CxfWarning>& warnings) {
  return ItemConversion(item, warnings).run();
}

std::expected<CxfImportResult, CxfError> import_payload(std::string_view payload) {
  auto read = read_payload(payload);
  // Errors from the reader are passed on as they are; nothing is imported then.
  if (!read) return std::unexpected(std::move(read.error()));
  CxfImportResult result;
  std::uint64_t extra = 0;
  // Four times the payload's length, widened before the multiplication so that it cannot overflow
  // a 32-bit size. With a payload of 1000 bytes and an item of 900, four further placements cost
  // 3600 and pass, while a fifth makes 4500, which is over 4000.
  const std::uint64_t budget = 4 * static_cast<std::uint64_t>(payload.size());
  for (std::size_t a = 0; a < read->header.accounts.size(); ++a) {
    // itemSizes has to line up with the accounts. One account over the budget discards the whole
    // result, including the accounts already imported.
    if (!AccountImport(read->header.accounts[a], read->itemSizes[a], result, extra, budget).run()) {
      return std::unexpected(CxfError::deserialization("CXF payload places its items more often than its size allows"));
    }
  }
  return result;
}

}  // namespace cxf::importing
