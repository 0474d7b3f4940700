/*
 * Runs the CXF import on small JSON texts and compares the vaults, items and warnings it returns
 * with expected values. String builders nest from the inside out, a field into a credential, an
 * item into an account, an account into a payload, and paste their arguments unescaped, so a quote
 * or backslash in an argument would change the JSON. Tests of links and vaults send the whole text
 * through import_payload, while tests of a single item use convert(), which reads the text and
 * then calls convert_item directly. Most checks are rows of a table, and each row's name or field
 * text is printed on failure to tell the rows apart.
 */
#include "common/cxf/import.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/cxf/reader.h"
#include "common/cxf/test_support.h"

namespace cxf::importing {
namespace {

using models::ItemData;
using models::ItemExtraField;
using W = CxfWarningKind;

// Ends inside the open accounts array; payload() adds the accounts and the closing "]}", so this
// text is not valid JSON by itself.
const std::string kHead =
    R"({"version":{"major":1,"minor":0},"exporterRpId":"rp","exporterDisplayName":"N","timestamp":1,"accounts":[)";

// An item whose one note credential holds its title, so converted items can be told apart.
std::string note_item(const std::string& id, const std::string& title) {
  // The title is written twice, as title and as note text, so an item's length grows by two bytes
  // for each byte of title. The size test below depends on that length.
  return R"({"id":")" + id + R"(","title":")" + title +
         R"(","credentials":[{"type":"note","content":{"fieldType":"string","value":")" + title + R"("}}]})";
}
// Every collection gets the same id "Cg", sub-collections included, so only titles distinguish
// them in the expected layouts. The entries of subs are finished JSON objects, normally results of
// this same function.
std::string collection(const std::string& title, const std::vector<std::string>& ids,
                       const std::vector<std::string>& subs = {}) {
  std::string out = R"({"id":"Cg","title":")" + title + R"(","items":[)";
  // The std::string around the raw literal is needed: without it the line would add two char
  // pointers, which does not compile. The ids "WA" and "WQ" give {"item":"WA"},{"item":"WQ"}.
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::string(R"({"item":")") + ids[i] + "\"}";
  out += "]";
  // The member is left out entirely when there are no sub-collections, so most rows also cover a
  // collection without it.
  if (!subs.empty()) {
    out += R"(,"subCollections":[)";
    for (std::size_t i = 0; i < subs.size(); ++i) out += (i ? "," : "") + subs[i];
    out += "]";
  }
  return out + "}";
}
// Collections are written before items, so in the text each link comes ahead of the item it names.
// Both arguments hold finished JSON objects, and the account id is "AA" for every account.
std::string account(const std::vector<std::string>& items, const std::vector<std::string>& collections) {
  std::string out = R"({"id":"AA","username":"","email":"","collections":[)";
  for (std::size_t i = 0; i < collections.size(); ++i) out += (i ? "," : "") + collections[i];
  out += R"(],"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]}";
}
// An empty vector gives an empty accounts array, which is a valid payload and imports as no vaults
// at all.
std::string payload(const std::vector<std::string>& accounts) {
  std::string out = kHead;
  for (std::size_t i = 0; i < accounts.size(); ++i) out += (i ? "," : "") + accounts[i];
  return out + "]}";
}

// "vault: note, note | -: note" (vaults without record as "-").
std::string layout(const CxfImportResult& result) {
  // Only the note of an item is shown, so this suits items made by note_item(). A vault without
  // items ends at its colon: "A: | -: x" is an empty vault A followed by a vault without record
  // that holds x.
  std::string out;
  for (const CxfImportedVault& v : result.vaults) {
    if (!out.empty()) out += " | ";
    out += (v.vault ? v.vault->name : "-") + ":";
    for (const ItemData& item : v.items) out += " " + item.note;
  }
  return out;
}

// Covers how links place items into vaults. Within an account, each top-level collection gives one
// vault, and items that no link reached follow in one last vault without record, in payload order.
// Sub-collections get no vault of their own; their items join the top-level one.
TEST(ImportPayload, AccountsCollectionsAndLinks) {
  // Identifiers: "WA" is the byte 'X', "WQ" 'Y', "Wg" 'Z'.
  struct Case {
    const char* name;
    std::string text;
    std::string layout;
    std::vector<std::string> warnings;
  };
  // Items sharing an id are handed out in turn, and the count runs on across the collections of an
  // account. With x1, x2, x3 under "WA", the two links in A take x1 and x2 and the link in B takes
  // x3. With only x1 and x2, a third link wraps round to x1. The count in a warning is per account
  // too: "WA" occurs three times over the two accounts of one row, yet the message says 2.
  const Case kCases[] = {
      {"no accounts", payload({}), "", {}},
      {"items without collections: one vault without record, in payload order",
       payload({account({note_item("WA", "x"), note_item("WQ", "y")}, {})}),
       "-: x y",
       {}},
      {"links to unknown identifiers: an empty vault, no warning",
       payload({account({note_item("WA", "x")}, {collection("A", {"AQ", "Ag"})})}),
       "A: | -: x",
       {}},
      {"three share X; A refers to it twice, B once",
       payload({account({note_item("WA", "x1"), note_item("WA", "x2"), note_item("WA", "x3")},
                        {collection("A", {"WA", "WA"}), collection("B", {"WA"})})}),
       "A: x1 x2 | B: x3",
       {"Found 3 items sharing the same id 'WA' in the CXF payload; each was imported as a separate item"}},
      {"two share X, one reference: the second goes into the trailing vault",
       payload({account({note_item("WA", "x1"), note_item("WA", "x2")}, {collection("A", {"WA"})})}),
       "A: x1 | -: x2",
       {"Found 2 items sharing the same id 'WA' in the CXF payload; each was imported as a separate item"}},
      {"the round robin starts again after the last",
       payload({account({note_item("WA", "x1"), note_item("WA", "x2")}, {collection("A", {"WA", "WA", "WA"})})}),
       "A: x1 x2 x1",
       {"Found 2 items sharing the same id 'WA' in the CXF payload; each was imported as a separate item"}},
      {"an item referred to by two collections is in both",
       payload(
           {account({note_item("WA", "x"), note_item("WQ", "y")}, {collection("A", {"WA"}), collection("B", {"WA"})})}),
       "A: x | B: x | -: y",
       {}},
      {"sub-collections after their parent's items, depth first, three deep",
       payload({account(
           {note_item("WA", "x"), note_item("WQ", "y"), note_item("Wg", "z"), note_item("Ww", "w")},
           {collection("A", {"Ww"},
                       {collection("sub", {"WQ"}, {collection("subsub", {"WA"})}), collection("sub2", {"Wg"})})})}),
       "A: w y x z",
       {}},
      {"two accounts apart: each its own index and counters; another account's item is not found",
       payload({account({note_item("WA", "a1"), note_item("WA", "a2")}, {collection("A", {"WA"})}),
                account({note_item("WA", "b1"), note_item("WQ", "b2")}, {collection("B", {"WA", "Wg"})})}),
       "A: a1 | -: a2 | B: b1 | -: b2",
       {"Found 2 items sharing the same id 'WA' in the CXF payload; each was imported as a separate item"}},
      {"identifier warnings in first-occurrence order",
       payload(
           {account({note_item("WQ", "y1"), note_item("WA", "x1"), note_item("WA", "x2"), note_item("WQ", "y2")}, {})}),
       "-: y1 x1 x2 y2",
       {"Found 2 items sharing the same id 'WQ' in the CXF payload; each was imported as a separate item",
        "Found 2 items sharing the same id 'WA' in the CXF payload; each was imported as a separate item"}},
  };
  for (const Case& c : kCases) {
    const auto result = import_payload(c.text);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // successful result. A failing ASSERT also leaves the whole test, and the rows after it do not
    // run.
    ASSERT_TRUE(result) << c.name << ": " << result.error().text;
    EXPECT_EQ(layout(*result), c.layout) << c.name;
    std::vector<std::string> messages;
    for (const CxfWarning& w : result->warnings) {
      // A shared id concerns several items, so these warnings carry no item title. Title and kind
      // are the same for every row and are checked here, which leaves only the messages for the
      // table.
      EXPECT_EQ(w.itemTitle, std::nullopt) << c.name;
      EXPECT_EQ(w.kind, W::malformedInput) << c.name;
      messages.push_back(w.message);
    }
    EXPECT_EQ(messages, c.warnings) << c.name;
  }

  // A collection's record: its title and subtitle, no display preferences.
  const auto result = import_payload(
      payload({account({}, {R"({"id":"AA","title":"Work","subtitle":"desk","items":[]})", collection("Home", {})})}));
  // The first collection is written out by hand because collection() cannot give a subtitle. The
  // second comes from collection() and shows that a missing subtitle becomes an empty string.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->vaults[0].vault, (models::VaultData{"Work", "desk", {}}));
  EXPECT_EQ(result->vaults[1].vault, (models::VaultData{"Home", "", {}}));
}

// Repeated links let a short text ask for a large result, because each one costs a few bytes but
// places a whole item. The import bounds this by comparing the bytes placed again with four times
// the payload's size.
TEST(ImportPayload, LinksCannotPlaceMoreThanFourTimesThePayload) {
  // A 3000-byte note and links to it: every placement after the first costs its length.
  const std::string big = note_item("WA", std::string(3000, 'n'));
  // The item stays the same and only the number of links varies; each further link adds 14 bytes,
  // {"item":"WA"} and a comma.
  const auto with_links = [&](std::size_t links) {
    return payload({account({big}, {collection("A", std::vector<std::string>(links, "WA"))})});
  };
  // Find the largest number of links that stays within the size.
  std::size_t allowed = 0;
  // The limit is computed because the payload itself grows with the links. The item is 6098 bytes,
  // as its title is written twice, and the payload about 6400. Five links repeat it four times,
  // 24392 bytes, which is below four times the payload, about 25500. Six links would need 30490,
  // so allowed ends at 5, well inside the loop's bound of 20.
  for (std::size_t links = 1; links < 20; ++links) {
    const std::string text = with_links(links);
    if ((links - 1) * big.size() <= 4 * text.size()) allowed = links;
  }
  // One link repeats nothing and passes the condition at any size, so a value above 1 is what
  // proves that a real repetition was within the limit.
  ASSERT_GT(allowed, 1u);
  const auto within = import_payload(with_links(allowed));
  ASSERT_TRUE(within) << within.error().text;
  // Each link gives its own entry in the vault, even when it names the same item again in the same
  // collection.
  EXPECT_EQ(within->vaults[0].items.size(), allowed);
  const auto over = import_payload(with_links(allowed + 1));
  ASSERT_FALSE(over);
  // One link too many fails the whole import; the items placed up to then are not returned as a
  // partial result.
  EXPECT_EQ(over.error(), CxfError::deserialization("CXF payload places its items more often than its size allows"));

  // Each placement still gives the item and its warnings, as a conversion each time would.
  const std::string warned = R"({"id":"WA","title":"t","credentials":[{"type":"file"}]})";
  const auto twice = import_payload(payload({account({warned}, {collection("A", {"WA", "WA"})})}));
  ASSERT_TRUE(twice);
  // The item yields two warnings and is placed twice, which makes four. They are grouped by
  // placement, so entry 2 repeats entry 0 and entry 3 repeats entry 1.
  ASSERT_EQ(twice->warnings.size(), 4u);
  EXPECT_EQ(twice->warnings[1], (CxfWarning{"t", "Unsupported credential type was dropped", W::unsupportedCredential}));
  EXPECT_EQ(twice->warnings[2], twice->warnings[0]);
  EXPECT_EQ(twice->warnings[3], twice->warnings[1]);
  EXPECT_EQ(twice->vaults[0].items[0], twice->vaults[0].items[1]);
}

// The one item of a payload whose item holds `credentials` (a JSON array text), converted.
struct Converted {
  ItemData item;
  std::vector<CxfWarning> warnings;
};
// Wraps the credentials into one item of one account without collections, so no vaults or links
// are involved. The scope is JSON text too, and an empty one leaves the member out. The default
// title "T" is the one warning() expects.
Converted convert(const std::string& credentials, const std::string& title = "T", const std::string& scope = "") {
  const std::string text =
      payload({account({R"({"id":"AA","title":")" + title + "\"" + (scope.empty() ? "" : R"(,"scope":)" + scope) +
                        R"(,"credentials":)" + credentials + "}"},
                       {})});
  auto read = read_payload(text);
  // ASSERT macros work only in functions returning void, so a text that cannot be read is reported
  // by throwing, which GoogleTest turns into a failure of the running test.
  if (!read) throw std::runtime_error(read.error().text);
  Converted out;
  // Both indexes are valid because the text above always holds exactly one account with one item.
  // The warnings go into a fresh list, so the result has those of this item alone.
  out.item = convert_item(read->header.accounts[0].items[0], out.warnings);
  return out;
}

// Builds one typed field. A null label omits the member, while "" writes an empty label; the two
// are different input. For example, f("string", "v", "s") gives
// {"fieldType":"string","value":"v","label":"s"}.
std::string f(const char* type, const std::string& value, const char* label = nullptr) {
  return std::string(R"({"fieldType":")") + type + R"(","value":")" + value + "\"" +
         (label ? std::string(R"(,"label":")") + label + "\"" : "") + "}";
}
std::string note(const std::string& text) { return R"({"type":"note","content":)" + f("string", text) + "}"; }
// Period 30 and digits 6 are fixed and no issuer is written, which is why the URIs expected for
// these credentials end in digits=6&period=30 and have no issuer part.
std::string totp(const std::string& secret, const std::string& user, const std::string& algorithm = "sha1") {
  return R"({"type":"totp","secret":")" + secret + R"(","period":30,"digits":6,"username":")" + user +
         R"(","algorithm":")" + algorithm + "\"}";
}
// Both members are always written, so basic("u", "") has a password member with empty text, not a
// missing password.
std::string basic(const std::string& user, const std::string& password) {
  return R"({"type":"basic-auth","username":)" + f("string", user) + R"(,"password":)" +
         f("concealed-string", password) + "}";
}
// The fields argument is the inside of the array: results of f() joined with commas by the caller.
// The label follows the same rule as in f(), null for no member and "" for an empty one.
std::string custom(const std::string& fields, const char* label = nullptr) {
  return R"({"type":"custom-fields")" + (label ? std::string(R"(,"label":")") + label + "\"" : "") + R"(,"fields":[)" +
         fields + "]}";
}

ItemExtraField text(std::string name, std::string value) {
  return {std::move(name), models::ExtraFieldText{std::move(value)}};
}
// A type of its own beside text(), so a concealed value that was imported as plain text fails the
// comparison even when name and value agree.
ItemExtraField hidden(std::string name, std::string value) {
  return {std::move(name), models::ExtraFieldHidden{std::move(value)}};
}
ItemExtraField code(std::string name, std::string uri) {
  return {std::move(name), models::ExtraFieldTotp{std::move(uri)}};
}
// Takes the message first so that the title can default to "T"; CxfWarning itself starts with the
// title.
CxfWarning warning(std::string message, W kind, std::string title = "T") {
  return {std::move(title), std::move(message), kind};
}

// Checks which credential decides an item's kind and what becomes of the others: they fill further
// members, turn into extra fields, or are left out with a warning.
TEST(ConvertItem, KindsAndTheSecondWalk) {
  // On a login the first code becomes totpUri and the later ones extra fields named "TOTP" and
  // "TOTP 2". Without a login there is no such member, so the first code is already the field
  // "TOTP".
  const std::string uri_a = "otpauth://totp/a?secret=JBSWY3DP&algorithm=SHA1&digits=6&period=30";
  const std::string uri_b = "otpauth://totp/b?secret=KRSXG5A&algorithm=SHA1&digits=6&period=30";
  const std::string uri_c = "otpauth://totp/c?secret=MFRGG&algorithm=SHA1&digits=6&period=30";
  struct Case {
    const char* name;
    std::string credentials;
    ItemData item;
    std::vector<CxfWarning> warnings;
    // Stands last with a default so that a row can leave it out; only the rows about titles set
    // it.
    std::string title = "T";
  };
  // The order of credentials does not settle the kind: a card listed before a Wi-Fi network still
  // gives a Wi-Fi item, and the card is reported as not imported. Numbering of repeated notes
  // skips empty ones: "", A, B, "", C gives the note A and the fields "Note" with B and "Note 2"
  // with C. A custom-fields label names a section on Wi-Fi and custom items but is dropped on a
  // login, which takes the bare fields.
  const Case kCases[] = {
      {"empty title and a note", "[" + note("text") + "]", {.title = "Untitled", .note = "text"}, {}, ""},
      {"white-space title kept", "[" + note("text") + "]", {.title = "  ", .note = "text"}, {}, "  "},
      {"basic-auth with an e-mail address",
       "[" + basic("a@b.example", "pw") + "]",
       {.title = "T", .content = models::LoginItem{.email = "a@b.example", .password = "pw"}},
       {}},
      {"basic-auth with a user name",
       "[" + basic("alice", "pw") + "]",
       {.title = "T", .content = models::LoginItem{.username = "alice", .password = "pw"}},
       {}},
      {"an unlabelled username field replaces basic-auth's account and is not an extra field",
       "[" + basic("a@b.example", "pw") + "," +
           custom(f("string", "bob", "username") + "," + f("string", "x", "other")) + "]",
       {.title = "T",
        .content = models::LoginItem{.username = "bob", .password = "pw"},
        .extraFields = {text("other", "x")}},
       {}},
      {"generated password without basic-auth",
       R"([{"type":"generated-password","password":"gen"}])",
       {.title = "T", .content = models::LoginItem{.password = "gen"}},
       {}},
      {"three TOTP credentials on a login",
       "[" + basic("u", "") + "," + totp("JBSWY3DP", "a") + "," + totp("KRSXG5A", "b") + "," + totp("MFRGG", "c") + "]",
       {.title = "T",
        .content = models::LoginItem{.username = "u", .totpUri = uri_a},
        .extraFields = {code("TOTP", uri_b), code("TOTP 2", uri_c)}},
       {}},
      {"only a TOTP credential: a note keeping the code",
       "[" + totp("JBSWY3DP", "a") + "]",
       {.title = "T", .extraFields = {code("TOTP", uri_a)}},
       {warning("No supported credential found on this item; imported as an empty note", W::unsupportedCredential)}},
      {"wifi and card: a Wi-Fi item, the card not imported",
       R"([{"type":"credit-card","number":)" + f("string", "4") + R"(},{"type":"wifi","ssid":)" + f("string", "net") +
           R"(,"networkSecurityType":)" + f("wifi-network-security-type", "unsecured") + "}]",
       {.title = "T", .content = models::WifiItem{.ssid = "net"}},
       {warning("Credential of type 'credit-card' was not imported", W::unsupportedCredential)}},
      {"unknown Wi-Fi security",
       R"([{"type":"wifi","networkSecurityType":)" + f("wifi-network-security-type", "owe") + "}]",
       {.title = "T", .content = models::WifiItem{}},
       {warning("Unsupported WiFi security type 'owe': imported as unspecified", W::unsupportedCredential)}},
      {"Wi-Fi security that is no security type",
       R"([{"type":"wifi","networkSecurityType":)" + f("string", "wpa2-personal") + "}]",
       {.title = "T", .content = models::WifiItem{}},
       {warning("Could not parse WiFi security type: imported as unspecified", W::malformedInput)}},
      {"Wi-Fi with a labelled custom-fields credential: one section",
       R"([{"type":"wifi","networkSecurityType":)" + f("wifi-network-security-type", "wpa3-personal") + "}," +
           custom(f("string", "10.0.0.1", "ip"), "Router") + "]",
       {.title = "T",
        .content = models::WifiItem{.security = models::WifiSecurity::wpa3,
                                    .sections = {{"Router", {text("ip", "10.0.0.1")}}}}},
       {}},
      {"card types compared in lower case, expiry as year and month",
       R"([{"type":"credit-card","cardType":)" + f("string", "VISA") + R"(,"expiryDate":)" +
           f("year-month", "2027-03") + R"(,"fullName":)" + f("string", "A") + "}]",
       {.title = "T",
        .content =
            models::CreditCardItem{
                .cardholderName = "A", .cardType = models::CardType::visa, .expirationDate = "2027-03"}},
       {}},
      {"card type Visa Debit is other, an expiry that is no year and month is dropped",
       R"([{"type":"credit-card","cardType":)" + f("string", "Visa Debit") + R"(,"expiryDate":)" +
           f("date", "2027-03-01") + "}]",
       {.title = "T", .content = models::CreditCardItem{.cardType = models::CardType::other}},
       {}},
      {"notes: the first non-empty wins, the rest become fields",
       "[" + note("") + "," + note("A") + "," + note("B") + "," + note("") + "," + note("C") + "]",
       {.title = "T", .note = "A", .extraFields = {text("Note", "B"), text("Note 2", "C")}},
       {}},
      {"login with a labelled custom-fields credential: its fields, not its label",
       "[" + basic("u", "p") + "," + custom(f("concealed-string", "1234", "pin"), "Bank") + "]",
       {.title = "T",
        .content = models::LoginItem{.username = "u", .password = "p"},
        .extraFields = {hidden("pin", "1234")}},
       {}},
      {"two api keys: a custom item from the first, the second's fields as extra fields",
       R"([{"type":"api-key","key":)" + f("concealed-string", "k1") + R"(,"url":)" + f("string", "https://api") +
           R"(},{"type":"api-key","username":)" + f("string", "u2") + "}]",
       {.title = "T",
        .content = models::CustomItem{{{"API Key", {hidden("API Key", "k1"), text("URL", "https://api")}}}},
        .extraFields = {text("Username", "u2")}},
       {}},
      {"custom-fields only: one section each, named by label or Custom Fields",
       "[" + custom(f("string", "v", "a")) + "," + custom(f("string", "w", "b"), "") + "]",
       {.title = "T", .content = models::CustomItem{{{"Custom Fields", {text("a", "v")}}, {"", {text("b", "w")}}}}},
       {}},
      {"file and item reference dropped with a warning each, unknown types not imported",
       R"([{"type":"file"},)" + note("n") + R"(,{"type":"item-reference"},{"type":"x-future","secret":1}])",
       {.title = "T", .note = "n"},
       {warning("Unsupported credential type was dropped", W::unsupportedCredential),
        warning("Unsupported credential type was dropped", W::unsupportedCredential),
        warning("Credential of type 'x-future' was not imported", W::unsupportedCredential)}},
      {"a login drops its second basic-auth, a passkey-less generated password, a Wi-Fi network with a warning",
       "[" + basic("u", "p") + "," + basic("v", "q") +
           R"(,{"type":"generated-password","password":"g"},{"type":"wifi"}])",
       {.title = "T", .content = models::LoginItem{.username = "u", .password = "p"}},
       {warning("Credential of type 'basic-auth' was not imported", W::unsupportedCredential),
        warning("Credential of type 'generated-password' was not imported", W::unsupportedCredential),
        warning("Credential of type 'wifi' was not imported", W::unsupportedCredential)}},
      {"the None kind: one warning for every credential",
       R"([{"type":"x-a"},{"type":"x-b"}])",
       {.title = "T"},
       {warning("No supported credential found on this item; imported as an empty note", W::unsupportedCredential)}},
  };
  for (const Case& c : kCases) {
    const Converted got = convert(c.credentials, c.title);
    // Compares the whole item. Members a row does not name keep their defaults in the expected
    // value, so anything the import sets beyond the row's list makes it fail.
    EXPECT_EQ(got.item, c.item) << c.name;
    EXPECT_EQ(got.warnings, c.warnings) << c.name;
  }

  // The scope's addresses: urls and autofill rules of mode default.
  const Converted scoped =
      convert("[" + basic("u", "") + "]", "T", R"({"urls":["https://a","https://b"],"androidApps":[]})");
  // std::get throws if the item is not a login, which fails the test. The reference points into
  // scoped, which must stay alive for the checks below.
  const auto& login = std::get<models::LoginItem>(scoped.item.content);
  // Each address goes into both lists, in payload order. The empty androidApps array adds nothing.
  EXPECT_EQ(login.urls, (std::vector<std::string>{"https://a", "https://b"}));
  EXPECT_EQ(login.autofillUrls, (std::vector<models::AutofillUrl>{{"https://a", models::AutofillUrlMode::default_},
                                                                  {"https://b", models::AutofillUrlMode::default_}}));
}

// Guards tolerance towards input from other programs: null ids and labels, timestamps, tags,
// extensions and an unknown member must neither fail the import nor cause a warning.
TEST(ImportPayload, MembersOurExportNeverWrites) {
  const std::string card =
      R"({"id":"AQ","creationAt":1,"modifiedAt":2,"title":"Card","subtitle":"s","favorite":true,)"
      R"("scope":{"urls":[],"androidApps":[{"bundleId":"com.bank","certificate":{"fingerprint":"AA","hashAlgorithm":"sha256"},"name":"Bank"}]},)"
      R"("credentials":[{"type":"credit-card","number":{"id":null,"fieldType":"concealed-string","value":"4111","label":null},)"
      R"("validFrom":{"fieldType":"year-month","value":"2020-01"},"expiryDate":{"fieldType":"year-month","value":"2030-12"},)"
      R"("extensions":[{"name":"x"}]}],"tags":["money"],"extensions":[{"name":"shared","accountId":"AA"}],"x-new":{"a":[1]}})";
  // There is no networkSecurityType here, and that is accepted silently; the table above shows
  // that a present but unusable one does give a warning.
  const std::string wifi =
      R"({"id":"Ag","title":"Net","credentials":[{"type":"wifi","ssid":{"fieldType":"string","value":"n","id":"AQ"},)"
      R"("hidden":{"fieldType":"boolean","value":"true"},"passphrase":{"fieldType":"concealed-string","value":"p",)"
      R"("extensions":[{"name":"e"}]}}]})";
  const auto result = import_payload(payload({account({card, wifi}, {})}));
  ASSERT_TRUE(result) << result.error().text;
  // Without collections both items land in a single vault, so they can be compared as one list in
  // payload order.
  ASSERT_EQ(result->vaults.size(), 1u);
  // The card's start date and the network's hidden flag have no counterpart below: they are left
  // out of the result, and the last check requires that this happens without a warning.
  const std::vector<ItemData> expected = {
      {.title = "Card", .content = models::CreditCardItem{.number = "4111", .expirationDate = "2030-12"}},
      {.title = "Net", .content = models::WifiItem{.ssid = "n", .password = "p"}},
  };
  EXPECT_EQ(result->vaults[0].items, expected);
  EXPECT_TRUE(result->warnings.empty());
}

// Each row sends one field through a custom-fields credential. Strings, concealed strings and
// valid dates keep their kind; other types fall back to text with a warning, so the value itself
// is never lost in these rows.
TEST(ImportFields, CustomFieldsBecomeExtraFields) {
  struct Case {
    std::string field;
    ItemExtraField want;
    std::string warning;  // empty: none
  };
  // Dates become seconds counted from 1970-01-01, whole days of 86400: the day after gives 86400
  // and the day before -86400. Year 0000 is accepted and 9999-12-30 is the last date that
  // converts, as 9999-12-31 already falls back to text. Days are checked against the calendar, so
  // 2025-02-30 is no date.
  const Case kCases[] = {
      {f("string", "v", "s"), text("s", "v"), ""},
      {f("concealed-string", "v", "h"), hidden("h", "v"), ""},
      {f("date", "1970-01-02", "d"), {"d", models::ExtraFieldTimestamp{86400}}, ""},
      {f("date", "1969-12-31", "d"), {"d", models::ExtraFieldTimestamp{-86400}}, ""},
      {f("date", "0000-01-01", "d"), {"d", models::ExtraFieldTimestamp{-62167219200}}, ""},
      {f("date", "9999-12-30", "d"), {"d", models::ExtraFieldTimestamp{253402128000}}, ""},
      {f("date", "9999-12-31", "d"), text("d", "9999-12-31"), "Field 'd' holds no valid date, imported as text"},
      {f("date", "2025-02-30", "d"), text("d", "2025-02-30"), "Field 'd' holds no valid date, imported as text"},
      {f("boolean", "true", "flag"), text("flag", "true"),
       "Field 'flag' has an unsupported field type, imported as text"},
      {R"({"fieldType":"number","value":"42"})", text("", "42"),
       "Field '' has an unsupported field type, imported as text"},
      {f("year-month", "0987-03", "ym"), text("ym", "0987-03"),
       "Field 'ym' has an unsupported field type, imported as text"},
      {f("wifi-network-security-type", "owe", "w"), text("w", "owe"),
       "Field 'w' has an unsupported field type, imported as text"},
      {f("x-future", "kept", "u"), text("u", "kept"), "Field 'u' has an unsupported field type, imported as text"},
      {R"({"id":null,"fieldType":"string","value":"v","label":null})", text("", "v"), ""},
  };
  for (const Case& c : kCases) {
    const Converted got = convert("[" + custom(c.field) + "]");
    const auto& sections = std::get<models::CustomItem>(got.item.content).sections;
    // Stops before sections[0] is read, which would be undefined on an empty vector.
    ASSERT_EQ(sections.size(), 1u) << c.field;
    EXPECT_EQ(sections[0].sectionFields, std::vector<ItemExtraField>{c.want}) << c.field;
    // The kind is derived from the message, so the table needs no column for it: a bad date is
    // malformed input, an unsupported type a partial mapping. A row with a new message gets the
    // second kind unless this condition is extended. For rows without a warning the value is
    // unused.
    const W kind =
        c.warning.find("holds no valid date") != std::string::npos ? W::malformedInput : W::partialFieldMapping;
    EXPECT_EQ(got.warnings,
              c.warning.empty() ? std::vector<CxfWarning>{} : std::vector<CxfWarning>{warning(c.warning, kind)})
        << c.field;
  }
}

TEST(ImportFields, CodesAndApiKeys) {
  // An unknown algorithm does not cost the user the code; it is kept with SHA1 and a warning.
  const Converted md5 = convert("[" + basic("u", "") + "," + totp("JBSWY3DP", "a", "md5") + "]");
  EXPECT_EQ(std::get<models::LoginItem>(md5.item.content).totpUri,
            "otpauth://totp/a?secret=JBSWY3DP&algorithm=SHA1&digits=6&period=30");
  EXPECT_EQ(md5.warnings,
            (std::vector<CxfWarning>{warning("Unknown TOTP hash algorithm, defaulting to SHA1", W::malformedInput)}));
  const Converted sha256 = convert(
      R"([{"type":"basic-auth"},{"type":"totp","secret":"jbswy3dp","period":60,"digits":8,"algorithm":"sha256","issuer":"I"}])");
  // The lower-case secret comes out in upper case, and without a user name the path ends right
  // after "totp/". The basic-auth credential has no members, yet it is enough to make the item a
  // login with a totpUri to check.
  EXPECT_EQ(std::get<models::LoginItem>(sha256.item.content).totpUri,
            "otpauth://totp/?secret=JBSWY3DP&issuer=I&algorithm=SHA256&digits=8&period=60");
  EXPECT_TRUE(sha256.warnings.empty());

  // Api keys: only the members with text, dates as YYYY-MM-DD; a date member that is no date is
  // kept as its text with a warning naming the member.
  const Converted api =
      convert(R"([{"type":"api-key","key":)" + f("concealed-string", "k") + R"(,"url":)" + f("string", "https://api") +
              "}," + R"({"type":"api-key","keyType":)" + f("string", "t") + R"(,"validFrom":)" +
              f("date", "2024-01-31") + R"(,"expiryDate":)" + f("string", "soon") + "}]");
  // Only the first api key becomes the section; what the second one holds is expected among the
  // extra fields below.
  EXPECT_EQ(std::get<models::CustomItem>(api.item.content).sections,
            (std::vector<models::CustomSection>{{"API Key", {hidden("API Key", "k"), text("URL", "https://api")}}}));
  // Dates of an api key stay text, unlike a date in a custom-fields credential, which becomes a
  // timestamp.
  EXPECT_EQ(api.item.extraFields, (std::vector<ItemExtraField>{text("Key Type", "t"), text("Valid From", "2024-01-31"),
                                                               text("Expires", "soon")}));
  // The warning names the JSON member 'expiryDate', while the imported field is called "Expires".
  EXPECT_EQ(api.warnings, (std::vector<CxfWarning>{
                              warning("Field 'expiryDate' holds no valid date, imported as text", W::malformedInput)}));
}

// Several personal credentials are merged into one identity. Values with a member of their own go
// there, and the rest is collected in extraSections, one section per kind of credential.
TEST(ImportIdentity, CredentialsIntoOneIdentity) {
  using models::IdentityItem;
  struct Case {
    const char* name;
    std::string credentials;
    IdentityItem identity;
    std::vector<std::string> warnings;
  };
  // Shared by several rows. It has no full name, so the import joins given name and surname to
  // "Ann Lee", but only where no earlier credential has set a full name.
  const std::string person =
      R"({"type":"person-name","given":)" + f("string", "Ann") + R"(,"surname":)" + f("string", "Lee") + "}";
  // Repeated credentials follow different rules. A second address replaces the first as a block,
  // so the phone number "1" disappears although the second has none. With two passports the later
  // number P2 wins but the earlier sex F stays, and their remaining members share one section.
  // Custom field labels match by exact case and only for plain strings: "x_handle" fills its
  // member, while "X_handle" and a concealed "email" go to Custom Fields.
  const Case kCases[] = {
      {"a given name and a surname: the full name joined, no section",
       "[" + person + "]",
       {.fullName = "Ann Lee", .firstName = "Ann", .lastName = "Lee"},
       {}},
      {"a licence's full name stays before a person name",
       R"([{"type":"drivers-license","fullName":)" + f("string", "A. Lee") + "}," + person + "]",
       {.fullName = "A. Lee", .firstName = "Ann", .lastName = "Lee"},
       {}},
      {"a second address replaces all six fields",
       R"([{"type":"address","city":)" + f("string", "Paris") + R"(,"tel":)" + f("string", "1") +
           R"(},{"type":"address","city":)" + f("string", "Rome") + "}]",
       {.city = "Rome"},
       {}},
      {"document number and identification number",
       R"([{"type":"identity-document","documentNumber":)" + f("string", "D1") + R"(,"identificationNumber":)" +
           f("string", "S1") + "}]",
       {.extraSections = {{"Identity Document", {text("document_number", "D1")}}}},
       {}},
      {"identification number alone is the social security number",
       R"([{"type":"identity-document","identificationNumber":)" + f("string", "S1") + "}]",
       {.socialSecurityNumber = "S1"},
       {}},
      {"known labels exactly, other labels and kinds into Custom Fields",
       R"([{"type":"address"},)" +
           custom(f("string", "@a", "x_handle") + "," + f("string", "@b", "X_handle") + "," +
                  f("concealed-string", "e@x", "email") + "," + f("string", "", "unknown")) +
           "]",
       {.xHandle = "@a",
        .extraSections = {{"Custom Fields", {text("X_handle", "@b"), hidden("email", "e@x"), text("unknown", "")}}}},
       {}},
      {"a labelled custom-fields credential comes before the built sections",
       "[" + person + R"(,{"type":"person-name","title":)" + f("string", "Dr") + "}," +
           custom(f("string", "v", "k"), "Mine") + "]",
       {.fullName = "Ann Lee", .extraSections = {{"Mine", {text("k", "v")}}, {"Person Name", {text("title", "Dr")}}}},
       {}},
      {"two passports give one Passport section; personal members fill, dates as text",
       R"([{"type":"passport","passportNumber":)" + f("string", "P1") + R"(,"sex":)" + f("string", "F") +
           R"(,"birthDate":)" + f("date", "1990-12-31") + R"(,"issueDate":)" + f("string", "12/2020") +
           R"(},{"type":"passport","passportNumber":)" + f("string", "P2") + R"(,"sex":)" + f("string", "M") +
           R"(,"nationality":)" + f("string", "FR") + "}]",
       {.birthdate = "1990-12-31",
        .gender = "F",
        .passportNumber = "P2",
        .extraSections = {{"Passport", {text("issue_date", "12/2020"), text("nationality", "FR")}}}},
       {"Field 'issueDate' holds no valid date, imported as text"}},
      {"a birth date that is no date is kept as text",
       R"([{"type":"drivers-license","birthDate":)" + f("string", "12/31/1990") + "}]",
       {.birthdate = "12/31/1990"},
       {"Field 'birthDate' holds no valid date, imported as text"}},
  };
  for (const Case& c : kCases) {
    const Converted got = convert(c.credentials);
    // Makes std::get below valid and names the row if the credentials gave another kind of item.
    ASSERT_TRUE(std::holds_alternative<IdentityItem>(got.item.content)) << c.name;
    // Sections are compared in order, which is what pins a labelled custom-fields section ahead of
    // the ones the import builds itself.
    EXPECT_EQ(std::get<IdentityItem>(got.item.content), c.identity) << c.name;
    std::vector<std::string> messages;
    // Only texts and their order are compared here; the kind and title of these warnings are not
    // checked in this test.
    for (const auto& w : got.warnings) messages.push_back(w.message);
    EXPECT_EQ(messages, c.warnings) << c.name;
  }
}

}  // namespace
}  // namespace cxf::importing
