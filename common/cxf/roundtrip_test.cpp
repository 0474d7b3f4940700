// Items of every kind through our own export and import. The records come back equal but for
// the differences the rules give, listed with each kind below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cxf/export.h"
#include "common/cxf/import.h"
#include "common/cxf/test_support.h"
#include "common/ssh/ssh_key.h"
#include "common/ssh/test_support.h"

namespace cxf {
namespace {

using models::ItemData;
using models::ItemExtraField;
namespace mp = passkey::murvanepasskey;

struct RoundTrip {
  std::vector<ItemData> items;
  std::vector<CxfWarning> warnings;
};

RoundTrip round_trip(const std::vector<ItemData>& items) {
  std::vector<ItemWithMetadata> entries;
  for (const ItemData& item : items) entries.push_back(testing::entry(item));
  auto exported = exporting::export_payload(testing::input(entries), std::nullopt, testing::counting_random());
  if (!exported) throw std::runtime_error(exported.error().text);
  auto imported = importing::import_payload(base::view(exported->payload));
  if (!imported) throw std::runtime_error(imported.error().text);
  RoundTrip out{{}, exported->warnings};
  if (imported->vaults.size() != 1) throw std::runtime_error("not one vault");
  out.items = imported->vaults[0].items;
  out.warnings.insert(out.warnings.end(), imported->warnings.begin(), imported->warnings.end());
  return out;
}

ItemExtraField text(std::string name, std::string value) {
  return {std::move(name), models::ExtraFieldText{std::move(value)}};
}

TEST(RoundTrip, EveryKindOfItem) {
  const auto key = testing::stored_key(-7, mp::MurvaneKeltoStoredHmacSecret{base::SecretBytes(32, 0xAA), std::nullopt});
  models::Passkey passkey = testing::passkey_record(key.content);
  const std::string totp = "otpauth://totp/Site:alice?secret=JBSWY3DPEHPK3PXP&issuer=Site";

  ItemData login = testing::item("Login",
                                 models::LoginItem{.email = "alice@example.com",
                                                   .username = "alice",
                                                   .password = "hunter2",
                                                   .urls = {"https://a.example", "https://b.example"},
                                                   .totpUri = totp,
                                                   .passkeys = {passkey}},
                                 "login note", "uuid-1");
  login.extraFields = {text("pin", "1234"),
                       {"secret", models::ExtraFieldHidden{"s"}},
                       {"when", models::ExtraFieldTimestamp{86400 * 3 + 5}}};
  ItemData note = testing::item("Note", models::NoteItem{}, "just text");
  ItemData card = testing::item(
      "Card", models::CreditCardItem{"Alice A", models::CardType::mastercard, "5555", "123", "2027-3", "0000"});
  models::IdentityItem identity{.fullName = "Ann Lee",
                                .email = "ann@example.com",
                                .firstName = "Ann",
                                .lastName = "Lee",
                                .birthdate = "1990-12-31",
                                .gender = "F",
                                .city = "Paris",
                                .licenseNumber = "L-1",
                                .company = "ACME"};
  identity.extraSections = {{"Hobbies", {text("sport", "tennis")}}, {"Driver's License", {text("license_class", "B")}}};
  ItemData identity_item = testing::item("Identity", identity);
  const std::string ssh_text = ssh::testing::fixture("ed25519-none.key");
  const std::string ssh_public = ssh::testing::fixture_public_line("ed25519");
  ItemData ssh_item = testing::item("Key", models::SshKeyItem{ssh_text, ssh_public, {{"Host", {text("name", "h")}}}});
  ItemData wifi = testing::item(
      "Wifi", models::WifiItem{"home", "pass", models::WifiSecurity::wpa2, {{"Router", {text("ip", "10.0.0.1")}}}});
  ItemData custom = testing::item("Custom", models::CustomItem{{{"One", {text("a", "1")}}, {"", {}}}});
  ItemData alias = testing::item("Alias", models::AliasItem{});

  const RoundTrip back = round_trip({login, note, card, identity_item, ssh_item, wifi, custom, alias});
  EXPECT_TRUE(back.warnings.empty());
  // The alias is left out.
  ASSERT_EQ(back.items.size(), 7u);

  // Every item: no itemUuid (identifiers are not kept).
  // Login: autofill rules of mode default for its URLs; the one-time code in the written form
  // with its defaults; the passkey's key identifier is its credential identifier in base64url, its
  // domain the relying party, its user identifier the user handle, and its relying-party name,
  // creation time, note and creation data are gone; the custom fields: the timestamp keeps its
  // day only.
  ItemData expected_login = login;
  expected_login.itemUuid.clear();
  auto& l = std::get<models::LoginItem>(expected_login.content);
  l.autofillUrls = {{"https://a.example", models::AutofillUrlMode::default_},
                    {"https://b.example", models::AutofillUrlMode::default_}};
  l.totpUri = "otpauth://totp/alice?secret=JBSWY3DPEHPK3PXP&issuer=Site&algorithm=SHA1&digits=6&period=30";
  models::Passkey& p = l.passkeys[0];
  p.keyId = "wdI";
  p.rpName.clear();
  p.userId = p.userHandle;
  p.createTime = 0;
  p.note.clear();
  expected_login.extraFields[2] = {"when", models::ExtraFieldTimestamp{86400 * 3}};
  // The stored passkey is written anew: compared below, by what it holds.
  const auto& got_login = back.items[0];
  ASSERT_EQ(std::get<models::LoginItem>(got_login.content).passkeys.size(), 1u);
  p.content = std::get<models::LoginItem>(got_login.content).passkeys[0].content;
  EXPECT_EQ(got_login, expected_login);

  // The stored passkey: the same key; the record's user handle, names and a zero counter; the
  // PRF secret with verification kept and, beside it, the new one the export made.
  const mp::MurvanePassKey stored = mp::deserialize_stored_passkey(p.content).value();
  mp::MurvanePassKey expected_stored = key.record;
  expected_stored.user_handle = passkey.userHandle;
  expected_stored.counter = 0;
  expected_stored.user_display_name = "Alice";
  expected_stored.user_name = "alice";
  ASSERT_TRUE(stored.extensions.hmac_secret && stored.extensions.hmac_secret->cred_without_uv);
  EXPECT_EQ(stored.extensions.hmac_secret->cred_with_uv, base::SecretBytes(32, 0xAA));
  EXPECT_EQ(stored.extensions.hmac_secret->cred_without_uv->size(), 32u);
  EXPECT_NE(*stored.extensions.hmac_secret->cred_without_uv, base::SecretBytes(32, 0xAA));
  expected_stored.extensions.hmac_secret->cred_without_uv = stored.extensions.hmac_secret->cred_without_uv;
  EXPECT_EQ(stored, expected_stored);

  // A note, a card (its expiry in the written form) come back as they were.
  ItemData expected_note = note;
  EXPECT_EQ(back.items[1], expected_note);
  ItemData expected_card = card;
  std::get<models::CreditCardItem>(expected_card.content).expirationDate = "2027-03";
  EXPECT_EQ(back.items[2], expected_card);

  // Identity: the gender beside the licence survives; the sections come back with the labelled
  // ones first and the reserved ones rebuilt from the credentials.
  models::IdentityItem expected_identity = identity;
  expected_identity.extraSections = {{"Hobbies", {text("sport", "tennis")}},
                                     {"Driver's License", {text("license_class", "B")}}};
  EXPECT_EQ(std::get<models::IdentityItem>(back.items[3].content), expected_identity);

  // SSH key: the same key with its comment, written anew; the public key as it was.
  const auto& got_ssh = std::get<models::SshKeyItem>(back.items[4].content);
  const auto original_key = ssh::read_private_key(ssh_text).value().key.value();
  const auto back_key = ssh::read_private_key(got_ssh.privateKey).value().key.value();
  EXPECT_EQ(back_key, original_key);
  EXPECT_FALSE(original_key.comment.empty());
  EXPECT_EQ(got_ssh.publicKey, ssh_public);
  EXPECT_EQ(got_ssh.sections, (std::vector<models::CustomSection>{{"Host", {text("name", "h")}}}));

  // Wi-Fi and custom items as they were.
  EXPECT_EQ(back.items[5], wifi);
  EXPECT_EQ(back.items[6], custom);
}

}  // namespace
}  // namespace cxf
