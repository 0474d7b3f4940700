/*
 * Builds merge plans by working on a copy of the primary and writing down what happened at each
 * step. plan checks that both contents are of the same kind and then runs a one-use Plan, which
 * goes through title, note, content, custom fields, platform data and icon in that order. Values
 * that clash are set aside as pending custom fields and placed last, once the names in use are
 * known. plan_group_merge repeats this for several secondaries, feeding the merged item of one
 * round in as the primary of the next.
 */
#include "common/merge/merge.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace merge {
namespace {

using models::ItemData;
using models::ItemExtraField;
using models::ItemExtraFieldContent;
using Action = MergeActionKind;
using Field = MergeFieldKind;

// Indexed by the content variant's index for error messages. The assertion below checks only the
// count, so the names have to be kept in the order of the variant's cases by hand.
constexpr std::string_view kKindNames[] = {"Note",     "Login",  "Alias", "CreditCard",
                                           "Identity", "SshKey", "Wifi",  "Custom"};
static_assert(std::size(kKindNames) == std::variant_size_v<models::ItemContent>);

// The content case of a conflict field.
enum class Holds { text, hidden, totp };

// The text case leaves the switch and shares the final return, so a value outside the enumeration
// would also come out as plain text.
ItemExtraFieldContent holding(Holds holds, std::string value) {
  switch (holds) {
    case Holds::hidden: return models::ExtraFieldHidden{std::move(value)};
    case Holds::totp: return models::ExtraFieldTotp{std::move(value)};
    case Holds::text: break;
  }
  return models::ExtraFieldText{std::move(value)};
}

// Compares names alone, while holds_field compares whole fields. Together they tell a field that
// is already there from one that only shares its name.
bool has_name(const std::vector<ItemExtraField>& fields, const std::string& name) {
  return std::any_of(fields.begin(), fields.end(), [&](const ItemExtraField& f) { return f.name == name; });
}

bool holds_field(const std::vector<ItemExtraField>& fields, const ItemExtraField& field) {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// The working state of one plan.
class Plan {
 public:
  // Copies the primary, so the caller's item stays as it was, but only refers to the secondary,
  // which has to outlive the Plan.
  Plan(const ItemData& primary, const ItemData& secondary)
      : merged_(primary), secondary_(secondary), title_(secondary.title) {}

  void act(Action kind, Field field) { actions_.push_back({kind, field}); }

  // A pending custom field named "<secondary title> - <label>".
  ItemExtraField conflict_field(std::string_view label, ItemExtraFieldContent content) const {
    return {title_ + " - " + std::string(label), std::move(content)};
  }

  // Merges one string in place and records exactly one action. With "a" in the primary, "b" in the
  // secondary, the label "Email" and a secondary titled "Old", merged stays "a" and a field "Old -
  // Email" holding "b" is set aside for place_conflicts.
  void merge_text_field(std::string& merged, const std::string& theirs, std::string_view label, Holds holds,
                        Field field) {
    // Tested first, so that two empty strings count as identical and an empty secondary value
    // never replaces or clashes with anything.
    if (theirs.empty() || theirs == merged) {
      act(Action::identical, field);
    } else if (merged.empty()) {
      merged = theirs;
      act(Action::takeSecondary, field);
    } else {
      conflicts_.push_back(conflict_field(label, holding(holds, theirs)));
      act(Action::conflictToCustomField, field);
    }
  }

  // For an enumeration whose case 0 means unspecified; `name` gives a case's display name.
  template <class Enum, class Name>
  void merge_choice(Enum& merged, Enum theirs, std::string_view label, Name name, Field field) {
    // Enum{} is the value 0. Since it is dealt with here, name is called below only for a
    // specified case. A primary with visa and a secondary with mastercard give a hidden field
    // "<secondary title> - Card type" holding "Mastercard".
    if (theirs == merged || theirs == Enum{}) {
      act(Action::identical, field);
    } else if (merged == Enum{}) {
      merged = theirs;
      act(Action::takeSecondary, field);
    } else {
      conflicts_.push_back(conflict_field(label, models::ExtraFieldHidden{std::string(name(theirs))}));
      act(Action::conflictToCustomField, field);
    }
  }

  // Appends the source fields the target lacks; a field whose name the target already uses
  // with another value comes under "<secondary title> - <name>". Returns whether it appended.
  bool merge_extra_fields(std::vector<ItemExtraField>& target, const std::vector<ItemExtraField>& source) const {
    bool added = false;
    for (const ItemExtraField& field : source) {
      if (holds_field(target, field)) continue;
      // The target grows during the loop, so fields of the source can clash with each other too:
      // with an empty target, A=1 is appended as it is and a following A=2 becomes "<secondary
      // title> - A".
      ItemExtraField copy =
          has_name(target, field.name) ? ItemExtraField{title_ + " - " + field.name, field.content} : field;
      // Checked again under the new name, so that a value taken over earlier from an item of the
      // same title is not appended twice.
      if (holds_field(target, copy)) continue;
      target.push_back(std::move(copy));
      added = true;
    }
    return added;
  }

  // Sections of the same name merge field by field (a clashing field comes under
  // "<secondary title> - <section>.<name>"); the others are appended whole.
  bool merge_sections(std::vector<models::CustomSection>& target,
                      const std::vector<models::CustomSection>& source) const {
    bool added = false;
    for (const models::CustomSection& section : source) {
      // Searches the growing target, so a second source section of the same name merges into the
      // one just appended.
      const auto same_name = std::find_if(target.begin(), target.end(), [&](const models::CustomSection& s) {
        return s.sectionName == section.sectionName;
      });
      if (same_name == target.end()) {
        target.push_back(section);
        added = true;
        continue;
      }
      // This reference stays valid through the inner loop, which adds fields to the section but no
      // sections to target.
      std::vector<ItemExtraField>& fields = same_name->sectionFields;
      for (const ItemExtraField& field : section.sectionFields) {
        if (holds_field(fields, field)) continue;
        // If both items have a section "Server" with a field "Port" of different values, a
        // secondary titled "Old" adds "Old - Server.Port" to that section and the primary's field
        // stays.
        ItemExtraField candidate =
            has_name(fields, field.name)
                ? ItemExtraField{title_ + " - " + section.sectionName + "." + field.name, field.content}
                : field;
        if (holds_field(fields, candidate)) continue;
        fields.push_back(std::move(candidate));
        added = true;
      }
    }
    return added;
  }

  void login(models::LoginItem& merged, const models::LoginItem& theirs) {
    merge_text_field(merged.email, theirs.email, "Email", Holds::text, Field::email);
    merge_text_field(merged.username, theirs.username, "Username", Holds::text, Field::username);
    merge_text_field(merged.password, theirs.password, "Password", Holds::hidden, Field::password);
    merge_text_field(merged.totpUri, theirs.totpUri, "TOTP", Holds::totp, Field::totp);

    // Addresses: the primary's rules, then its plain URLs as default rules, then whatever the
    // secondary adds; the URL list is rewritten from the result.
    std::vector<models::AutofillUrl>& rules = merged.autofillUrls;
    // Holds its own copies of the URLs, because rules grows below and may move its strings in
    // memory.
    std::unordered_set<std::string> known;
    for (const models::AutofillUrl& rule : rules) known.insert(rule.url);
    // Turning the primary's own URLs into rules does not set added, so this alone is still
    // reported as identical. Take rules {a} and URLs {a, b} against a secondary with a rule for b
    // and the URL c: the result is a, b, c, where b has the default mode from the primary's URL
    // and only c counts as added.
    for (const std::string& url : merged.urls) {
      if (known.insert(url).second) rules.push_back({url, models::AutofillUrlMode::default_});
    }
    bool added = false;
    for (const models::AutofillUrl& rule : theirs.autofillUrls) {
      if (known.insert(rule.url).second) {
        rules.push_back(rule);
        added = true;
      }
    }
    for (const std::string& url : theirs.urls) {
      if (known.insert(url).second) {
        rules.push_back({url, models::AutofillUrlMode::default_});
        added = true;
      }
    }
    // Must come after both loops over the secondary. From here on the list has one entry per rule,
    // in the same order.
    merged.urls.clear();
    for (const models::AutofillUrl& rule : rules) merged.urls.push_back(rule.url);
    act(added ? Action::union_ : Action::identical, Field::autofillUrls);

    bool added_passkey = false;
    for (const models::Passkey& passkey : theirs.passkeys) {
      // The key identifier alone decides. The search covers passkeys appended in this loop, so a
      // repeated one in the secondary is taken once.
      const bool known_key = std::any_of(merged.passkeys.begin(), merged.passkeys.end(),
                                         [&](const models::Passkey& p) { return p.keyId == passkey.keyId; });
      if (known_key) continue;
      merged.passkeys.push_back(passkey);
      added_passkey = true;
    }
    act(added_passkey ? Action::union_ : Action::identical, Field::passkey);
  }

  void credit_card(models::CreditCardItem& merged, const models::CreditCardItem& theirs) {
    merge_text_field(merged.cardholderName, theirs.cardholderName, "Cardholder name", Holds::text,
                     Field::cardholderName);
    merge_text_field(merged.number, theirs.number, "Number", Holds::hidden, Field::cardNumber);
    merge_text_field(merged.verificationNumber, theirs.verificationNumber, "Verification number", Holds::hidden,
                     Field::cardVerificationNumber);
    merge_text_field(merged.expirationDate, theirs.expirationDate, "Expiration date", Holds::text,
                     Field::cardExpirationDate);
    merge_text_field(merged.pin, theirs.pin, "PIN", Holds::hidden, Field::cardPin);
    merge_choice(merged.cardType, theirs.cardType, "Card type", card_type_name, Field::cardType);
  }

  void identity(models::IdentityItem& merged, const models::IdentityItem& theirs);

  // Both keys become hidden fields on a clash, the public one included. Sections get a single
  // action however many fields were added.
  void ssh_key(models::SshKeyItem& merged, const models::SshKeyItem& theirs) {
    merge_text_field(merged.privateKey, theirs.privateKey, "Private key", Holds::hidden, Field::sshPrivateKey);
    merge_text_field(merged.publicKey, theirs.publicKey, "Public key", Holds::hidden, Field::sshPublicKey);
    act(merge_sections(merged.sections, theirs.sections) ? Action::union_ : Action::identical, Field::section);
  }

  void wifi(models::WifiItem& merged, const models::WifiItem& theirs) {
    merge_text_field(merged.ssid, theirs.ssid, "SSID", Holds::text, Field::wifiSsid);
    merge_text_field(merged.password, theirs.password, "Password", Holds::hidden, Field::wifiPassword);
    merge_choice(merged.security, theirs.security, "Security", wifi_security_name, Field::wifiSecurity);
    act(merge_sections(merged.sections, theirs.sections) ? Action::union_ : Action::identical, Field::section);
  }

  // Visits the content of the working copy and hands both sides to the method for that kind. A
  // kind without a branch here keeps the primary's content and records no action.
  void content() {
    std::visit(
        [&](auto& merged) {
          using T = std::decay_t<decltype(merged)>;
          // std::get throws if the secondary holds another kind; plan compares the variant indexes
          // before it creates a Plan.
          const T& theirs = std::get<T>(secondary_.content);
          if constexpr (std::is_same_v<T, models::LoginItem>) {
            login(merged, theirs);
          } else if constexpr (std::is_same_v<T, models::CreditCardItem>) {
            credit_card(merged, theirs);
          } else if constexpr (std::is_same_v<T, models::IdentityItem>) {
            identity(merged, theirs);
          } else if constexpr (std::is_same_v<T, models::SshKeyItem>) {
            ssh_key(merged, theirs);
          } else if constexpr (std::is_same_v<T, models::WifiItem>) {
            wifi(merged, theirs);
          } else if constexpr (std::is_same_v<T, models::CustomItem>) {
            act(merge_sections(merged.sections, theirs.sections) ? Action::union_ : Action::identical, Field::section);
          }
        },
        merged_.content);
  }

  // Records one action on whichever path is taken. The secondary's data is copied whole only if
  // the primary has none at all; otherwise just the allowed Android apps are considered.
  void platform_specific() {
    const auto& theirs = secondary_.platformSpecific;
    auto& ours = merged_.platformSpecific;
    if (!theirs) {
      act(Action::identical, Field::platformSpecific);
    } else if (!ours) {
      ours = theirs;
      act(Action::takeSecondary, Field::platformSpecific);
    } else if (!ours->android) {
      // An empty app list is not worth an entry: the primary then stays without Android data and
      // the action is identical.
      if (theirs->android && !theirs->android->allowedApps.empty()) {
        ours->android = models::AndroidSpecific{theirs->android->allowedApps};
        act(Action::takeSecondary, Field::platformSpecific);
      } else {
        act(Action::identical, Field::platformSpecific);
      }
    } else {
      bool added = false;
      if (theirs->android) {
        auto& apps = ours->android->allowedApps;
        for (const models::AllowedAndroidApp& app : theirs->android->allowedApps) {
          // Apps are matched by package name only, so for a known package the primary's entry is
          // kept with its other values.
          const bool known = std::any_of(apps.begin(), apps.end(), [&](const models::AllowedAndroidApp& a) {
            return a.packageName == app.packageName;
          });
          if (known) continue;
          apps.push_back(app);
          added = true;
        }
      }
      act(added ? Action::union_ : Action::identical, Field::platformSpecific);
    }
  }

  void custom_icon() {
    // When both items have an icon, the primary's stays and the action is identical, even if the
    // icons differ.
    if (!merged_.customIcon && secondary_.customIcon) {
      merged_.customIcon = secondary_.customIcon;
      act(Action::takeSecondary, Field::customIcon);
    } else {
      act(Action::identical, Field::customIcon);
    }
  }

  // Conflict fields go after the custom fields, once each; a name already in use gets " (2)",
  // " (3)", ... after the name the field was produced with.
  void place_conflicts() {
    std::vector<ItemExtraField>& fields = merged_.extraFields;
    for (ItemExtraField& conflict : conflicts_) {
      // Same name and same value, for example because the secondary's own custom fields already
      // brought it in.
      if (holds_field(fields, conflict)) continue;
      std::string name = conflict.name;
      // Each try starts again from conflict.name, so the suffixes do not pile up. If two
      // secondaries titled "Old" bring different passwords, the first gives "Old - Password" and
      // the second "Old - Password (2)".
      for (int counter = 2; has_name(fields, name); ++counter) {
        name = conflict.name + " (" + std::to_string(counter) + ")";
      }
      conflict.name = std::move(name);
      fields.push_back(std::move(conflict));
    }
  }

  // Callable only on an rvalue because it moves the actions and the merged item out; a Plan is
  // used up after one run.
  MergePlan run(const std::string& primary_id, const std::string& secondary_id) && {
    act(merged_.title == secondary_.title ? Action::identical : Action::keepPrimary, Field::title);
    merge_text_field(merged_.note, secondary_.note, "Note", Holds::text, Field::note);
    content();
    // Has to run before place_conflicts: the secondary's custom fields get their names first, and
    // the pending ones are numbered around them.
    act(merge_extra_fields(merged_.extraFields, secondary_.extraFields) ? Action::union_ : Action::identical,
        Field::extraField);
    platform_specific();
    custom_icon();
    place_conflicts();
    return {primary_id, secondary_id, std::move(actions_), std::move(merged_)};
  }

 private:
  static std::string_view card_type_name(models::CardType type) {
    switch (type) {
      case models::CardType::other: return "Other";
      case models::CardType::visa: return "Visa";
      case models::CardType::mastercard: return "Mastercard";
      case models::CardType::americanExpress: return "American Express";
      case models::CardType::unspecified: break;
    }
    // Reached for the unspecified type, which merge_choice does not pass on, and for values
    // without a case above.
    return {};
  }

  static std::string_view wifi_security_name(models::WifiSecurity security) {
    switch (security) {
      case models::WifiSecurity::wpa: return "WPA";
      case models::WifiSecurity::wpa2: return "WPA2";
      case models::WifiSecurity::wpa3: return "WPA3";
      case models::WifiSecurity::wep: return "WEP";
      case models::WifiSecurity::unspecifiedWifiSecurity: break;
    }
    return {};
  }

  // Starts as the primary and is edited in place by the steps of run.
  ItemData merged_;
  const ItemData& secondary_;
  const std::string& title_;  // the secondary's, naming every field made from its values
  std::vector<MergeFieldAction> actions_;
  // Clashing values in the order they were met, so a clashing note comes first. They wait here
  // until the custom fields are merged.
  std::vector<ItemExtraField> conflicts_;
};

// One row per plain text field of an identity: the member to merge, its label in a conflict field,
// the content case that field gets, and the kind to report.
struct IdentityText {
  std::string models::IdentityItem::*field;
  std::string_view label;
  Holds holds;
  Field kind;
};

// In the order of their field kinds.
constexpr IdentityText kIdentityTexts[] = {
    {&models::IdentityItem::fullName, "Full name", Holds::text, Field::identityFullName},
    {&models::IdentityItem::email, "Email", Holds::text, Field::identityEmail},
    {&models::IdentityItem::phoneNumber, "Phone number", Holds::text, Field::identityPhoneNumber},
    {&models::IdentityItem::firstName, "First name", Holds::text, Field::identityFirstName},
    {&models::IdentityItem::middleName, "Middle name", Holds::text, Field::identityMiddleName},
    {&models::IdentityItem::lastName, "Last name", Holds::text, Field::identityLastName},
    {&models::IdentityItem::birthdate, "Birthdate", Holds::text, Field::identityBirthdate},
    {&models::IdentityItem::gender, "Gender", Holds::text, Field::identityGender},
    {&models::IdentityItem::socialSecurityNumber, "Social security number", Holds::hidden,
     Field::identitySocialSecurityNumber},
    {&models::IdentityItem::passportNumber, "Passport number", Holds::hidden, Field::identityPassportNumber},
    {&models::IdentityItem::licenseNumber, "License number", Holds::hidden, Field::identityLicenseNumber},
    {&models::IdentityItem::organization, "Organization", Holds::text, Field::identityOrganization},
    {&models::IdentityItem::streetAddress, "Street address", Holds::text, Field::identityStreetAddress},
    {&models::IdentityItem::zipOrPostalCode, "Zip or postal code", Holds::text, Field::identityZipOrPostalCode},
    {&models::IdentityItem::city, "City", Holds::text, Field::identityCity},
    {&models::IdentityItem::stateOrProvince, "State or province", Holds::text, Field::identityStateOrProvince},
    {&models::IdentityItem::countryOrRegion, "Country or region", Holds::text, Field::identityCountryOrRegion},
    {&models::IdentityItem::floor, "Floor", Holds::text, Field::identityFloor},
    {&models::IdentityItem::county, "County", Holds::text, Field::identityCounty},
    {&models::IdentityItem::website, "Website", Holds::text, Field::identityWebsite},
    {&models::IdentityItem::xHandle, "X handle", Holds::text, Field::identityXHandle},
    {&models::IdentityItem::secondPhoneNumber, "Second phone number", Holds::text, Field::identitySecondPhoneNumber},
    {&models::IdentityItem::linkedin, "LinkedIn", Holds::text, Field::identityLinkedin},
    {&models::IdentityItem::reddit, "Reddit", Holds::text, Field::identityReddit},
    {&models::IdentityItem::facebook, "Facebook", Holds::text, Field::identityFacebook},
    {&models::IdentityItem::yahoo, "Yahoo", Holds::text, Field::identityYahoo},
    {&models::IdentityItem::instagram, "Instagram", Holds::text, Field::identityInstagram},
    {&models::IdentityItem::company, "Company", Holds::text, Field::identityCompany},
    {&models::IdentityItem::jobTitle, "Job title", Holds::text, Field::identityJobTitle},
    {&models::IdentityItem::personalWebsite, "Personal website", Holds::text, Field::identityPersonalWebsite},
    {&models::IdentityItem::workPhoneNumber, "Work phone number", Holds::text, Field::identityWorkPhoneNumber},
    {&models::IdentityItem::workEmail, "Work email", Holds::text, Field::identityWorkEmail},
};
// The array takes its size from its rows, so this makes a dropped or added row a compile error
// until the number is changed as well.
static_assert(std::size(kIdentityTexts) == 32);

// Defined outside the class because it needs the table above. Text fields get one action each,
// while the four detail lists and the sections share a single one.
void Plan::identity(models::IdentityItem& merged, const models::IdentityItem& theirs) {
  for (const IdentityText& text : kIdentityTexts) {
    merge_text_field(merged.*text.field, theirs.*text.field, text.label, text.holds, text.kind);
  }
  // Every list is merged, whatever the ones before did.
  bool added = merge_extra_fields(merged.extraPersonalDetails, theirs.extraPersonalDetails);
  // The call stands to the left of ||, because with added first a true value would skip the merge
  // of this list.
  added = merge_extra_fields(merged.extraAddressDetails, theirs.extraAddressDetails) || added;
  added = merge_extra_fields(merged.extraContactDetails, theirs.extraContactDetails) || added;
  added = merge_extra_fields(merged.extraWorkDetails, theirs.extraWorkDetails) || added;
  added = merge_sections(merged.extraSections, theirs.extraSections) || added;
  act(added ? Action::union_ : Action::identical, Field::section);
}

std::expected<MergePlan, MergeError> plan(const std::string& primary_id, const ItemData& primary,
                                          const ItemForMerge& secondary) {
  // The indexes serve both for the comparison and for the names in the message: a secondary Login
  // and a primary Note give "Cannot merge a Login item into a Note item."
  const std::size_t ours = primary.content.index();
  const std::size_t theirs = secondary.item.content.index();
  if (ours != theirs) {
    return std::unexpected(MergeError{MergeError::Case::IncompatibleItemTypes,
                                      "Cannot merge a " + std::string(kKindNames[theirs]) + " item into a " +
                                          std::string(kKindNames[ours]) + " item."});
  }
  // The Plan is a temporary that ends with this statement, so its references to secondary.item
  // cannot outlive the item.
  return Plan(primary, secondary.item).run(primary_id, secondary.itemId);
}

}  // namespace

std::expected<MergePlan, MergeError> plan_merge(const ItemForMerge& primary, const ItemForMerge& secondary) {
  return plan(primary.itemId, primary.item, secondary);
}

std::expected<GroupMergePlan, MergeError> plan_group_merge(const ItemForMerge& primary,
                                                           std::span<const ItemForMerge> secondaries) {
  // Starts with the primary's identifier, so a secondary equal to the primary is refused too. The
  // views point into the caller's items, which stay in place during the call.
  std::unordered_set<std::string_view> seen = {primary.itemId};
  for (const ItemForMerge& secondary : secondaries) {
    if (!seen.insert(secondary.itemId).second) {
      return std::unexpected(MergeError{MergeError::Case::DuplicateItem,
                                        "Item " + secondary.itemId + " appears more than once in the merge group."});
    }
  }
  // Starts from the unmerged primary, so with no secondaries the result is the primary itself and
  // an empty list of plans.
  GroupMergePlan group{primary.itemId, {}, primary.item};
  group.secondaryPlans.reserve(secondaries.size());
  for (const ItemForMerge& secondary : secondaries) {
    auto next = plan(primary.itemId, group.mergedItem, secondary);
    // An error ends the whole group; the plans made so far are dropped with it.
    if (!next) return std::unexpected(std::move(next.error()));
    // Copied rather than moved, because the plan stored below keeps its own merged item as the
    // state after this round. The copy must come before the move of *next.
    group.mergedItem = next->mergedItem;
    group.secondaryPlans.push_back(std::move(*next));
  }
  return group;
}

}  // namespace merge
