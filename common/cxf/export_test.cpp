/*
 * Checks what an export writes: as exact payload text where the whole layout matters, and
 * credential by credential elsewhere. Tests build vaults from the item and entry helpers, pass
 * them with an optional restriction to export_payload or testing::exported_items, and compare the
 * JSON, the warnings and the list of written kinds. Ids that no itemUuid supplies come from a
 * counting random source, so the expected ids also record the order in which the exporter draws
 * them. A changed member order, draw order or warning text therefore breaks these expectations
 * even if the JSON would still mean the same.
 */
#include "common/cxf/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cxf/dates.h"
#include "common/cxf/test_support.h"
#include "common/cxf/writer.h"

namespace cxf::exporting {
namespace {

using nlohmann::ordered_json;
using testing::entry;
using testing::input;
using testing::item;
using K = CxfCredentialKind;
using W = CxfWarningKind;

// Runs one export and returns the payload as text. A failed export comes back as "error: ..." so
// that the comparison in the test prints the reason; the two out-parameters are then left as they
// were. Both may be null when a test does not care about them.
std::string payload_of(const CxfExportInput& in, const Restriction& restriction = std::nullopt,
                       std::vector<CxfWarning>* warnings = nullptr, std::vector<K>* kinds = nullptr) {
  // A new counting source for each call, so the random ids start over: the first one drawn has the
  // bytes 00 to 0F, written as "AAECAwQFBgcICQoLDA0ODw", and the second has 10 to 1F.
  auto out = export_payload(in, restriction, testing::counting_random());
  if (!out) return "error: " + out.error().text;
  if (warnings) *warnings = out->warnings;
  if (kinds) *kinds = out->kinds;
  return std::string(base::view(out->payload));
}

// The "type" of each credential of each exported item.
std::vector<std::vector<std::string>> credential_types(const ordered_json& items) {
  // One inner list per exported item, in payload order. An item that was left out has no entry
  // here, not an empty one, which lets the tables below check leaving out and credential order in
  // a single comparison.
  std::vector<std::vector<std::string>> out;
  for (const auto& i : items) {
    auto& types = out.emplace_back();
    for (const auto& c : i["credentials"]) types.push_back(c["type"]);
  }
  return out;
}

// Shorthand for a login entry; the default empty note means that no note credential is expected
// for it.
models::ItemData login_item(std::string title, models::LoginItem login, std::string note = {}) {
  return item(std::move(title), std::move(login), std::move(note));
}

// With no vault at all the payload still holds one account with empty "collections" and "items"
// arrays. The account id is then the first id drawn.
TEST(ExportPayload, NoVaults) {
  CxfExportInput in = input({});
  // Needed because the helper's input brings a vault of its own, the one other tests reach as
  // vaults[0].
  in.vaults.clear();
  EXPECT_EQ(payload_of(in),
            R"({"version":{"major":1,"minor":0},"exporterRpId":"kelto.example","exporterDisplayName":"Kelto",)"
            R"("timestamp":1700000200,"accounts":[{"id":"AAECAwQFBgcICQoLDA0ODw","username":"","email":"",)"
            R"("collections":[],"items":[]}]})");
}

// The expected ids show the draw order: a vault's items come first, then its collection, and the
// account comes last. Here that gives Personal 00.., Card 10.., Work 20.., Nothing 30.. and the
// account 40... Mail and Home use their own itemUuid, so "u-1" becomes "dS0x" and "w" becomes
// "dw", and they draw nothing. Neither do the items that are left out, or Personal would not have
// the first id.
TEST(ExportPayload, WholePayloadWithLeftOutItemsAndAnEmptyVault) {
  // With both an e-mail and a user name, the e-mail becomes the basic-auth user name, and both are
  // repeated as custom fields so that an importer can tell them apart. The period of 300 is over
  // the format's limit and is written as 255, with a warning.
  models::LoginItem login{.email = "alice@example.com",
                          .username = "alice",
                          .password = "hunter2",
                          .urls = {"https://mail.example"},
                          .totpUri = "otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&issuer=Mail&period=300"};
  models::ItemData mail = item("Mail", login, "n", "u-1");
  // Extra fields form a custom-fields credential of their own after the code, separate from the
  // one that carries e-mail and user name.
  mail.extraFields = {testing::text_field("pin", "1234")};
  // Platform data and the custom icon have no counterpart in the expected JSON, and they cause no
  // warning.
  mail.platformSpecific = models::PlatformSpecific{};
  mail.customIcon = std::vector<std::uint8_t>{1};
  // Two of these three entries are left out in different ways: the alias without a word, the empty
  // note with a warning. Neither may show up in the collection's links or in "items".
  CxfExportInput in = input({entry(mail, {1700000000, 1700000100, true}), entry(item("Alias", models::AliasItem{})),
                             entry(item("Empty", models::NoteItem{}))});
  in.vaults[0].vault.description = "Mine";
  // Icon and colour are set to show that the collection is written without them.
  in.vaults[0].vault.displayPreferences = {models::VaultIcon::icon3, models::VaultColor::color2};
  // The card has month 13, so its expiry is dropped with a warning while the rest of the card is
  // written; its empty last member gives no JSON member. The wifi item's section becomes a
  // custom-fields credential labelled "Router".
  in.vaults.push_back(
      {models::VaultData{"Work", {}, {}},
       {entry(item("Card", models::CreditCardItem{"Alice A", models::CardType::visa, "4111111111111111", "123",
                                                  "2025-13", ""})),
        entry(
            item("Home",
                 models::WifiItem{
                     "home", "pass", models::WifiSecurity::wpa3, {{"Router", {testing::text_field("ip", "10.0.0.1")}}}},
                 {}, "w"))}});
  // A vault whose items are all left out is still written, as a collection with an empty link
  // list.
  in.vaults.push_back({models::VaultData{"Nothing", "left", {}}, {entry(item("Alias 2", models::AliasItem{}))}});

  std::vector<CxfWarning> warnings;
  std::vector<K> kinds;
  EXPECT_EQ(
      payload_of(in, std::nullopt, &warnings, &kinds),
      R"({"version":{"major":1,"minor":0},"exporterRpId":"kelto.example","exporterDisplayName":"Kelto","timestamp":1700000200,)"
      R"("accounts":[{"id":"QEFCQ0RFRkdISUpLTE1OTw","username":"","email":"","collections":[)"
      R"({"id":"AAECAwQFBgcICQoLDA0ODw","title":"Personal","subtitle":"Mine","items":[{"item":"dS0x"}]},)"
      R"({"id":"ICEiIyQlJicoKSorLC0uLw","title":"Work","items":[{"item":"EBESExQVFhcYGRobHB0eHw"},{"item":"dw"}]},)"
      R"({"id":"MDEyMzQ1Njc4OTo7PD0-Pw","title":"Nothing","subtitle":"left","items":[]}],"items":[)"
      R"({"id":"dS0x","creationAt":1700000000,"modifiedAt":1700000100,"title":"Mail","favorite":true,)"
      R"("scope":{"urls":["https://mail.example"],"androidApps":[]},"credentials":[)"
      R"({"type":"basic-auth","username":{"fieldType":"string","value":"alice@example.com"},)"
      R"("password":{"fieldType":"concealed-string","value":"hunter2"}},)"
      R"({"type":"custom-fields","fields":[{"fieldType":"string","value":"alice@example.com","label":"email"},)"
      R"({"fieldType":"string","value":"alice","label":"username"}]},)"
      R"({"type":"totp","secret":"JBSWY3DPEHPK3PXP","period":255,"digits":6,"username":"alice","algorithm":"sha1","issuer":"Mail"},)"
      R"({"type":"custom-fields","fields":[{"fieldType":"string","value":"1234","label":"pin"}]},)"
      R"({"type":"note","content":{"fieldType":"string","value":"n"}}]},)"
      R"({"id":"EBESExQVFhcYGRobHB0eHw","creationAt":1700000000,"modifiedAt":1700000100,"title":"Card","credentials":[)"
      R"({"type":"credit-card","number":{"fieldType":"concealed-string","value":"4111111111111111"},)"
      R"("fullName":{"fieldType":"string","value":"Alice A"},"cardType":{"fieldType":"string","value":"Visa"},)"
      R"("verificationNumber":{"fieldType":"concealed-string","value":"123"}}]},)"
      R"({"id":"dw","creationAt":1700000000,"modifiedAt":1700000100,"title":"Home","credentials":[)"
      R"({"type":"wifi","ssid":{"fieldType":"string","value":"home"},)"
      R"("networkSecurityType":{"fieldType":"wifi-network-security-type","value":"wpa3-personal"},)"
      R"("passphrase":{"fieldType":"concealed-string","value":"pass"}},)"
      R"({"type":"custom-fields","label":"Router","fields":[{"fieldType":"string","value":"10.0.0.1","label":"ip"}]}]}]}]})");
  // Warnings come in item order and carry the item's title. The alias items are missing from the
  // list because they are left out silently.
  const std::vector<CxfWarning> kWarnings = {
      {"Mail", "TOTP period of 300s exceeds the CXF format's maximum of 255s and was clamped", W::malformedInput},
      {"Empty", "Item has no credentials to export and will be skipped", W::unsupportedItemType},
      {"Card", "Could not export card expiration date '2025-13': expected format YYYY-MM", W::malformedInput},
  };
  EXPECT_EQ(warnings, kWarnings);
  // Each kind appears once although custom-fields credentials are written four times, and the
  // order is that of first appearance.
  EXPECT_EQ(kinds, (std::vector<K>{K::basicAuth, K::customFields, K::totp, K::note, K::creditCard, K::wifi}));
}

// A restriction names the kinds that may be written; what it forbids disappears without a warning.
// The expected ids follow the same draw order as above: item 00.., collection 10.., account 20...
TEST(ExportPayload, RestrictedWholePayload) {
  // Only passkeys and one-time codes: the login keeps its scope and code; the note item, whose
  // note may not be written, is left out without a warning.
  models::LoginItem login{.username = "bob", .urls = {"https://a.example"}, .totpUri = "JBSWY3DP"};
  // The metadata are creation time 5, modification time 6 and not pinned, which gives
  // "creationAt":5 and "modifiedAt":6 and no "favorite".
  CxfExportInput in =
      input({entry(login_item("L", login, "note"), {5, 6, false}), entry(item("N", models::NoteItem{}, "text"))});
  std::vector<CxfWarning> warnings;
  std::vector<K> kinds;
  EXPECT_EQ(
      payload_of(in, std::vector<K>{K::passkey, K::totp}, &warnings, &kinds),
      R"({"version":{"major":1,"minor":0},"exporterRpId":"kelto.example","exporterDisplayName":"Kelto",)"
      R"("timestamp":1700000200,"accounts":[{"id":"ICEiIyQlJicoKSorLC0uLw","username":"","email":"",)"
      R"("collections":[{"id":"EBESExQVFhcYGRobHB0eHw","title":"Personal","items":[{"item":"AAECAwQFBgcICQoLDA0ODw"}]}],)"
      R"("items":[{"id":"AAECAwQFBgcICQoLDA0ODw","creationAt":5,"modifiedAt":6,"title":"L",)"
      R"("scope":{"urls":["https://a.example"],"androidApps":[]},"credentials":[)"
      R"({"type":"totp","secret":"JBSWY3DP","period":30,"digits":6,"algorithm":"sha1"}]}]}]})");
  EXPECT_TRUE(warnings.empty());
  // The scope is written because passkeys are allowed, but that does not put passkey in the list:
  // it holds kinds of credentials that were really written.
  EXPECT_EQ(kinds, (std::vector<K>{K::totp}));
}

// Shows which credentials survive a restriction. The expected order within an item is its main
// credential, then codes, then custom fields, then the note.
TEST(ExportFrame, ItemsLeftOutAndKeptByKindAndRestriction) {
  const std::string uri = "otpauth://totp/x?secret=JBSWY3DP";
  // A wifi item with a code, a text field and a note, so that each of the four parts can be
  // dropped or kept separately.
  models::ItemData wifi = item("W", models::WifiItem{"net", "", {}, {}}, "a note");
  wifi.extraFields = {testing::totp_field("code", uri), testing::text_field("f", "v")};
  // An empty card still gives a credit-card credential, unlike an empty note, which gives none.
  models::ItemData card = item("C", models::CreditCardItem{}, "");
  card.extraFields = {testing::totp_field("code", uri)};
  // Without a private key no ssh-key credential is written; what remains is a custom-fields
  // credential, plus a warning.
  models::ItemData ssh = item("S", models::SshKeyItem{"", "ssh-ed25519 AAAA", {}});
  // The section has a name but no fields and is expected to be written all the same.
  models::ItemData custom = item("U", models::CustomItem{{{"sec", {}}}});
  models::ItemData note = item("N", models::NoteItem{}, "text");
  note.extraFields = {testing::text_field("f", "v")};
  const std::vector<ItemWithMetadata> items = {entry(wifi), entry(card), entry(ssh), entry(custom), entry(note)};

  struct Case {
    const char* name;
    // No value allows every kind, whereas an empty vector allows none; the first and last cases
    // cover the two.
    Restriction restriction;
    std::vector<std::vector<std::string>> types;  // of the items kept
  };
  // Extra fields follow the kind of their item and not customFields. With totp and note allowed,
  // the wifi item loses its text field while the note item keeps its own. Conversely, allowing
  // customFields without note does not save the note item's field: that item is left out. Codes
  // depend on totp alone, so the card survives the second case with nothing but its code.
  const Case kCases[] = {
      {"none",
       std::nullopt,
       {{"wifi", "totp", "custom-fields", "note"},
        {"credit-card", "totp"},
        {"custom-fields"},
        {"custom-fields"},
        {"custom-fields", "note"}}},
      {"without wifi, card, ssh key, custom: only codes and notes",
       std::vector<K>{K::totp, K::note},
       {{"totp", "note"}, {"totp"}, {"custom-fields", "note"}}},
      {"without totp: no code and no TOTP warning",
       std::vector<K>{K::wifi, K::creditCard, K::note},
       {{"wifi", "custom-fields", "note"}, {"credit-card"}, {"custom-fields", "note"}}},
      {"without note: no note written",
       std::vector<K>{K::wifi, K::customFields, K::sshKey},
       {{"wifi", "custom-fields"}, {"custom-fields"}, {"custom-fields"}}},
      {"nothing allowed", std::vector<K>{}, {}},
  };
  // All five items are exported together for each case, so an item that wrongly stays or goes
  // shifts the whole list.
  for (const Case& c : kCases) {
    std::vector<CxfWarning> warnings;
    EXPECT_EQ(credential_types(testing::exported_items(input(items), c.restriction, &warnings)), c.types) << c.name;
    // The SSH key's empty private key is a warning whenever its kind is allowed.
    const bool ssh_allowed = !c.restriction || std::ranges::count(*c.restriction, K::sshKey) > 0;
    EXPECT_EQ(warnings.size(), ssh_allowed ? 1u : 0u) << c.name;
  }
}

// Collects small rules about leaving items out, ids, the favourite flag and the order of written
// kinds.
TEST(ExportFrame, EdgeCases) {
  // An alias is left out silently; an empty note warns only without restriction.
  std::vector<CxfWarning> warnings;
  // The alias has a note text and is left out nevertheless: the note does not turn it into an
  // exportable item. The single warning belongs to the untitled empty note, hence its empty title.
  auto items = testing::exported_items(
      input({entry(item("A", models::AliasItem{}, "note text")), entry(item("", models::NoteItem{}))}), std::nullopt,
      &warnings);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(
      warnings,
      (std::vector<CxfWarning>{{"", "Item has no credentials to export and will be skipped", W::unsupportedItemType}}));
  // Reuses the vector that still holds the earlier warning, so the check for emptiness relies on
  // the helper replacing its contents.
  testing::exported_items(input({entry(item("", models::NoteItem{}))}), std::vector<K>{K::note}, &warnings);
  EXPECT_TRUE(warnings.empty());

  // Equal itemUuids give equal ids; pinned gives "favorite", unpinned none.
  items = testing::exported_items(input({entry(item("1", models::NoteItem{}, "a", "same"), {0, 0, true}),
                                         entry(item("2", models::NoteItem{}, "b", "same"))}),
                                  std::nullopt);
  // An ASSERT, because the lines below index both items.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["id"], "c2FtZQ");
  EXPECT_EQ(items[1]["id"], "c2FtZQ");
  EXPECT_EQ(items[0]["favorite"], true);
  EXPECT_FALSE(items[1].contains("favorite"));

  // The written kinds: each once, in the order of its first credential in the payload.
  std::vector<K> kinds;
  // Only the kinds matter here, so the returned text is ignored. The login adds basicAuth,
  // customFields for its user name, and totp; its note is the second one in the payload and adds
  // nothing.
  payload_of(input({entry(item("n", models::NoteItem{}, "a")),
                    entry(login_item("l", {.username = "u", .totpUri = "JBSWY3DP"}, "b")),
                    entry(item("w", models::WifiItem{}))}),
             std::nullopt, nullptr, &kinds);
  EXPECT_EQ(kinds, (std::vector<K>{K::note, K::basicAuth, K::customFields, K::totp, K::wifi}));
}

// Compares the credentials and the scope of a single login as JSON text, so member order counts as
// well.
TEST(ExportLogin, AccountScopeAndCodes) {
  struct Case {
    const char* name;
    models::LoginItem login;
    Restriction restriction;
    std::string credentials;
    std::string scope;  // empty: no scope
  };
  // A user name is written twice, in basic-auth and as a field labelled "username"; the importer
  // reads that field back. An entirely empty login still gives a bare basic-auth. If autofill
  // rules exist, their addresses replace the plain urls. The secret "jbsw%20y3dp" is
  // percent-decoded, stripped of its space and put in upper case. "JBSWY3DPA" has 9 characters or
  // 45 bits, that is 5 bytes and 5 left-over bits, so the last character vanishes.
  const Case kCases[] = {
      {"user name only",
       {.username = "alice"},
       std::nullopt,
       R"([{"type":"basic-auth","username":{"fieldType":"string","value":"alice"}},)"
       R"({"type":"custom-fields","fields":[{"fieldType":"string","value":"alice","label":"username"}]}])",
       ""},
      {"all empty", {}, std::nullopt, R"([{"type":"basic-auth"}])", ""},
      {"autofill rules before urls, modes dropped",
       {.urls = {"https://u.example"}, .autofillUrls = {{"https://r.example", models::AutofillUrlMode::never}}},
       std::nullopt,
       R"([{"type":"basic-auth"}])",
       R"({"urls":["https://r.example"],"androidApps":[]})"},
      {"scope with passkeys allowed only",
       {.password = "p", .urls = {"https://u.example"}, .totpUri = "JBSWY3DP"},
       std::vector<K>{K::passkey, K::totp},
       R"([{"type":"totp","secret":"JBSWY3DP","period":30,"digits":6,"algorithm":"sha1"}])",
       R"({"urls":["https://u.example"],"androidApps":[]})"},
      {"no scope without basic-auth and passkey",
       {.urls = {"https://u.example"}, .totpUri = "JBSWY3DP"},
       std::vector<K>{K::totp},
       R"([{"type":"totp","secret":"JBSWY3DP","period":30,"digits":6,"algorithm":"sha1"}])",
       ""},
      {"defaults and lower-case secret with spaces",
       {.totpUri = "otpauth://totp/?secret=jbsw%20y3dp&algorithm=SHA512&digits=8&period=60&issuer=I"},
       std::vector<K>{K::totp},
       R"([{"type":"totp","secret":"JBSWY3DP","period":60,"digits":8,"algorithm":"sha512","issuer":"I"}])",
       ""},
      {"one character: leftover bits only",
       {.totpUri = "JBSWY3DPA"},
       std::vector<K>{K::totp},
       R"([{"type":"totp","secret":"JBSWY3DP","period":30,"digits":6,"algorithm":"sha1"}])",
       ""},
  };
  for (const Case& c : kCases) {
    const auto items = testing::exported_items(input({entry(login_item("L", c.login))}), c.restriction);
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0]["credentials"].dump(), c.credentials) << c.name;
    // A missing scope is mapped to the empty string so that it can be compared with the table; a
    // scope that is present would dump to at least "{}".
    EXPECT_EQ(items[0].contains("scope") ? items[0]["scope"].dump() : "", c.scope) << c.name;
  }

  // E-mail and user name: the e-mail is the account's user name, both custom fields, e-mail first.
  const auto both = testing::exported_items(input({entry(login_item("L", {.email = "a@b.example", .username = "al"}))}),
                                            std::nullopt);
  EXPECT_EQ(both[0]["credentials"][0]["username"]["value"], "a@b.example");
  EXPECT_EQ(
      both[0]["credentials"][1]["fields"].dump(),
      R"([{"fieldType":"string","value":"a@b.example","label":"email"},{"fieldType":"string","value":"al","label":"username"}])");
}

// Covers codes that give no totp credential: no secret, padding alone, characters outside the
// base32 alphabet (0, 1, 8 and 9), a single character with 5 bits and thus no full byte, another
// otpauth type, and digits that are no number. A dash inside a secret is ignored.
TEST(ExportLogin, CodesThatCannotBeWritten) {
  struct Case {
    const char* uri;
    bool written;
  };
  const Case kCases[] = {
      {"otpauth://totp/x?secret=", false},
      {"otpauth://totp/x", false},
      {"=", false},
      {"0189", false},
      {"A", false},
      {"otpauth://hotp/x?secret=JBSWY3DP", false},
      {"otpauth://totp/x?secret=JBSWY3DP&digits=x", false},
      {"JBSW-Y3DP", true},
  };
  for (const Case& c : kCases) {
    std::vector<CxfWarning> warnings;
    // The restriction keeps basic-auth out. A login whose code fails then has no credential left
    // and the item itself goes, which is why the item count tells whether the code was written.
    const auto items = testing::exported_items(input({entry(login_item("L", {.totpUri = c.uri}))}),
                                               std::vector<K>{K::totp, K::note}, &warnings);
    EXPECT_EQ(items.size(), c.written ? 1u : 0u) << c.uri;
    if (!c.written) {
      // Compares the complete list: the lost code is reported once, and no further warning follows
      // for the item that is left out.
      EXPECT_EQ(warnings,
                (std::vector<CxfWarning>{
                    {"L", "Could not export login TOTP: unsupported or malformed otpauth URI", W::malformedInput}}))
          << c.uri;
    }
  }
  // The same failures of codes kept as custom fields have their own text; an empty value too.
  models::ItemData note = item("N", models::NoteItem{}, "t");
  // Both fields fail, and since the text does not name the field, the two warnings are equal.
  note.extraFields = {testing::totp_field("a", ""), testing::totp_field("b", "0189")};
  std::vector<CxfWarning> warnings;
  testing::exported_items(input({entry(note)}), std::nullopt, &warnings);
  const CxfWarning kField{"N", "Could not export a TOTP field: unsupported or malformed otpauth URI",
                          W::malformedInput};
  EXPECT_EQ(warnings, (std::vector<CxfWarning>{kField, kField}));
}

// Shows how each kind of extra field is written and where the range of dates ends.
TEST(ExportCustomFields, KindsAndDateBounds) {
  models::ItemData note = item("N", models::NoteItem{});
  // The seconds are cut down to a day, rounding towards the past: 86399 is still 1970-01-01, and
  // -1 is already 1969-12-31. The two dates just outside the bounds are dropped, and without a
  // warning. The code field leaves the group and becomes a totp credential ahead of it. An empty
  // text is kept as a field with an empty value.
  note.extraFields = {
      testing::text_field("t", ""),
      testing::hidden_field("h", "s"),
      testing::totp_field("o", "JBSWY3DP"),
      testing::time_field("zero", 0),
      testing::time_field("last second", 86399),
      testing::time_field("before", -1),
      testing::time_field("first", dates::kFirstExportedSecond),
      testing::time_field("last", dates::kLastExportedSecond),
      testing::time_field("too early", dates::kFirstExportedSecond - 1),
      testing::time_field("too late", dates::kLastExportedSecond + 1),
  };
  std::vector<CxfWarning> warnings;
  const auto items = testing::exported_items(input({entry(note)}), std::nullopt, &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(items[0]["credentials"].dump(),
            R"([{"type":"totp","secret":"JBSWY3DP","period":30,"digits":6,"algorithm":"sha1"},)"
            R"({"type":"custom-fields","fields":[{"fieldType":"string","value":"","label":"t"},)"
            R"({"fieldType":"concealed-string","value":"s","label":"h"},)"
            R"({"fieldType":"date","value":"1970-01-01","label":"zero"},)"
            R"({"fieldType":"date","value":"1970-01-01","label":"last second"},)"
            R"({"fieldType":"date","value":"1969-12-31","label":"before"},)"
            R"({"fieldType":"date","value":"-9999-01-02","label":"first"},)"
            R"({"fieldType":"date","value":"9999-12-30","label":"last"}]}])");

  // A section is boxed even when no field remains, its empty name kept.
  const auto boxed = boxed_credential({"", {testing::totp_field("o", "x"), testing::time_field("t", INT64_MAX)}});
  // The empty label must be present and not missing, since the importer treats a credential with a
  // label, even an empty one, as a section. The code and the date that is out of range are gone
  // from the fields.
  EXPECT_EQ(to_json(Credential(boxed)).dump(), R"({"type":"custom-fields","label":"","fields":[]})");
  std::vector<std::string> values;
  collect_totp_fields({testing::totp_field("a", ""), testing::text_field("b", "x"), testing::totp_field("c", "u")},
                      values);
  // The empty value is collected too, in field order; that is how an empty code can be reported
  // later.
  EXPECT_EQ(values, (std::vector<std::string>{"", "u"}));
}

// Checks the parsing of "year-month" texts. Each part may have one leading plus sign and need not
// be padded: "+2025-+7" is written as 2025-07 and "0-1" as 0000-01. The year ends at 65535, the
// month must be 1 to 12, and spaces, missing parts or a third part are refused.
TEST(ExportCard, ExpiryAndType) {
  struct Case {
    const char* expiry;
    const char* written;  // nullptr: the warning and no "expiryDate"
  };
  const Case kCases[] = {
      {"2025-07", "2025-07"}, {"+2025-+7", "2025-07"}, {"0-1", "0000-01"},   {"65535-12", "65535-12"},
      {"2025-13", nullptr},   {"2025", nullptr},       {"07/2025", nullptr}, {"2025-07-01", nullptr},
      {"-07", nullptr},       {"2025-", nullptr},      {"+-7", nullptr},     {"65536-01", nullptr},
      {"2025-0", nullptr},    {" 2025-07", nullptr},   {"2025-+", nullptr},  {"++2025-07", nullptr},
  };
  for (const Case& c : kCases) {
    std::vector<CxfWarning> warnings;
    const auto items = testing::exported_items(
        input({entry(
            item("C", models::CreditCardItem{.cardType = models::CardType::other, .expirationDate = c.expiry}))}),
        std::nullopt, &warnings);
    // A refused expiry costs the card nothing else, so the item and its first credential exist in
    // every case.
    const auto& card = items[0]["credentials"][0];
    EXPECT_EQ(card["cardType"]["value"], "Other");
    if (c.written) {
      EXPECT_EQ(card["expiryDate"].dump(), std::string(R"({"fieldType":"year-month","value":")") + c.written + "\"}")
          << c.expiry;
      EXPECT_TRUE(warnings.empty()) << c.expiry;
    } else {
      EXPECT_FALSE(card.contains("expiryDate")) << c.expiry;
      EXPECT_EQ(
          warnings,
          (std::vector<CxfWarning>{
              {"C", std::string("Could not export card expiration date '") + c.expiry + "': expected format YYYY-MM",
               W::malformedInput}}))
          << c.expiry;
    }
  }
  // An unspecified type and an empty expiry write no member, in contrast to CardType::other, which
  // is written as "Other".
  const auto unspecified = testing::exported_items(input({entry(item("C", models::CreditCardItem{}))}), std::nullopt);
  EXPECT_EQ(unspecified[0]["credentials"].dump(), R"([{"type":"credit-card"}])");
}

// An unspecified security is left out, not written as an open network; the importer maps the
// missing member back to unspecified.
TEST(ExportWifi, UnspecifiedSecurityWritesNone) {
  const auto items = testing::exported_items(input({entry(item("W", models::WifiItem{}))}), std::nullopt);
  EXPECT_EQ(items[0]["credentials"].dump(), R"([{"type":"wifi"}])");
}

// The byte FF cannot occur in UTF-8. Such a title is not replaced or skipped: the export returns
// an error and no payload.
TEST(ExportPayload, TextsThatAreNotUtf8FailTheWholeExport) {
  auto out =
      export_payload(input({entry(item("\xFF", models::NoteItem{}, "n"))}), std::nullopt, testing::counting_random());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), CxfError::serialization("invalid UTF-8 byte at index 0: 0xFF"));
}

}  // namespace
}  // namespace cxf::exporting
