/*
 * Compares the rendered text of each kind of item with an exact string, so a changed label, space
 * or order fails here. The cases cover content that must give no text, lists whose entries are
 * blank, and filled items.
 */
#include "types/models/item_plain_text.h"

#include <gtest/gtest.h>

namespace models::item {
namespace {

TEST(ItemPlainText, RendersOneLineForEachFieldThatHoldsSomething) {
  struct Case {
    const char* name;
    ItemContent content;
    const char* text;
  };
  // The list has one entry, though its name and value are empty, so the label and a field with
  // `""` are expected.
  IdentityItem one_detail;
  one_detail.extraPersonalDetails = {{"", ExtraFieldText{}}};
  // The fields chosen cover both label spacings, the place of company ahead of the contact
  // details, and the multi-line form in a block as well as in a section.
  IdentityItem identity;
  identity.fullName = "F";
  identity.xHandle = "@x";
  identity.instagram = "i";
  identity.company = "C";
  identity.extraContactDetails = {{"n", ExtraFieldTimestamp{-1}}};
  identity.workEmail = "w@e";
  identity.extraSections = {{"S", {{"k", ExtraFieldHidden{"h"}}}}};

  // The first five cases expect an empty string, among them a card with only a type and items with
  // only sections. In the custom case, quotes, backslashes and newlines inside a value come out
  // escaped, so `c` stays on one line although its value ends in a line break.
  const Case kCases[] = {
      {"note", NoteItem{}, ""},
      {"alias", AliasItem{}, ""},
      {"card with only its type", CreditCardItem{.cardType = CardType::visa}, ""},
      {"ssh key with sections only", SshKeyItem{.sections = {{"s", {{"f", ExtraFieldText{"v"}}}}}}, ""},
      {"wifi with sections only", WifiItem{.sections = {{"s", {}}}}, ""},
      {"custom with an empty section", CustomItem{{{}}}, "\n- Section: "},
      {"login with one empty url", LoginItem{.urls = {""}}, "\n - URLS\n   - "},
      {"identity with one empty detail", one_detail, "\n- Extra personal details: \n  - :Text(\n    \"\",\n)"},
      {"login", LoginItem{"e@x", "u", "p", {"a", "b"}, "otpauth://totp/x", {{}}, {{"c", AutofillUrlMode::never}}},
       "\n - Email: e@x\n - Username: u\n - Password: p\n - TOTP URI: otpauth://totp/x\n - URLS\n   - a\n   - b"
       "\n - Autofill URLS\n   - c"},
      {"card", CreditCardItem{"N", CardType::visa, "4111", "123", "2030-01", "0000"},
       "\n- Cardholder name: N\n- Number: 4111\n- Verification number: 123\n- Expiration date: 2030-01\n- PIN: 0000"},
      {"ssh key", SshKeyItem{"PRIV\nATE", "pub", {}}, "\n- Public key: pub\n- Private key:\nPRIV\nATE"},
      {"wifi", WifiItem{"s", "p", WifiSecurity::wpa2, {}}, "\n- SSID: s\n- Password: p\n- Wifi Security: WPA2"},
      {"wifi security alone", WifiItem{.security = WifiSecurity::wep}, "\n- Wifi Security: WEP"},
      {"custom with every value case",
       CustomItem{{{"S",
                    {{"a", ExtraFieldText{"x\"y\\"}},
                     {"b", ExtraFieldTotp{"t"}},
                     {"c", ExtraFieldHidden{"line\n"}},
                     {"d", ExtraFieldTimestamp{-1}}}}}},
       "\n- Section: S\n  - a: Text(\"x\\\"y\\\\\")\n  - b: Totp(\"t\")\n  - c: Hidden(\"line\\n\")\n  - d: "
       "Timestamp(-1)"},
      {"identity", identity,
       "\n- Full name: F\n - X handle: @x\n - Instagram: i\n- Company: C\n- Extra contact details: \n  - n:Timestamp(\n"
       "    -1,\n)\n- Work email: w@e\n- Section: S\n  - k: Hidden(\n    \"h\",\n)"},
  };
  for (const Case& c : kCases) {
    // Names the failing case, since all of them share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(item_plain_text(c.content), c.text);
  }
}

}  // namespace
}  // namespace models::item
