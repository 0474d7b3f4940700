/*
 * Checks what plan_merge and plan_group_merge decide for given items: the ordered list of
 * per-field actions, the merged item, and the error when items cannot be merged. Items are built
 * with item_of and login_with, and most tests go through plan, which unwraps a successful result.
 * Expected actions start from a per-kind list in which every field is identical, and with rewrites
 * the few entries a case changes. Whole lists are compared, so a missing, extra or reordered step
 * fails the test. Where a conflict is expected, the secondary has the title T, which then appears
 * in the name of the conflict field.
 */
#include "common/merge/merge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace merge {
namespace {

using models::ItemData;
using models::ItemExtraField;
using A = MergeActionKind;
using F = MergeFieldKind;
using Actions = std::vector<MergeFieldAction>;

// The title is empty unless given, so two items built without one agree on it and their title step
// stays identical. Everything else outside the content keeps its default.
ItemData item_of(models::ItemContent content, std::string title = "") {
  ItemData item;
  item.title = std::move(title);
  item.content = std::move(content);
  return item;
}

// The username is the same in each login, so it cannot add a conflict of its own. The addresses go
// into the plain urls list; autofillUrls is left for the tests to fill.
models::LoginItem login_with(std::string password, std::vector<std::string> urls = {}) {
  models::LoginItem login;
  login.username = "u";
  login.password = std::move(password);
  login.urls = std::move(urls);
  return login;
}

// Merges under the fixed identifiers P and S. A refusal is recorded as a failure and an empty plan
// is returned, so the caller's later checks still run. The error is read only when the expectation
// fails, as it exists only then.
MergePlan plan(const ItemData& primary, const ItemData& secondary) {
  auto result = plan_merge({"P", "share-p", primary}, {"S", "share-s", secondary});
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return result.value_or(MergePlan{});
}

// Every action identical, in the order of the kind's steps.
Actions all_identical(std::initializer_list<F> fields) {
  Actions out;
  for (F f : fields) out.push_back({A::identical, f});
  return out;
}

// The actions of a plan that changes only `changed` fields; the others are identical.
Actions with(Actions actions, std::initializer_list<MergeFieldAction> changed) {
  // Entries are matched by field and changed in place, so the order of the steps survives. A
  // change whose field is not in the list has no effect, so the list passed in must belong to the
  // right kind.
  for (const MergeFieldAction& c : changed) {
    for (MergeFieldAction& a : actions) {
      if (a.field == c.field) a.kind = c.kind;
    }
  }
  return actions;
}

// Serves notes and aliases alike. The lists below share this frame: title and note come first,
// extra fields, platform data and icon come last, and the steps of the kind stand in between.
const Actions kNoteActions = all_identical({F::title, F::note, F::extraField, F::platformSpecific, F::customIcon});
// One step, autofillUrls, stands for both address lists of a login, the rules and the plain urls.
// Unlike the Wi-Fi, SSH key and custom lists, this one has no section step.
const Actions kLoginActions =
    all_identical({F::title, F::note, F::email, F::username, F::password, F::totp, F::autofillUrls, F::passkey,
                   F::extraField, F::platformSpecific, F::customIcon});
const Actions kCardActions =
    all_identical({F::title, F::note, F::cardholderName, F::cardNumber, F::cardVerificationNumber,
                   F::cardExpirationDate, F::cardPin, F::cardType, F::extraField, F::platformSpecific, F::customIcon});
const Actions kWifiActions = all_identical({F::title, F::note, F::wifiSsid, F::wifiPassword, F::wifiSecurity,
                                            F::section, F::extraField, F::platformSpecific, F::customIcon});
const Actions kSshActions = all_identical({F::title, F::note, F::sshPrivateKey, F::sshPublicKey, F::section,
                                           F::extraField, F::platformSpecific, F::customIcon});
const Actions kCustomActions =
    all_identical({F::title, F::note, F::section, F::extraField, F::platformSpecific, F::customIcon});

// The identity steps are taken from the enum itself, so its values from identityFullName to
// identityWorkEmail must be contiguous and in the order the planner visits them. An enumerator
// added inside that range becomes an expected step here.
Actions identity_actions() {
  Actions out = all_identical({F::title, F::note});
  for (int f = static_cast<int>(F::identityFullName); f <= static_cast<int>(F::identityWorkEmail); ++f) {
    out.push_back({A::identical, static_cast<F>(f)});
  }
  const Actions tail = all_identical({F::section, F::extraField, F::platformSpecific, F::customIcon});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Merging an item with itself must change nothing and add no conflict field. Logins are absent
// from the table because their address lists are rewritten even when both copies agree.
TEST(PlanMerge, IdenticalCopiesOfEveryKind) {
  models::IdentityItem identity;
  identity.city = "c";
  // A filled text and a filled section make sure that equal values, and not just two empty ones,
  // count as identical.
  identity.extraSections = {{"s", {{"f", models::ExtraFieldText{"v"}}}}};
  struct Case {
    const char* name;
    ItemData item;
    Actions actions;
  };
  const Case kCases[] = {
      {"note", item_of(models::NoteItem{}, "t"), kNoteActions},
      {"alias", item_of(models::AliasItem{}, "t"), kNoteActions},
      {"card", item_of(models::CreditCardItem{"N", models::CardType::visa, "4111", "1", "2", "3"}), kCardActions},
      {"identity", item_of(identity), identity_actions()},
      {"ssh key", item_of(models::SshKeyItem{"priv", "pub", {{"s", {}}}}), kSshActions},
      {"wifi", item_of(models::WifiItem{"n", "p", models::WifiSecurity::wpa, {}}), kWifiActions},
      {"custom", item_of(models::CustomItem{{{"s", {{"f", models::ExtraFieldHidden{"h"}}}}}}), kCustomActions},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MergePlan merged = plan(c.item, c.item);
    EXPECT_EQ(merged.primaryId, "P");
    EXPECT_EQ(merged.secondaryId, "S");
    EXPECT_EQ(merged.actions, c.actions);
    EXPECT_EQ(merged.mergedItem, c.item);
  }
}

// The plain addresses u1, u2, u1 lose their repeat, keep the order of first appearance, and each
// also becomes a rule with the default mode. The step is still reported as identical, since the
// secondary contributed nothing.
TEST(PlanMerge, IdenticalLoginsGetTheirUrlsAsRules) {
  ItemData login = item_of(login_with("p", {"u1", "u2", "u1"}));
  const MergePlan merged = plan(login, login);
  EXPECT_EQ(merged.actions, kLoginActions);
  ItemData expected = login;
  auto& expected_login = std::get<models::LoginItem>(expected.content);
  expected_login.autofillUrls = {{"u1", models::AutofillUrlMode::default_}, {"u2", models::AutofillUrlMode::default_}};
  expected_login.urls = {"u1", "u2"};
  EXPECT_EQ(merged.mergedItem, expected);
}

// A text field follows one of three paths: an empty side yields to the filled one, equal values
// are identical, and two different values keep the primary's while the secondary's moves to a
// custom field. That field is named after the secondary's title and the field's label, as in "T -
// Password".
TEST(PlanMerge, TextFieldsAndTitles) {
  struct Case {
    const char* name;
    ItemData primary;
    ItemData secondary;
    Actions actions;
    std::string password;               // of the merged login
    std::vector<ItemExtraField> extra;  // the merged custom fields
  };
  // The title is empty here. Paired with a secondary titled T, it shows that the primary's title
  // stays even when it is blank, with keepPrimary as the action.
  ItemData titled_primary = item_of(login_with("p"), "");
  ItemData already_there = item_of(login_with("p"));
  // Has the same name, type and value as the field the conflict would create, so the merge must
  // not add it a second time.
  already_there.extraFields = {{"T - Password", models::ExtraFieldHidden{"q"}}};
  ItemData totp_secondary = item_of(login_with("p"), "T");
  std::get<models::LoginItem>(totp_secondary.content).totpUri = "otpauth://totp/b";
  ItemData totp_primary = item_of(login_with("p"));
  std::get<models::LoginItem>(totp_primary.content).totpUri = "otpauth://totp/a";
  ItemData name_taken = item_of(login_with("p"));
  // Has the name the conflict field would get but other contents. It must survive untouched, and
  // the secondary's password goes under the next free name, "T - Password (2)".
  name_taken.extraFields = {{"T - Password", models::ExtraFieldText{"other"}}};

  // In the case of two passwords, p stays in the login and q becomes the hidden field "T -
  // Password". When that field exists beforehand, the action is still conflictToCustomField
  // although the list does not grow. A one-time code moves to a field of the TOTP type rather than
  // a hidden one.
  const Case kCases[] = {
      {"the secondary has the password",
       item_of(login_with("")),
       item_of(login_with("q"), "T"),
       with(kLoginActions, {{A::keepPrimary, F::title}, {A::takeSecondary, F::password}}),
       "q",
       {}},
      {"two passwords",
       item_of(login_with("p")),
       item_of(login_with("q"), "T"),
       with(kLoginActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::password}}),
       "p",
       {{"T - Password", models::ExtraFieldHidden{"q"}}}},
      {"the secondary's is empty", item_of(login_with("p")), item_of(login_with("")), kLoginActions, "p", {}},
      {"an empty primary title is kept",
       titled_primary,
       item_of(login_with("p"), "T"),
       with(kLoginActions, {{A::keepPrimary, F::title}}),
       "p",
       {}},
      {"the conflict field is there already",
       already_there,
       item_of(login_with("q"), "T"),
       with(kLoginActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::password}}),
       "p",
       {{"T - Password", models::ExtraFieldHidden{"q"}}}},
      {"its name is taken",
       name_taken,
       item_of(login_with("q"), "T"),
       with(kLoginActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::password}}),
       "p",
       {{"T - Password", models::ExtraFieldText{"other"}}, {"T - Password (2)", models::ExtraFieldHidden{"q"}}}},
      {"one-time codes",
       totp_primary,
       totp_secondary,
       with(kLoginActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::totp}}),
       "p",
       {{"T - TOTP", models::ExtraFieldTotp{"otpauth://totp/b"}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MergePlan merged = plan(c.primary, c.secondary);
    EXPECT_EQ(merged.actions, c.actions);
    EXPECT_EQ(merged.mergedItem.title, c.primary.title);
    EXPECT_EQ(std::get<models::LoginItem>(merged.mergedItem.content).password, c.password);
    // The whole list is compared in order: fields the primary had come first, and the conflict
    // field is appended after them.
    EXPECT_EQ(merged.mergedItem.extraFields, c.extra);
  }
}

// A conflicting note is moved to a plain text field, where a password would go to a hidden one.
TEST(PlanMerge, NotesConflictAsText) {
  ItemData primary = item_of(models::NoteItem{});
  primary.note = "mine";
  ItemData secondary = item_of(models::NoteItem{}, "T");
  secondary.note = "theirs";
  const MergePlan merged = plan(primary, secondary);
  EXPECT_EQ(merged.actions, with(kNoteActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::note}}));
  EXPECT_EQ(merged.mergedItem.note, "mine");
  EXPECT_EQ(merged.mergedItem.extraFields,
            (std::vector<ItemExtraField>{{"T - Note", models::ExtraFieldText{"theirs"}}}));
}

TEST(PlanMerge, LoginAddressesAndPasskeys) {
  using models::AutofillUrlMode;
  models::LoginItem primary = login_with("p", {"u1"});
  models::LoginItem secondary = login_with("p");
  // The secondary names u1 with the mode never, while the primary has u1 only as a plain address.
  // It also lists u2 twice, once as a rule and once as a plain address.
  secondary.autofillUrls = {{"u2", AutofillUrlMode::exact}, {"u1", AutofillUrlMode::never}};
  secondary.urls = {"u3", "u2"};
  MergePlan merged = plan(item_of(primary), item_of(secondary));
  // Titles and passwords agree, so the addresses are the only step that differs from the baseline.
  EXPECT_EQ(merged.actions, with(kLoginActions, {{A::union_, F::autofillUrls}}));
  // Refers into merged, so it must not be used once merged is assigned again below; the later
  // checks fetch the login anew.
  const auto& login = std::get<models::LoginItem>(merged.mergedItem.content);
  // The primary's u1 comes first with the default mode, and the secondary's never does not
  // override it. Then u2 keeps the mode of its rule, and u3, known only as a plain address, gets
  // the default.
  EXPECT_EQ(login.autofillUrls,
            (std::vector<models::AutofillUrl>{
                {"u1", AutofillUrlMode::default_}, {"u2", AutofillUrlMode::exact}, {"u3", AutofillUrlMode::default_}}));
  // The plain list ends up with the same addresses as the rules, in the same order.
  EXPECT_EQ(login.urls, (std::vector<std::string>{"u1", "u2", "u3"}));

  // Only the primary's own address: nothing added, though its rules now hold it.
  merged = plan(item_of(primary), item_of(login_with("p", {"u1"})));
  EXPECT_EQ(merged.actions, kLoginActions);
  EXPECT_EQ(std::get<models::LoginItem>(merged.mergedItem.content).autofillUrls,
            (std::vector<models::AutofillUrl>{{"u1", AutofillUrlMode::default_}}));

  models::Passkey k1;
  k1.keyId = "k1";
  k1.rpId = "a.example";
  // Shares the key identifier with k1 but not the relying party, to show that passkeys are matched
  // by keyId alone.
  models::Passkey k1_other = k1;
  k1_other.rpId = "b.example";
  models::Passkey k2 = k1;
  k2.keyId = "k2";
  primary.passkeys = {k1};
  secondary = login_with("p");
  // Of these three, k1_other is dropped because the primary has that keyId, and k2 is added once
  // although it is listed twice. The result is k1 as the primary had it, then k2.
  secondary.passkeys = {k1_other, k2, k2};
  merged = plan(item_of(primary), item_of(secondary));
  EXPECT_EQ(merged.actions, with(kLoginActions, {{A::union_, F::passkey}}));
  EXPECT_EQ(std::get<models::LoginItem>(merged.mergedItem.content).passkeys, (std::vector<models::Passkey>{k1, k2}));

  // With no new keyId left, the step is identical, even though the two passkeys differ in rpId.
  secondary.passkeys = {k1_other};
  EXPECT_EQ(plan(item_of(primary), item_of(secondary)).actions, kLoginActions);
}

// An unspecified choice behaves like an empty text: the other side's value is taken, or the
// primary's is kept without a conflict. Two specified values that differ keep the primary's and
// move the secondary's to a custom field.
TEST(PlanMerge, ChoicesOfCardTypeAndWifiSecurity) {
  using models::CardType;
  using models::WifiSecurity;
  struct Case {
    const char* name;
    ItemData primary;
    ItemData secondary;
    Actions actions;
    ItemData merged;
  };
  const auto card = [](CardType type, std::string title = "") {
    return item_of(models::CreditCardItem{.cardType = type}, std::move(title));
  };
  const auto wifi = [](WifiSecurity security, std::string title = "") {
    return item_of(models::WifiItem{.security = security}, std::move(title));
  };
  ItemData visa_with_field = card(CardType::visa);
  // The conflict field holds a readable name of the choice, here "Mastercard", as hidden text.
  visa_with_field.extraFields = {{"T - Card type", models::ExtraFieldHidden{"Mastercard"}}};
  ItemData wpa_with_field = wifi(WifiSecurity::wpa);
  wpa_with_field.extraFields = {{"T - Security", models::ExtraFieldHidden{"WPA2"}}};
  const Case kCases[] = {
      {"card: primary unspecified", card(CardType::unspecified), card(CardType::visa),
       with(kCardActions, {{A::takeSecondary, F::cardType}}), card(CardType::visa)},
      {"card: two types", card(CardType::visa), card(CardType::mastercard, "T"),
       with(kCardActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::cardType}}), visa_with_field},
      {"card: secondary unspecified", card(CardType::visa), card(CardType::unspecified), kCardActions,
       card(CardType::visa)},
      {"wifi: primary unspecified", wifi(WifiSecurity::unspecifiedWifiSecurity), wifi(WifiSecurity::wep),
       with(kWifiActions, {{A::takeSecondary, F::wifiSecurity}}), wifi(WifiSecurity::wep)},
      {"wifi: two securities", wifi(WifiSecurity::wpa), wifi(WifiSecurity::wpa2, "T"),
       with(kWifiActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::wifiSecurity}}), wpa_with_field},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MergePlan merged = plan(c.primary, c.secondary);
    EXPECT_EQ(merged.actions, c.actions);
    EXPECT_EQ(merged.mergedItem, c.merged);
  }
}

// Sections are matched by name and their fields by name and value. A field that is already there
// is skipped, one with a known name but another value is added under a prefixed name, and a new
// name is added as it is.
TEST(PlanMerge, CustomFieldsAndSections) {
  using models::ExtraFieldText;
  ItemData primary = item_of(models::CustomItem{{{"S", {{"a", ExtraFieldText{"1"}}}}}});
  primary.extraFields = {{"x", ExtraFieldText{"1"}}};
  ItemData secondary = item_of(models::CustomItem{{{"S",
                                                    {{"a", ExtraFieldText{"1"}},    // already there
                                                     {"a", ExtraFieldText{"2"}},    // same name, other value
                                                     {"b", ExtraFieldText{"3"}}}},  // new name
                                                   {"R", {{"c", ExtraFieldText{"4"}}}}}},
                               "T");
  // Against the primary's x = 1, the first entry is already present, x = 2 is added once as "T -
  // x" despite being listed twice, and y keeps its name.
  secondary.extraFields = {
      {"x", ExtraFieldText{"1"}}, {"x", ExtraFieldText{"2"}}, {"x", ExtraFieldText{"2"}}, {"y", ExtraFieldText{"5"}}};
  const MergePlan merged = plan(primary, secondary);
  // Renamed fields do not count as conflicts here: both steps report a union, as they would for
  // plain additions.
  EXPECT_EQ(merged.actions,
            with(kCustomActions, {{A::keepPrimary, F::title}, {A::union_, F::section}, {A::union_, F::extraField}}));
  EXPECT_EQ(merged.mergedItem.extraFields,
            (std::vector<ItemExtraField>{
                {"x", ExtraFieldText{"1"}}, {"T - x", ExtraFieldText{"2"}}, {"y", ExtraFieldText{"5"}}}));
  // Inside a section the new name also carries the section, so a = 2 becomes "T - S.a". Section R
  // is unknown to the primary and is appended whole.
  EXPECT_EQ(std::get<models::CustomItem>(merged.mergedItem.content).sections,
            (std::vector<models::CustomSection>{
                {"S", {{"a", ExtraFieldText{"1"}}, {"T - S.a", ExtraFieldText{"2"}}, {"b", ExtraFieldText{"3"}}}},
                {"R", {{"c", ExtraFieldText{"4"}}}}}));
}

// Covers all the ways an identity text can differ, along with the extra lists of the identity,
// which are reported together under the section step.
TEST(PlanMerge, IdentityTextsAndLists) {
  models::IdentityItem ours;
  ours.socialSecurityNumber = "1";
  ours.workEmail = "w@e";
  // The detail d is in the work list here and in the address list of theirs. Since these are
  // separate lists, the equal names do not clash and both fields keep their name.
  ours.extraWorkDetails = {{"d", models::ExtraFieldText{"1"}}};
  models::IdentityItem theirs;
  theirs.socialSecurityNumber = "2";
  theirs.xHandle = "@x";
  theirs.extraAddressDetails = {{"d", models::ExtraFieldText{"2"}}};
  const MergePlan merged = plan(item_of(ours), item_of(theirs, "T"));
  // The work email, which only the primary has, needs no entry here: a value missing from the
  // secondary leaves the step identical.
  EXPECT_EQ(merged.actions, with(identity_actions(), {{A::keepPrimary, F::title},
                                                      {A::conflictToCustomField, F::identitySocialSecurityNumber},
                                                      {A::takeSecondary, F::identityXHandle},
                                                      {A::union_, F::section}}));
  models::IdentityItem expected = ours;
  expected.xHandle = "@x";
  expected.extraAddressDetails = theirs.extraAddressDetails;
  ItemData expected_item = item_of(expected);
  expected_item.extraFields = {{"T - Social security number", models::ExtraFieldHidden{"2"}}};
  EXPECT_EQ(merged.mergedItem, expected_item);
}

TEST(PlanMerge, PlatformDataAndIcons) {
  const models::AllowedAndroidApp a{"com.a", {"h"}, "A"};
  // Same package as a, but with another label and no hashes. Apps are matched by package, so the
  // primary's entry wins and this one is dropped.
  const models::AllowedAndroidApp a_other{"com.a", {}, "Other"};
  const models::AllowedAndroidApp b{"com.b", {}, "B"};
  const auto with_platform = [](std::optional<models::PlatformSpecific> platform) {
    ItemData item = item_of(models::NoteItem{});
    item.platformSpecific = std::move(platform);
    return item;
  };
  const auto apps = [](std::vector<models::AllowedAndroidApp> list) {
    return models::PlatformSpecific{models::AndroidSpecific{std::move(list)}};
  };
  // Platform data that is present but has no Android part, as distinct from both nullopt and an
  // Android part with an empty list.
  const models::PlatformSpecific no_android{};
  struct Case {
    const char* name;
    std::optional<models::PlatformSpecific> primary;
    std::optional<models::PlatformSpecific> secondary;
    MergeActionKind action;
    std::optional<models::PlatformSpecific> merged;
  };
  // Present but empty platform data is still taken when the primary has none. An empty app list,
  // however, adds nothing to a primary without Android data, which stays as it was. In the union
  // case, a_other is dropped and b is added once, giving a and b.
  const Case kCases[] = {
      {"the secondary has none", apps({a}), std::nullopt, A::identical, apps({a})},
      {"the primary has none", std::nullopt, no_android, A::takeSecondary, no_android},
      {"no android in the primary", no_android, apps({a}), A::takeSecondary, apps({a})},
      {"no android apps in the secondary", no_android, apps({}), A::identical, no_android},
      {"new packages only", apps({a}), apps({a_other, b, b}), A::union_, apps({a, b})},
      {"nothing new", apps({a}), apps({a_other}), A::identical, apps({a})},
      {"the secondary without android", apps({a}), no_android, A::identical, apps({a})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MergePlan merged = plan(with_platform(c.primary), with_platform(c.secondary));
    EXPECT_EQ(merged.actions, with(kNoteActions, {{c.action, F::platformSpecific}}));
    EXPECT_EQ(merged.mergedItem.platformSpecific, c.merged);
  }

  ItemData mine = item_of(models::NoteItem{});
  ItemData theirs = mine;
  theirs.customIcon = std::vector<std::uint8_t>{1};
  MergePlan merged = plan(mine, theirs);
  EXPECT_EQ(merged.actions, with(kNoteActions, {{A::takeSecondary, F::customIcon}}));
  EXPECT_EQ(merged.mergedItem.customIcon, theirs.customIcon);
  // With an icon on both sides the primary's is kept and the secondary's is discarded. The step
  // reads identical although the bytes differ, and no conflict field is made.
  mine.customIcon = std::vector<std::uint8_t>{2};
  merged = plan(mine, theirs);
  EXPECT_EQ(merged.actions, kNoteActions);
  EXPECT_EQ(merged.mergedItem.customIcon, mine.customIcon);
}

TEST(PlanMerge, RefusesItemsOfTwoKinds) {
  const auto result = plan_merge({"P", "", item_of(models::LoginItem{})}, {"S", "", item_of(models::CreditCardItem{})});
  // An assertion that ends the test, because the error below can be read only from a refused
  // result.
  ASSERT_FALSE(result.has_value());
  // The message names the secondary's kind first and the primary's second.
  EXPECT_EQ(result.error(),
            (MergeError{MergeError::Case::IncompatibleItemTypes, "Cannot merge a CreditCard item into a Login item."}));
}

// Each secondary is merged into the result of the one before it. Both have the title T and a
// password other than p, so S2 finds "T - Password" already taken by S1's q, and its r goes to "T
// - Password (2)".
TEST(PlanGroupMerge, EachPlanBuildsOnTheOnesBefore) {
  const ItemForMerge primary{"P", "sp", item_of(login_with("p"))};
  const std::vector<ItemForMerge> secondaries = {{"S1", "s", item_of(login_with("q"), "T")},
                                                 {"S2", "s", item_of(login_with("r"), "T")}};
  const auto group = plan_group_merge(primary, secondaries);
  ASSERT_TRUE(group.has_value()) << group.error().message();
  EXPECT_EQ(group->primaryId, "P");
  ASSERT_EQ(group->secondaryPlans.size(), 2u);
  EXPECT_EQ(group->secondaryPlans[0].primaryId, "P");
  EXPECT_EQ(group->secondaryPlans[1].secondaryId, "S2");
  // The same actions hold for both plans: p stays in the login throughout, so each secondary
  // conflicts with p and not with the password of the other.
  const Actions conflict = with(kLoginActions, {{A::keepPrimary, F::title}, {A::conflictToCustomField, F::password}});
  EXPECT_EQ(group->secondaryPlans[0].actions, conflict);
  EXPECT_EQ(group->secondaryPlans[1].actions, conflict);
  const std::vector<ItemExtraField> fields = {{"T - Password", models::ExtraFieldHidden{"q"}},
                                              {"T - Password (2)", models::ExtraFieldHidden{"r"}}};
  // The first plan shows the state before S2 was merged, with only the first of the two fields.
  EXPECT_EQ(group->secondaryPlans[0].mergedItem.extraFields,
            std::vector<ItemExtraField>(fields.begin(), fields.begin() + 1));
  EXPECT_EQ(group->mergedItem, group->secondaryPlans[1].mergedItem);
  EXPECT_EQ(group->mergedItem.extraFields, fields);

  // An empty group is no error: it has no plans and its merged item is the primary's own.
  const auto none = plan_group_merge(primary, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->secondaryPlans.empty());
  EXPECT_EQ(none->mergedItem, primary.item);
}

// One bad secondary refuses the whole group, and no partial plan is returned.
TEST(PlanGroupMerge, Refusals) {
  const ItemForMerge primary{"P", "sp", item_of(models::NoteItem{})};
  struct Case {
    const char* name;
    std::vector<ItemForMerge> secondaries;
    MergeError error;
  };
  // In the first case P comes with another share and is still a duplicate, so the identifier alone
  // decides. In the last, S1 could be merged, yet the Wi-Fi item after it makes the whole call
  // fail.
  const Case kCases[] = {
      {"the primary among the secondaries",
       {{"S", "", item_of(models::NoteItem{})}, {"P", "other share", item_of(models::NoteItem{})}},
       {MergeError::Case::DuplicateItem, "Item P appears more than once in the merge group."}},
      // Identifiers are checked before any kind.
      {"a secondary twice",
       {{"S", "", item_of(models::AliasItem{})}, {"S", "", item_of(models::NoteItem{})}},
       {MergeError::Case::DuplicateItem, "Item S appears more than once in the merge group."}},
      {"another kind after a good one",
       {{"S1", "", item_of(models::NoteItem{})}, {"S2", "", item_of(models::WifiItem{})}},
       {MergeError::Case::IncompatibleItemTypes, "Cannot merge a Wifi item into a Note item."}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto group = plan_group_merge(primary, c.secondaries);
    ASSERT_FALSE(group.has_value());
    EXPECT_EQ(group.error(), c.error);
  }
}

}  // namespace
}  // namespace merge
