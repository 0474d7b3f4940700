/*
 * Walks every text of an item, and the texts of a vault or a loose list, and turns the first bad
 * text or enumeration number into an argument error. The item walk is a set of templates that hand
 * one predicate down by reference; a false result travels straight back up through `content` and
 * `all_texts`, so nothing after the first failure is looked at. Texts are checked before
 * enumerations, so an item with both faults is reported as not UTF-8. The walk yields only true or
 * false, which is why that error names the argument but not the field.
 */
#include "types/models/arguments.h"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "types/protos/wire_check.h"

namespace models {
namespace {

template <class F>
bool extra_fields(const std::vector<ItemExtraField>& fields, F& ok) {
  for (const ItemExtraField& field : fields) {
    if (!ok(field.name)) return false;
    // A timestamp carries a number and no text, so it passes without a call to `ok`. std::visit
    // needs the same return type from each case; the cast gives bool even if the predicate returns
    // something merely convertible to it.
    const bool content_ok = std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, ExtraFieldTimestamp>) {
            return true;
          } else {
            return static_cast<bool>(ok(value.value));
          }
        },
        field.content);
    if (!content_ok) return false;
  }
  return true;
}

template <class F>
bool sections(const std::vector<CustomSection>& list, F& ok) {
  for (const CustomSection& section : list) {
    if (!ok(section.sectionName) || !extra_fields(section.sectionFields, ok)) return false;
  }
  return true;
}

template <class F>
bool texts(const std::vector<std::string>& list, F& ok) {
  for (const std::string& text : list) {
    if (!ok(text)) return false;
  }
  return true;
}

template <class F>
bool login(const LoginItem& login, F& ok) {
  if (!ok(login.email) || !ok(login.username) || !ok(login.password) || !texts(login.urls, ok) || !ok(login.totpUri)) {
    return false;
  }
  // Only the strings of a passkey are tested. Its content, userId, credentialId and userHandle are
  // raw bytes that need not be UTF-8.
  for (const Passkey& p : login.passkeys) {
    if (!ok(p.keyId) || !ok(p.domain) || !ok(p.rpId) || !ok(p.rpName) || !ok(p.userName) || !ok(p.userDisplayName) ||
        !ok(p.note)) {
      return false;
    }
    if (p.creationData && (!ok(p.creationData->osName) || !ok(p.creationData->osVersion) ||
                           !ok(p.creationData->deviceName) || !ok(p.creationData->appVersion))) {
      return false;
    }
  }
  for (const AutofillUrl& rule : login.autofillUrls) {
    if (!ok(rule.url)) return false;
  }
  return true;
}

template <class F>
bool identity(const IdentityItem& i, F& ok) {
  // The table holds pointers to the string members, so `i.*text` reads one field per turn. A
  // string member added to IdentityItem is checked only once it is also in that table; the lists
  // of extra fields are not strings and are walked separately below.
  for (const auto text : kIdentityTexts) {
    if (!ok(i.*text)) return false;
  }
  return extra_fields(i.extraPersonalDetails, ok) && extra_fields(i.extraAddressDetails, ok) &&
         extra_fields(i.extraContactDetails, ok) && extra_fields(i.extraWorkDetails, ok) &&
         sections(i.extraSections, ok);
}

template <class F>
bool content(const ItemContent& content, F& ok) {
  // The kind of item picks the branch at compile time. A kind added to the variant would compile
  // without a branch of its own and land in the last one, so any texts it has need a branch here.
  return std::visit(
      [&](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, LoginItem>) {
          return login(value, ok);
        } else if constexpr (std::is_same_v<T, CreditCardItem>) {
          return ok(value.cardholderName) && ok(value.number) && ok(value.verificationNumber) &&
                 ok(value.expirationDate) && ok(value.pin);
        } else if constexpr (std::is_same_v<T, IdentityItem>) {
          return identity(value, ok);
        } else if constexpr (std::is_same_v<T, SshKeyItem>) {
          return ok(value.privateKey) && ok(value.publicKey) && sections(value.sections, ok);
        } else if constexpr (std::is_same_v<T, WifiItem>) {
          return ok(value.ssid) && ok(value.password) && sections(value.sections, ok);
        } else if constexpr (std::is_same_v<T, CustomItem>) {
          return sections(value.sections, ok);
        } else {
          return true;  // note and alias hold no text of their own
        }
      },
      content);
}

// Whether `ok(text)` holds for every text of `item` (not its bytes); stops at the first that fails.
template <class F>
bool all_texts(const ItemData& item, F&& ok) {
  // `ok` has a name here and is therefore an lvalue even when the caller passed a temporary, which
  // lets the helpers take it as `F&`.
  if (!ok(item.title) || !ok(item.note) || !ok(item.itemUuid) || !content(item.content, ok) ||
      !extra_fields(item.extraFields, ok)) {
    return false;
  }
  // Both levels are optional, and the outer one must be tested before the inner one is read. With
  // either absent there are no app texts to check.
  if (item.platformSpecific && item.platformSpecific->android) {
    for (const AllowedAndroidApp& app : item.platformSpecific->android->allowedApps) {
      if (!ok(app.packageName) || !texts(app.hashes, ok) || !ok(app.appName)) return false;
    }
  }
  return true;
}

template <class Enum>
std::optional<std::string> unlisted(std::string_view name, Enum value, Enum last) {
  // The range test relies on the cases running from 0 to `last` without gaps. With
  // AutofillUrlMode, whose last case is 6, the value 6 gives nothing, while 7 gives "Invalid
  // AutofillUrlMode enum value: 7"; a negative number fails the first half of the test.
  const auto number = static_cast<std::int64_t>(std::to_underlying(value));
  if (number >= 0 && number <= static_cast<std::int64_t>(std::to_underlying(last))) return std::nullopt;
  return "Invalid " + std::string(name) + " enum value: " + std::to_string(number);
}

// The first enumeration value of `item` outside its cases, as the reason it cannot be read.
std::optional<std::string> unlisted_case(const ItemData& item) {
  if (const auto* login = std::get_if<LoginItem>(&item.content)) {
    for (const AutofillUrl& rule : login->autofillUrls) {
      // Returns only on a failure, so a valid rule lets the loop go on to the next. The bound
      // passed here must stay the highest case when modes are added, or the new ones are refused.
      if (auto why = unlisted("AutofillUrlMode", rule.mode, AutofillUrlMode::exactPath)) return why;
    }
  } else if (const auto* card = std::get_if<CreditCardItem>(&item.content)) {
    return unlisted("CardType", card->cardType, CardType::americanExpress);
  } else if (const auto* wifi = std::get_if<WifiItem>(&item.content)) {
    return unlisted("WifiSecurity", wifi->security, WifiSecurity::wep);
  }
  return std::nullopt;
}

bool utf8(const std::string& text) { return protos::valid_utf8(text); }

}  // namespace

std::optional<base::InternalError> unreadable_item(std::string_view argument, const ItemData& item) {
  if (!all_texts(item, utf8)) return base::argument_error(argument, "not valid UTF-8");
  if (auto why = unlisted_case(item)) return base::argument_error(argument, *why);
  return std::nullopt;
}

std::optional<base::InternalError> unreadable_vault(std::string_view argument, const VaultData& vault) {
  // The order decides which fault is reported: texts first, then the icon, then the colour.
  if (!utf8(vault.name) || !utf8(vault.description)) return base::argument_error(argument, "not valid UTF-8");
  if (auto why = unlisted("VaultIcon", vault.displayPreferences.icon, VaultIcon::icon30)) {
    return base::argument_error(argument, *why);
  }
  if (auto why = unlisted("VaultColor", vault.displayPreferences.color, VaultColor::color10)) {
    return base::argument_error(argument, *why);
  }
  return std::nullopt;
}

std::optional<base::InternalError> unreadable_texts(std::string_view argument,
                                                    std::initializer_list<std::string_view> texts) {
  // An empty list has nothing to refuse and gives no error.
  for (std::string_view text : texts) {
    if (!protos::valid_utf8(text)) return base::argument_error(argument, "not valid UTF-8");
  }
  return std::nullopt;
}

}  // namespace models
