/*
 * Checks find_duplicates and is_empty_item against tables of small items. Each case's items go
 * through find, which labels them A, B, C and so on by position, runs find_duplicates and hands
 * back the groups as lists of those letters, so a table states its result as {{"A", "C"}}. The
 * order of groups is sorted away because it is undefined, while the order inside a group is kept
 * and therefore checked. The builders login_item and item_of make the items.
 */
#include "common/duplicate/duplicate.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace duplicate {
namespace {

using models::ItemData;
using Groups = std::vector<std::vector<std::string>>;

// The cases fill this by position, as in {"u", "", "p", {urls}, {rules}, {apps}}, so reordering
// the members would silently change what the cases mean. The three lists have defaults and can be
// left off from the right; a case that needs only apps must still write {} for the lists before
// it.
struct Login {
  std::string username;
  std::string email;
  std::string password;
  std::vector<std::string> urls = {};
  std::vector<std::string> rules = {};  // autofill URLs
  std::vector<std::string> apps = {};   // Android package names
};

ItemData login_item(const Login& l) {
  models::LoginItem login;
  login.username = l.username;
  login.email = l.email;
  login.password = l.password;
  login.urls = l.urls;
  // Every rule gets the mode `exact`, so the cases say nothing about how other modes would
  // compare.
  for (const auto& url : l.rules) login.autofillUrls.push_back({url, models::AutofillUrlMode::exact});
  ItemData item;
  item.content = login;
  // The platform data is set only when there is an app, so a login without apps keeps the default
  // rather than carrying an empty Android list.
  if (!l.apps.empty()) {
    models::AndroidSpecific android;
    for (const auto& app : l.apps) android.allowedApps.push_back({app, {}, "App"});
    item.platformSpecific = models::PlatformSpecific{android};
  }
  return item;
}

// With the default note and a content of blank texts this builds an empty item, so a case that
// expects a group of notes has to pass a note.
ItemData item_of(models::ItemContent content, std::string note = "") {
  ItemData item;
  item.content = std::move(content);
  item.note = std::move(note);
  return item;
}

// The groups by item identifier, members in result order, groups sorted.
Groups find(const std::vector<ItemData>& items) {
  std::vector<ItemForDuplicateDetection> input;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The third item becomes "C" with "share2". The label is a single character counted up from
    // 'A', so a case stays within letters up to 26 items.
    input.push_back({std::string(1, static_cast<char>('A' + i)), "share" + std::to_string(i), items[i]});
  }
  Groups groups;
  for (const DuplicateItemGroup& group : find_duplicates(input)) {
    std::vector<std::string> ids;
    for (const DuplicateItemIdentifier& id : group.items) {
      // The letter gives back the index, "C" - 'A' = 2, so this shows that each share identifier
      // stayed with its own item. A mismatch is reported without stopping the loop.
      EXPECT_EQ(id.shareId, "share" + std::to_string(id.itemId[0] - 'A'));
      ids.push_back(id.itemId);
    }
    groups.push_back(ids);
  }
  // Groups compare by their first differing member, so {"A", "B", "D"} comes before {"C", "E"},
  // and a table has to list its expected groups in that order. Members are not sorted: a group
  // returned as C, A would fail against {"A", "C"}.
  std::sort(groups.begin(), groups.end());
  return groups;
}

// Logins: account, password and place must all agree. In the last case A and C share user name
// "u", C and D share e-mail "e@x", and A and D are joined only through C; B has another user name
// and no e-mail, so it stays out although its password and site are the same.
TEST(FindDuplicates, Logins) {
  struct Case {
    const char* name;
    std::vector<ItemData> items;
    Groups groups;
  };
  const std::string site = "https://www.example.com/login";
  // The separator case guards against comparing joined strings: "a|b" with "c" and "a" with "b|c"
  // would both become "a|b|c". The cases without a root domain show that an address which yields
  // none is not treated like having no address, since two logins with no addresses at all do form
  // a group.
  const Case kCases[] = {
      {"no items", {}, {}},
      {"one item", {login_item({"u", "", "p"})}, {}},
      {"same user name and password, nowhere", {login_item({"u", "", "p"}), login_item({"u", "", "p"})}, {{"A", "B"}}},
      {"empty passwords", {login_item({"u", "", ""}), login_item({"u", "", ""})}, {}},
      {"same e-mail and password", {login_item({"", "e@x", "p"}), login_item({"", "e@x", "p"})}, {{"A", "B"}}},
      {"different passwords", {login_item({"u", "", "p"}), login_item({"u", "", "q"})}, {}},
      {"user name against e-mail", {login_item({"u@x", "", "p"}), login_item({"", "u@x", "p"})}, {}},
      {"values are not trimmed or folded",
       {login_item({"u", "", "p"}), login_item({"U", "", "p"}), login_item({"u ", "", "p"})},
       {}},
      {"a separator inside the values", {login_item({"a|b", "", "c"}), login_item({"a", "", "b|c"})}, {}},
      {"subdomains of one registrable domain",
       {login_item({"u", "", "p", {"https://a.example.com"}}), login_item({"u", "", "p", {"b.example.com/x"}})},
       {{"A", "B"}}},
      {"unrelated domains, one app",
       {login_item({"u", "", "p", {"https://a.example.com"}, {}, {"com.app"}}),
        login_item({"u", "", "p", {"https://example.org"}, {}, {"com.app"}})},
       {}},
      {"one root domain in common",
       {login_item({"u", "", "p", {"https://example.org", site}}), login_item({"u", "", "p", {"example.com"}})},
       {{"A", "B"}}},
      {"addresses without a root domain",
       {login_item({"u", "", "p", {"https://com"}}), login_item({"u", "", "p"})},
       {}},
      {"addresses without a root domain on both",
       {login_item({"u", "", "p", {"http://[", "localhost"}}), login_item({"u", "", "p", {"http://[", "localhost"}})},
       {}},
      {"an unusable address beside a good one",
       {login_item({"u", "", "p", {"http://[", site}}), login_item({"u", "", "p", {site}})},
       {{"A", "B"}}},
      {"autofill rules decide, not urls",
       {login_item({"u", "", "p", {site}, {"https://example.org"}}), login_item({"u", "", "p", {site}})},
       {}},
      {"autofill rules in common",
       {login_item({"u", "", "p", {"https://example.org"}, {site}}), login_item({"u", "", "p", {site}})},
       {{"A", "B"}}},
      {"no addresses against root domains, no app",
       {login_item({"u", "", "p"}), login_item({"u", "", "p", {site}})},
       {}},
      {"no addresses against root domains, a common app",
       {login_item({"u", "", "p", {}, {}, {"com.a", "com.b"}}), login_item({"u", "", "p", {site}, {}, {"com.b"}})},
       {{"A", "B"}}},
      {"no addresses, one side with an app",
       {login_item({"u", "", "p", {}, {}, {"com.a"}}), login_item({"u", "", "p"})},
       {}},
      {"no addresses, different apps",
       {login_item({"u", "", "p", {}, {}, {"com.a"}}), login_item({"u", "", "p", {}, {}, {"com.b"}})},
       {}},
      // An IP host is its own root domain.
      {"one router address",
       {login_item({"admin", "", "p", {"http://192.168.1.1/"}}), login_item({"admin", "", "p", {"192.168.1.1:8080"}})},
       {{"A", "B"}}},
      {"two router addresses",
       {login_item({"admin", "", "p", {"http://192.168.1.1/"}}),
        login_item({"admin", "", "p", {"http://192.168.1.2/"}})},
       {}},
      // A-B through the user name, B-C through the e-mail; A and C do not match each other.
      {"a chain",
       {login_item({"u", "", "p", {site}}), login_item({"v", "", "p", {site}}), login_item({"u", "e@x", "p", {site}}),
        login_item({"w", "e@x", "p", {"https://a.example.com"}})},
       {{"A", "C", "D"}}},
  };
  for (const Case& c : kCases) {
    // All cases share the one EXPECT_EQ below, so the name is what tells them apart in a failure
    // message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find(c.items), c.groups);
  }
}

// Kinds other than logins: the whole content, the note and the custom fields are compared, and
// items that count as empty never match, even when they are identical.
TEST(FindDuplicates, OtherKindsByWholeContent) {
  using models::CardType;
  using models::WifiSecurity;
  struct Case {
    const char* name;
    std::vector<ItemData> items;
    Groups groups;
  };
  const models::CreditCardItem card{"N", CardType::visa, "4111", "", "", ""};
  models::CreditCardItem mastercard = card;
  // Differs from `card` in the type alone, so keeping the two apart depends on the type being
  // compared.
  mastercard.cardType = CardType::mastercard;
  // Shared by the SSH key and Wi-Fi cases. Alone it leaves such an item without content text, so
  // two equal ones form no group; with a public key beside it they do.
  const std::vector<models::CustomSection> sections = {{"s", {{"f", models::ExtraFieldText{"v"}}}}};
  models::IdentityItem identity;
  identity.city = "c";
  identity.extraWorkDetails = {{"w", models::ExtraFieldTimestamp{-1}}};
  models::IdentityItem other_identity = identity;
  // The timestamps -1 and 1 differ only in sign. The identities go in as first, other, first, so
  // the expected group is A and C.
  other_identity.extraWorkDetails[0].content = models::ExtraFieldTimestamp{1};
  ItemData with_field = item_of(models::NoteItem{}, "n");
  with_field.extraFields = {{"k", models::ExtraFieldHidden{"v"}}};
  ItemData with_text_field = with_field;
  // Same field name and same value as in `with_field`; only the kind changes from hidden to text,
  // which must be enough to separate the two notes.
  with_text_field.extraFields[0].content = models::ExtraFieldText{"v"};
  ItemData titled = item_of(models::NoteItem{}, "n");
  titled.title = "other title";
  // The title and the identifier differ from the plain note it is paired with, yet a group is
  // expected, so neither may take part in the comparison.
  titled.itemUuid = "other id";

  // In the shifted case "a" with "bc" and "ab" with "c" both join to "abc", so field boundaries
  // have to count. In the case of different kinds all three items carry the note "n", which makes
  // them non-empty and leaves the kind as the difference.
  const Case kCases[] = {
      {"identical cards", {item_of(card), item_of(card)}, {{"A", "B"}}},
      {"cards of other types", {item_of(card), item_of(mastercard)}, {}},
      {"cards with only their type",
       {item_of(models::CreditCardItem{.cardType = CardType::visa}),
        item_of(models::CreditCardItem{.cardType = CardType::visa})},
       {}},
      {"texts shifted between fields",
       {item_of(models::CreditCardItem{.cardholderName = "a", .number = "bc"}),
        item_of(models::CreditCardItem{.cardholderName = "ab", .number = "c"})},
       {}},
      {"ssh keys with only sections",
       {item_of(models::SshKeyItem{.sections = sections}), item_of(models::SshKeyItem{.sections = sections})},
       {}},
      {"ssh keys with a key",
       {item_of(models::SshKeyItem{.publicKey = "k", .sections = sections}),
        item_of(models::SshKeyItem{.publicKey = "k", .sections = sections})},
       {{"A", "B"}}},
      {"wifi with only sections",
       {item_of(models::WifiItem{.sections = sections}), item_of(models::WifiItem{.sections = sections})},
       {}},
      {"wifi with a security",
       {item_of(models::WifiItem{.security = WifiSecurity::wpa}),
        item_of(models::WifiItem{.security = WifiSecurity::wpa})},
       {{"A", "B"}}},
      {"custom items with one empty section",
       {item_of(models::CustomItem{{{}}}), item_of(models::CustomItem{{{}}})},
       {{"A", "B"}}},
      {"custom items without sections", {item_of(models::CustomItem{}), item_of(models::CustomItem{})}, {}},
      {"sections in another order",
       {item_of(models::CustomItem{{{"a", {}}, {"b", {}}}}), item_of(models::CustomItem{{{"b", {}}, {"a", {}}}})},
       {}},
      {"identities", {item_of(identity), item_of(other_identity), item_of(identity)}, {{"A", "C"}}},
      {"notes with one text, whatever the titles", {item_of(models::NoteItem{}, "n"), titled}, {{"A", "B"}}},
      {"empty notes", {item_of(models::NoteItem{}), item_of(models::NoteItem{})}, {}},
      {"notes with custom fields", {with_field, with_text_field, with_field}, {{"A", "C"}}},
      {"notes differing in their note", {item_of(models::NoteItem{}, "n"), item_of(models::NoteItem{}, "m")}, {}},
      {"aliases", {item_of(models::AliasItem{}, "n"), item_of(models::AliasItem{}, "n")}, {}},
      {"different kinds",
       {item_of(models::NoteItem{}, "n"), item_of(models::CustomItem{}, "n"), item_of(models::WifiItem{}, "n")},
       {}},
      {"a note and a login", {item_of(models::NoteItem{}, "n"), login_item({"u", "", "p"})}, {}},
      {"many in one group",
       {item_of(card), item_of(card), item_of(mastercard), item_of(card), item_of(mastercard)},
       {{"A", "B", "D"}, {"C", "E"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find(c.items), c.groups);
  }
}

// What counts as empty: a card type or the sections of a Wi-Fi item do not fill an item, while a
// single blank custom field or a single blank extra section of an identity does.
TEST(FindDuplicates, EmptyItems) {
  struct Case {
    const char* name;
    ItemData item;
    bool empty;
  };
  ItemData with_field = item_of(models::NoteItem{});
  // Name and value are both blank, so the mere presence of a field is what makes this item
  // non-empty.
  with_field.extraFields = {{"", models::ExtraFieldText{}}};
  const Case kCases[] = {
      {"note", item_of(models::NoteItem{}), true},
      {"note with a note", item_of(models::NoteItem{}, "n"), false},
      {"note with an empty custom field", with_field, false},
      {"card with a type", item_of(models::CreditCardItem{.cardType = models::CardType::visa}), true},
      {"identity with an empty section", item_of(models::IdentityItem{.extraSections = {{}}}), false},
      {"wifi with sections", item_of(models::WifiItem{.sections = {{}}}), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_empty_item(c.item), c.empty);
  }
}

}  // namespace
}  // namespace duplicate
