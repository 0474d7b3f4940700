/*
 * Renders item content by appending to one string, with the branch chosen by the kind of item.
 * Each piece brings its own leading newline, so text that is not empty starts with a line break
 * and nothing trims it. Empty values and empty lists add nothing, not even a label. Custom fields
 * have two layouts: custom items use the single-line form and identities the multi-line one, which
 * is built from the first.
 */
#include "types/models/item_plain_text.h"

#include <string_view>
#include <type_traits>

#include "common/base/error.h"

namespace models::item {
namespace {

// The label holds the newline, so skipping an empty value leaves no blank line behind.
void line(std::string& out, std::string_view label, const std::string& value) {
  if (value.empty()) return;
  out += label;
  out += value;
}

// "Case(value)": texts quoted, timestamps in decimal.
std::string single_line(const ItemExtraFieldContent& content) {
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ExtraFieldTimestamp>) {
          return "Timestamp(" + std::to_string(value.value) + ")";
        } else {
          // "Hidden" is what remains after the other tests, so a text case added to the variant
          // would be labelled that way until it gets a test here.
          constexpr std::string_view name = std::is_same_v<T, ExtraFieldText>   ? "Text"
                                            : std::is_same_v<T, ExtraFieldTotp> ? "Totp"
                                                                                : "Hidden";
          return std::string(name) + "(" + base::debug_quote(value.value) + ")";
        }
      },
      content);
}

// "Case(\n    value,\n)".
std::string multi_line(const ItemExtraFieldContent& content) {
  // Splits the single-line form at its first parenthesis, which belongs to the case name because
  // no name contains one; a parenthesis inside the value comes later. For `Text("a")`, 9
  // characters with the parenthesis at 4, the middle part starts at 5 and is 9 - 4 - 2 = 3 long,
  // which is `"a"` without the closing parenthesis.
  std::string one = single_line(content);
  const auto open = one.find('(');
  return one.substr(0, open) + "(\n    " + one.substr(open + 1, one.size() - open - 2) + ",\n)";
}

void sections(std::string& out, const std::vector<CustomSection>& list,
              std::string (*form)(const ItemExtraFieldContent&)) {
  // A section's heading is written even when its name and field list are empty, so one blank
  // section already makes the text non-empty.
  for (const CustomSection& section : list) {
    out += "\n- Section: ";
    out += section.sectionName;
    for (const ItemExtraField& field : section.sectionFields) {
      out += "\n  - " + field.name + ": " + form(field.content);
    }
  }
}

// Only the list is tested for emptiness, not its entries: one field with no name and no value
// still brings out the label. Unlike in `sections`, no space follows the colon after the field
// name.
void block(std::string& out, std::string_view label, const std::vector<ItemExtraField>& fields) {
  if (fields.empty()) return;
  out += label;
  for (const ItemExtraField& field : fields) out += "\n  - " + field.name + ":" + multi_line(field.content);
}

void login(std::string& out, const LoginItem& login) {
  line(out, "\n - Email: ", login.email);
  line(out, "\n - Username: ", login.username);
  line(out, "\n - Password: ", login.password);
  line(out, "\n - TOTP URI: ", login.totpUri);
  // One empty URL is enough to print the heading and a bare bullet, since the entries themselves
  // are not tested.
  if (!login.urls.empty()) {
    out += "\n - URLS";
    for (const std::string& url : login.urls) out += "\n   - " + url;
  }
  if (!login.autofillUrls.empty()) {
    out += "\n - Autofill URLS";
    // Only the address is written, so rules that differ in mode alone give the same text.
    for (const AutofillUrl& rule : login.autofillUrls) out += "\n   - " + rule.url;
  }
}

void identity(std::string& out, const IdentityItem& i) {
  line(out, "\n- Full name: ", i.fullName);
  line(out, "\n- Email: ", i.email);
  line(out, "\n- Phone number: ", i.phoneNumber);
  line(out, "\n- First name: ", i.firstName);
  line(out, "\n- Middle name: ", i.middleName);
  line(out, "\n- Last name: ", i.lastName);
  line(out, "\n- Birthdate: ", i.birthdate);
  line(out, "\n- Gender: ", i.gender);
  block(out, "\n- Extra personal details: ", i.extraPersonalDetails);
  line(out, "\n- Organization: ", i.organization);
  line(out, "\n- Street address: ", i.streetAddress);
  line(out, "\n- Zip or postal code: ", i.zipOrPostalCode);
  line(out, "\n- City: ", i.city);
  line(out, "\n- State or province: ", i.stateOrProvince);
  line(out, "\n- Country or region: ", i.countryOrRegion);
  line(out, "\n- Floor: ", i.floor);
  line(out, "\n- County: ", i.county);
  block(out, "\n- Extra address details: ", i.extraAddressDetails);
  line(out, "\n- Social security number: ", i.socialSecurityNumber);
  line(out, "\n- Passport number: ", i.passportNumber);
  line(out, "\n- License number: ", i.licenseNumber);
  line(out, "\n- Website: ", i.website);
  // From here to Instagram the labels have a space before the dash, unlike their neighbours. The
  // spacing is part of the output, and the test compares it exactly.
  line(out, "\n - X handle: ", i.xHandle);
  line(out, "\n - Second phone number: ", i.secondPhoneNumber);
  line(out, "\n - LinkedIn: ", i.linkedin);
  line(out, "\n - Reddit: ", i.reddit);
  line(out, "\n - Facebook: ", i.facebook);
  line(out, "\n - Yahoo: ", i.yahoo);
  line(out, "\n - Instagram: ", i.instagram);
  // Company comes before the extra contact details, the reverse of the order in the record. The
  // test's expected text depends on this.
  line(out, "\n- Company: ", i.company);
  block(out, "\n- Extra contact details: ", i.extraContactDetails);
  line(out, "\n- Job title: ", i.jobTitle);
  line(out, "\n- Personal website: ", i.personalWebsite);
  line(out, "\n- Work phone number: ", i.workPhoneNumber);
  line(out, "\n- Work email: ", i.workEmail);
  block(out, "\n- Extra work details: ", i.extraWorkDetails);
  sections(out, i.extraSections, multi_line);
}

std::string_view security_name(WifiSecurity security) {
  switch (security) {
    case WifiSecurity::wpa: return "WPA";
    case WifiSecurity::wpa2: return "WPA2";
    case WifiSecurity::wpa3: return "WPA3";
    case WifiSecurity::wep: return "WEP";
    // Leaves the switch for the empty name below, as does a number outside the cases, because
    // there is no default.
    case WifiSecurity::unspecifiedWifiSecurity: break;
  }
  return {};
}

}  // namespace

std::string item_plain_text(const ItemContent& content) {
  std::string out;
  // Notes and aliases match no branch and leave the text empty. A card's type and the sections of
  // SSH key and Wi-Fi items are not written either.
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, LoginItem>) {
          login(out, value);
        } else if constexpr (std::is_same_v<T, CreditCardItem>) {
          line(out, "\n- Cardholder name: ", value.cardholderName);
          line(out, "\n- Number: ", value.number);
          line(out, "\n- Verification number: ", value.verificationNumber);
          line(out, "\n- Expiration date: ", value.expirationDate);
          line(out, "\n- PIN: ", value.pin);
        } else if constexpr (std::is_same_v<T, IdentityItem>) {
          identity(out, value);
        } else if constexpr (std::is_same_v<T, SshKeyItem>) {
          line(out, "\n- Public key: ", value.publicKey);
          line(out, "\n- Private key:\n", value.privateKey);
        } else if constexpr (std::is_same_v<T, WifiItem>) {
          line(out, "\n- SSID: ", value.ssid);
          line(out, "\n- Password: ", value.password);
          // Keeps the default security from adding a line, so a Wi-Fi item with nothing else set
          // stays empty.
          if (value.security != WifiSecurity::unspecifiedWifiSecurity) {
            out += "\n- Wifi Security: ";
            out += security_name(value.security);
          }
        } else if constexpr (std::is_same_v<T, CustomItem>) {
          sections(out, value.sections, single_line);
        }
      },
      content);
  return out;
}

}  // namespace models::item
