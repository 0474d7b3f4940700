/*
 * Walks an item record and hands its texts one by one to a caller's predicate, ending at the first
 * refusal. all_texts covers the common fields and the android app list, while the helpers in the
 * detail namespace descend into the content variant, its sections and its extra fields. They share
 * the predicate by reference, so one with state keeps it through the whole walk. The fields are
 * named by hand: a text added to a record is seen only once it is listed here too.
 */
#pragma once

// Every text of an item record (not its byte strings), for checks that must see them all, such
// as the UTF-8 test at the library's boundary.

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "types/models/item.h"

namespace models {

namespace text_fields_detail {

template <class F>
bool extra_fields(const std::vector<ItemExtraField>& fields, F& ok) {
  for (const ItemExtraField& field : fields) {
    if (!ok(field.name)) return false;
    // A timestamp has no text and passes; the other kinds keep theirs in `value`. std::visit needs
    // the same return type for every alternative, so the cast makes it bool whatever type `ok`
    // returns.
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
  // A section's name is tested before its fields, and an empty list passes.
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
  if (!ok(login.email) || !ok(login.username) || !ok(login.password) || !texts(login.urls, ok) ||
      !ok(login.totpUri)) {
    return false;
  }
  // Left out here are content, userId, credentialId and userHandle, which are byte strings, and
  // the numeric createTime.
  for (const Passkey& p : login.passkeys) {
    if (!ok(p.keyId) || !ok(p.domain) || !ok(p.rpId) || !ok(p.rpName) || !ok(p.userName) ||
        !ok(p.userDisplayName) || !ok(p.note)) {
      return false;
    }
    // creationData is optional; when it is absent there is nothing to test and the passkey passes.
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
  // The list holds pointers, so the 32 strings are not copied into it. The extra details and
  // sections are lists and are tested after the loop.
  for (const std::string* text :
       {&i.fullName, &i.email, &i.phoneNumber, &i.firstName, &i.middleName, &i.lastName, &i.birthdate, &i.gender,
        &i.organization, &i.streetAddress, &i.zipOrPostalCode, &i.city, &i.stateOrProvince, &i.countryOrRegion,
        &i.floor, &i.county, &i.socialSecurityNumber, &i.passportNumber, &i.licenseNumber, &i.website, &i.xHandle,
        &i.secondPhoneNumber, &i.linkedin, &i.reddit, &i.facebook, &i.yahoo, &i.instagram, &i.company, &i.jobTitle,
        &i.personalWebsite, &i.workPhoneNumber, &i.workEmail}) {
    if (!ok(*text)) return false;
  }
  return extra_fields(i.extraPersonalDetails, ok) && extra_fields(i.extraAddressDetails, ok) &&
         extra_fields(i.extraContactDetails, ok) && extra_fields(i.extraWorkDetails, ok) &&
         sections(i.extraSections, ok);
}

template <class F>
bool content(const ItemContent& content, F& ok) {
  return std::visit(
      [&](const auto& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        // The final else accepts whatever type has no branch of its own, so a new content type
        // with texts would compile and pass untested until a branch is added for it.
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

}  // namespace text_fields_detail

// Whether `ok(text)` holds for every text of `item`; stops at the first that fails.
template <class F>
bool all_texts(const ItemData& item, F&& ok) {
  namespace d = text_fields_detail;
  // The || chain starts with the title and stops at the first failure, so a predicate meant to
  // collect the texts must return true each time.
  if (!ok(item.title) || !ok(item.note) || !ok(item.itemUuid) || !d::content(item.content, ok) ||
      !d::extra_fields(item.extraFields, ok)) {
    return false;
  }
  // Either level may be absent, and both must be tested before the app list is reached.
  if (item.platformSpecific && item.platformSpecific->android) {
    for (const AllowedAndroidApp& app : item.platformSpecific->android->allowedApps) {
      if (!ok(app.packageName) || !d::texts(app.hashes, ok) || !ok(app.appName)) return false;
    }
  }
  return true;
}

}  // namespace models
