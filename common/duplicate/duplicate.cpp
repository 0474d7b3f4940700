/*
 * Finds groups of duplicate items in two stages. Items are first put in hash buckets by key,
 * logins by account and password and other kinds by their full content; aliases, empty items and
 * logins without a password are left out. Positions in the input are then joined in a union-find
 * forest: logins after a pairwise test of domains and apps, the others at once. Finally each tree
 * of two or more becomes a group. Joining is transitive, so two logins may share a group through a
 * third although they would not match each other.
 */
#include "common/duplicate/duplicate.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "common/host/domain.h"
#include "types/models/item_plain_text.h"

namespace duplicate {
namespace {

using models::ItemData;
using models::LoginItem;

// ---- keys ----

// The key of a non-login item: its kind, content, note and custom fields, every text with its
// length in front and every number closed by ';'. Each part delimits itself and each kind has
// a fixed layout, so two keys are equal exactly when everything they write is. Login keys start
// with "login|" and these with a digit, so the two never meet.
class ContentKey {
 public:
  // Moves the key out, so it is the last call on a ContentKey.
  std::string take() { return std::move(key_); }

  // The length in bytes goes first, so neighbouring texts cannot run together: "ab","c" gives
  // 2:ab1:c, while "a","bc" gives 1:a2:bc.
  void text(std::string_view value) {
    key_ += std::to_string(value.size());
    key_ += ':';
    key_ += value;
  }
  void number(std::int64_t value) {
    key_ += std::to_string(value);
    key_ += ';';
  }

  // Fields are written in list order, so the same fields in another order give a different key.
  void fields(const std::vector<models::ItemExtraField>& list) {
    number(static_cast<std::int64_t>(list.size()));
    for (const models::ItemExtraField& field : list) {
      text(field.name);
      // The alternative's index is part of the key, so two fields with equal text but of different
      // types do not match.
      number(static_cast<std::int64_t>(field.content.index()));
      std::visit(
          [&](const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, models::ExtraFieldTimestamp>) {
              number(value.value);
            } else {
              text(value.value);
            }
          },
          field.content);
    }
  }

  void sections(const std::vector<models::CustomSection>& list) {
    number(static_cast<std::int64_t>(list.size()));
    for (const models::CustomSection& section : list) {
      text(section.sectionName);
      fields(section.sectionFields);
    }
  }

  // Opens with the name of the kind. A note writes nothing more here, because its text is added by
  // find_duplicates along with the custom fields.
  void content(const models::ItemContent& content) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, models::NoteItem>) {
            text("note");
          } else if constexpr (std::is_same_v<T, models::CreditCardItem>) {
            text("creditCard");
            text(value.cardholderName);
            number(std::to_underlying(value.cardType));
            text(value.number);
            text(value.verificationNumber);
            text(value.expirationDate);
            text(value.pin);
          } else if constexpr (std::is_same_v<T, models::IdentityItem>) {
            identity(value);
          } else if constexpr (std::is_same_v<T, models::SshKeyItem>) {
            text("sshKey");
            text(value.privateKey);
            text(value.publicKey);
            sections(value.sections);
          } else if constexpr (std::is_same_v<T, models::WifiItem>) {
            text("wifi");
            text(value.ssid);
            text(value.password);
            number(std::to_underlying(value.security));
            sections(value.sections);
          } else if constexpr (std::is_same_v<T, models::CustomItem>) {
            text("custom");
            sections(value.sections);
          } else {
            // Logins and aliases must not reach this point, as they would write nothing;
            // find_duplicates keeps them out. The assertion makes a new content type fail to build
            // until it gets a branch above.
            static_assert(std::is_same_v<T, models::LoginItem> || std::is_same_v<T, models::AliasItem>);
          }
        },
        content);
  }

 private:
  // An empty text is still written, as 0:, so each value keeps its place: the same word under city
  // and under county gives different keys. The lists hold pointers to avoid copying the strings.
  void identity(const models::IdentityItem& i) {
    text("identity");
    for (const std::string* value :
         {&i.fullName, &i.email, &i.phoneNumber, &i.firstName, &i.middleName, &i.lastName, &i.birthdate, &i.gender}) {
      text(*value);
    }
    fields(i.extraPersonalDetails);
    for (const std::string* value : {&i.organization, &i.streetAddress, &i.zipOrPostalCode, &i.city, &i.stateOrProvince,
                                     &i.countryOrRegion, &i.floor, &i.county}) {
      text(*value);
    }
    fields(i.extraAddressDetails);
    for (const std::string* value :
         {&i.socialSecurityNumber, &i.passportNumber, &i.licenseNumber, &i.website, &i.xHandle, &i.secondPhoneNumber,
          &i.linkedin, &i.reddit, &i.facebook, &i.yahoo, &i.instagram}) {
      text(*value);
    }
    fields(i.extraContactDetails);
    for (const std::string* value : {&i.company, &i.jobTitle, &i.personalWebsite, &i.workPhoneNumber, &i.workEmail}) {
      text(*value);
    }
    fields(i.extraWorkDetails);
    sections(i.extraSections);
  }

  std::string key_;
};

// Unlike ContentKey this writes no lengths, so account "a|b" with password "c" and account "a"
// with password "b|c" share a key. That is acceptable because a bucket only proposes pairs;
// same_login compares the real values.
std::string login_key(std::string_view account_kind, const std::string& account, const std::string& password) {
  std::string key;
  key.reserve(7 + account_kind.size() + account.size() + password.size());
  key += "login|";
  key += account_kind;
  key += '|';
  key += account;
  key += '|';
  key += password;
  return key;
}

// ---- the login pair test ----

struct DomainState {
  // An empty address list and a list that yields no root domain are kept apart: the first can
  // still match through apps, the second matches nothing.
  enum Kind : std::uint8_t { kNoAddresses, kNoRootDomain, kRootDomains } kind = kNoAddresses;
  std::vector<std::string> roots;  // sorted, distinct
};

// A sorted set of distinct texts.
std::vector<std::string> sorted_set(std::vector<std::string> texts) {
  // std::unique removes only adjacent repeats, so the sort has to come first.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// Walks the smaller set (the first on a tie) and stops at the first member the other holds.
bool intersects(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Both inputs must be sorted, because either may be the one searched. If one is empty the answer
  // is false.
  const auto& walked = a.size() <= b.size() ? a : b;
  const auto& searched = a.size() <= b.size() ? b : a;
  return std::any_of(walked.begin(), walked.end(),
                     [&](const std::string& x) { return std::binary_search(searched.begin(), searched.end(), x); });
}

template <class Addresses>
DomainState url_domain_set(const Addresses& addresses) {
  // The default state is kNoAddresses, so this differs from the result below for addresses that
  // give no root.
  if (addresses.empty()) return {};
  std::vector<std::string> roots;
  for (const auto& address : addresses) {
    auto root = host::root_domain_of_url(address);
    if (root) roots.push_back(std::move(*root));  // addresses without one are ignored
  }
  if (roots.empty()) return {DomainState::kNoRootDomain, {}};
  return {DomainState::kRootDomains, sorted_set(std::move(roots))};
}

// The login's addresses are its autofill rules' URLs when it has rules, else its URLs.
DomainState item_domain_set(const LoginItem& login) {
  if (login.autofillUrls.empty()) return url_domain_set(login.urls);
  // Views are enough, since they point into the login, which outlives this call. The rules replace
  // the plain URLs and are not merged with them.
  std::vector<std::string_view> addresses;
  addresses.reserve(login.autofillUrls.size());
  for (const models::AutofillUrl& rule : login.autofillUrls) addresses.push_back(rule.url);
  return url_domain_set(addresses);
}

std::vector<std::string> android_app_set(const models::AndroidSpecific& android) {
  std::vector<std::string> names;
  names.reserve(android.allowedApps.size());
  for (const models::AllowedAndroidApp& app : android.allowedApps) names.push_back(app.packageName);
  return sorted_set(std::move(names));
}

std::vector<std::string> item_app_set(const ItemData& item) {
  // Missing platform data and an empty list of allowed apps both come out as an empty set, so
  // later tests need not tell them apart.
  if (!item.platformSpecific || !item.platformSpecific->android) return {};
  return android_app_set(*item.platformSpecific->android);
}

// The per-call working state: the forest and the two per-item caches.
class Detection {
 public:
  // Starts with each item as its own root in a tree of size one, and with both caches unfilled.
  // The items are only viewed, so they must outlive this object.
  explicit Detection(std::span<const ItemForDuplicateDetection> items)
      : items_(items), parent_(items.size()), size_(items.size(), 1), domains_(items.size()), apps_(items.size()) {
    for (std::size_t p = 0; p < parent_.size(); ++p) parent_[p] = p;
  }

  // The first loop finds the root, the second points the nodes on the path straight at it. With 3
  // under 2 under 1 under 0, find_root(3) returns 0 and leaves 3 and 2 directly under 0.
  std::size_t find_root(std::size_t p) {
    std::size_t root = p;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[p] != root) p = std::exchange(parent_[p], root);
    return root;
  }

  void unite(std::size_t a, std::size_t b) {
    std::size_t root_a = find_root(a), root_b = find_root(b);
    // Without this return, a tree joined to itself would have its size counted twice.
    if (root_a == root_b) return;
    // The smaller tree goes under the larger one; on a tie b's root goes under a's.
    if (size_[root_a] < size_[root_b]) std::swap(root_a, root_b);
    parent_[root_b] = root_a;
    // Only the size at a root is kept up to date; sizes of nodes below it are stale and must not
    // be read.
    size_[root_a] += size_[root_b];
  }

  // Both positions must hold logins, or std::get throws. Usernames are compared with usernames and
  // emails with emails, and an empty one never counts as a match.
  bool same_login(std::size_t a, std::size_t b) {
    const auto& first = std::get<LoginItem>(items_[a].item.content);
    const auto& second = std::get<LoginItem>(items_[b].item.content);
    const bool same_account = (!first.username.empty() && first.username == second.username) ||
                              (!first.email.empty() && first.email == second.email);
    if (!same_account || first.password.empty() || first.password != second.password) return false;
    // Holding both references is fine: the cache vectors are never resized after construction, so
    // filling b's entry does not move a's.
    const DomainState& domains_a = domains(a);
    const DomainState& domains_b = domains(b);
    // Comes before any look at apps: addresses without a usable root domain rule out a match, even
    // if both logins allow the same app.
    if (domains_a.kind == DomainState::kNoRootDomain || domains_b.kind == DomainState::kNoRootDomain) return false;
    // When both sides have root domains these alone decide, and the apps are not consulted.
    if (domains_a.kind == DomainState::kRootDomains && domains_b.kind == DomainState::kRootDomains) {
      return intersects(domains_a.roots, domains_b.roots);
    }
    // From here on at least one login has no addresses at all.
    const auto& apps_a = apps(a);
    const auto& apps_b = apps(b);
    // With neither addresses nor apps on either side, equal account and password are enough.
    if (domains_a.kind == DomainState::kNoAddresses && domains_b.kind == DomainState::kNoAddresses && apps_a.empty() &&
        apps_b.empty()) {
      return true;
    }
    // Otherwise a shared app is needed, so a login with a domain and one with neither addresses
    // nor apps do not match.
    return intersects(apps_a, apps_b);
  }

  // Members by root, each in ascending position; groups of one are dropped.
  std::vector<DuplicateItemGroup> group_identifiers() {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> group_of_root(items_.size(), kNone);
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t p = 0; p < items_.size(); ++p) {
      const std::size_t root = find_root(p);
      if (size_[root] < 2) continue;
      // A group is opened by its lowest position, so the output follows the input order whatever
      // item became the root and however the hash maps were walked. Joining 0 with 3 and 1 with 2
      // gives {0,3}, then {1,2}.
      if (group_of_root[root] == kNone) {
        group_of_root[root] = members.size();
        members.emplace_back();
        members.back().reserve(size_[root]);
      }
      members[group_of_root[root]].push_back(p);
    }
    std::vector<DuplicateItemGroup> groups;
    groups.reserve(members.size());
    for (const auto& positions : members) {
      DuplicateItemGroup& group = groups.emplace_back();
      group.items.reserve(positions.size());
      for (std::size_t p : positions) group.items.push_back({items_[p].itemId, items_[p].shareId});
    }
    return groups;
  }

 private:
  // Computed on first use and kept, since a login may be tested against many others. An unset
  // optional means not yet computed.
  const DomainState& domains(std::size_t p) {
    if (!domains_[p]) domains_[p] = item_domain_set(std::get<LoginItem>(items_[p].item.content));
    return *domains_[p];
  }

  // A cached empty set is a valid answer and is not computed again.
  const std::vector<std::string>& apps(std::size_t p) {
    if (!apps_[p]) apps_[p] = item_app_set(items_[p].item);
    return *apps_[p];
  }

  std::span<const ItemForDuplicateDetection> items_;
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
  std::vector<std::optional<DomainState>> domains_;
  std::vector<std::optional<std::vector<std::string>>> apps_;
};

}  // namespace

bool is_empty_item(const ItemData& item) {
  // All three parts must be empty; a note or a single custom field is enough to make an item
  // count.
  return item.note.empty() && item.extraFields.empty() && models::item::item_plain_text(item.content).empty();
}

std::vector<DuplicateItemGroup> find_duplicates(std::span<const ItemForDuplicateDetection> items) {
  // Logins are tested pair by pair inside their buckets; other kinds share a bucket only when
  // key, and so content, note and custom fields, are equal, so their members are united in a
  // chain without testing.
  std::unordered_map<std::string, std::vector<std::size_t>> login_buckets;
  std::unordered_map<std::string, std::vector<std::size_t>> content_buckets;
  login_buckets.reserve(items.size());
  for (std::size_t p = 0; p < items.size(); ++p) {
    const ItemData& item = items[p].item;
    if (const auto* login = std::get_if<LoginItem>(&item.content)) {
      if (login->password.empty()) continue;
      // A login with both a username and an email goes into two buckets, so it can meet partners
      // that share just one of them.
      if (!login->username.empty()) login_buckets[login_key("username", login->username, login->password)].push_back(p);
      if (!login->email.empty()) login_buckets[login_key("email", login->email, login->password)].push_back(p);
    } else if (!std::holds_alternative<models::AliasItem>(item.content) && !is_empty_item(item)) {
      // The order of content, note and fields belongs to the key's layout and must be the same for
      // each item.
      ContentKey key;
      key.content(item.content);
      key.text(item.note);
      key.fields(item.extraFields);
      content_buckets[key.take()].push_back(p);
    }
  }

  Detection detection(items);
  for (const auto& [key, positions] : login_buckets) {
    // Tests each pair once, so the work grows with the square of the bucket size, less the pairs
    // already joined.
    for (std::size_t i = 0; i < positions.size(); ++i) {
      for (std::size_t j = i + 1; j < positions.size(); ++j) {
        // A pair already joined needs no test: uniting it again would change nothing.
        if (detection.find_root(positions[i]) == detection.find_root(positions[j])) continue;
        if (detection.same_login(positions[i], positions[j])) detection.unite(positions[i], positions[j]);
      }
    }
  }
  for (const auto& [key, positions] : content_buckets) {
    // Joining neighbours is enough: for positions 2, 5, 9 it unites 2 with 5 and 5 with 9.
    // Starting at 1 keeps i - 1 in range, and a bucket of one does nothing.
    for (std::size_t i = 1; i < positions.size(); ++i) detection.unite(positions[i - 1], positions[i]);
  }
  return detection.group_identifiers();
}

}  // namespace duplicate
