#pragma once

// Plans how one item (the secondary) merges into another of the same kind (the primary), or
// several secondaries one after the other. A plan says, field by field, what happened to the
// secondary's value and carries the merged item; values that cannot be taken over because the
// primary has another one become custom fields of the merged item, so nothing is lost (except
// the secondary's title, a differing icon and a passkey whose key identifier the primary has).
// Planning changes nothing and stores nothing.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "types/models/item.h"

namespace merge {

struct ItemForMerge {
  std::string itemId{};
  std::string shareId{};  // not used by the planning
  models::ItemData item{};
  friend bool operator==(const ItemForMerge&, const ItemForMerge&) = default;
};

// `union` is a C++ keyword, hence `union_`.
enum class MergeActionKind : std::int32_t {
  identical,              // nothing taken over
  keepPrimary,            // the values differ and the secondary's is dropped (title only)
  takeSecondary,          // the primary had nothing; the merged item has the secondary's value
  conflictToCustomField,  // both set and different; the secondary's became a custom field
  union_,                 // entries the primary lacked were added to a list
};

enum class MergeFieldKind : std::int32_t {
  title,
  note,
  email,
  username,
  password,
  totp,
  urls,  // never reported: a login's address lists are reported under autofillUrls
  autofillUrls,
  extraField,
  passkey,
  platformSpecific,
  customIcon,
  cardholderName,
  cardType,
  cardNumber,
  cardVerificationNumber,
  cardExpirationDate,
  cardPin,
  identityFullName,
  identityEmail,
  identityPhoneNumber,
  identityFirstName,
  identityMiddleName,
  identityLastName,
  identityBirthdate,
  identityGender,
  identitySocialSecurityNumber,
  identityPassportNumber,
  identityLicenseNumber,
  identityOrganization,
  identityStreetAddress,
  identityZipOrPostalCode,
  identityCity,
  identityStateOrProvince,
  identityCountryOrRegion,
  identityFloor,
  identityCounty,
  identityWebsite,
  identityXHandle,
  identitySecondPhoneNumber,
  identityLinkedin,
  identityReddit,
  identityFacebook,
  identityYahoo,
  identityInstagram,
  identityCompany,
  identityJobTitle,
  identityPersonalWebsite,
  identityWorkPhoneNumber,
  identityWorkEmail,
  section,  // every section list, and an identity's four extra-details lists
  wifiSsid,
  wifiPassword,
  wifiSecurity,
  sshPublicKey,
  sshPrivateKey,
};

struct MergeFieldAction {
  MergeActionKind kind{};
  MergeFieldKind field{};
  friend bool operator==(const MergeFieldAction&, const MergeFieldAction&) = default;
};

struct MergePlan {
  std::string primaryId{};
  std::string secondaryId{};
  std::vector<MergeFieldAction> actions{};  // one per step, in step order
  models::ItemData mergedItem{};
  friend bool operator==(const MergePlan&, const MergePlan&) = default;
};

struct GroupMergePlan {
  std::string primaryId{};
  std::vector<MergePlan> secondaryPlans{};  // one per secondary, in input order
  models::ItemData mergedItem{};
  friend bool operator==(const GroupMergePlan&, const GroupMergePlan&) = default;
};

struct MergeError {
  enum class Case : std::int32_t {
    IncompatibleItemTypes,  // "Cannot merge a <secondary kind> item into a <primary kind> item."
    DuplicateItem,          // "Item <itemId> appears more than once in the merge group."
  };
  Case kind{};
  std::string text{};
  std::string message() const { return text; }
  friend bool operator==(const MergeError&, const MergeError&) = default;
};

// The plan of merging `secondary` into `primary`; IncompatibleItemTypes when their contents are
// of different kinds.
std::expected<MergePlan, MergeError> plan_merge(const ItemForMerge& primary, const ItemForMerge& secondary);

// The secondaries merged one after the other, each plan made against the result of the ones
// before. DuplicateItem, before any planning, when an item identifier (the primary's included)
// occurs twice; IncompatibleItemTypes for the first secondary of another kind.
std::expected<GroupMergePlan, MergeError> plan_group_merge(const ItemForMerge& primary,
                                                           std::span<const ItemForMerge> secondaries);

}  // namespace merge
