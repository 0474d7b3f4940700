/*
 * Drives the login list against faked services and checks what the user sees and what the list
 * reports back. Most tests run in the same order: request() queues the host's answers and
 * registers what is being asked for, show() puts the list on screen, and the test then selects
 * rows or presses buttons by name. Reports arrive through the list's callback and collect in the
 * fixture, while the screen is read back as a text dump, searched for fragments or compared with a
 * golden. Two tests skip the driver and work on the view's state and methods directly, to reach
 * cases that a click on a shown row does not produce.
 */
#include "AutoFillEngine/Screens/login_list_view.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/result_description.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/Screens/screen_test_support.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/test_support.h"
#include "platform/foundation/ns_error.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;
using ui::testing::ScreenDriver;
using Identifier = AS::ASCredentialServiceIdentifier;
using Strings = std::vector<std::string>;

// The samples' ids as strings: the dump quotes them in its Row lines and in selection="...", and
// select() takes them to pick a row.
const std::string kMail(samples::kMailId), kShop(samples::kShopId), kWiki(samples::kWikiId);

Identifier mailSite() { return {std::string(samples::kMailUrl), Identifier::IdentifierType::URL}; }

// The dump's section headers and rows in view, in order.
Strings tableLines(const std::string& dump) {
  // Works line by line and drops the indentation, so a line of four spaces and Row "x" yields Row
  // "x" however deep the table is nested. Everything else in the dump, such as texts and buttons,
  // is skipped.
  Strings out;
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t end = dump.find('\n', at);
    // A last line without a newline runs to the end of the dump; at then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    const auto first = line.find_first_not_of(' ');
    // The space within both prefixes is part of the match, so a longer word that starts with Row
    // or Section is not taken for one. Blank lines have no first character and are skipped before
    // the comparison.
    if (first != std::string::npos && (line.compare(first, 8, "Section ") == 0 || line.compare(first, 4, "Row ") == 0)) {
      out.push_back(line.substr(first));
    }
    at = end + 1;
  }
  return out;
}

bool alertShown(ScreenDriver& screen, std::string_view title) {
  // The closing quote and the newline are part of the search, so the title has to match to its end
  // and not just as the beginning of a longer one.
  return screen.dump().find("Alert \"" + std::string(title) + "\"\n") != std::string::npos;
}

// A login list over the screens' doubles; results are kept as one line each.
class LoginListTest : public ::testing::Test {
 protected:
  // Sets up one request and has to run before show(). Clearing both queues first lets a test call
  // it again, as the table-driven tests do in each round, without answers left from the round
  // before. By default it is a password request over the sample logins; assertion parameters or a
  // registration request turn it into one of the other two kinds.
  void request(std::vector<Identifier> identifiers, std::optional<AS::ASPasskeyCredentialRequestParameters> parameters = {},
               CredentialRequest registration = nullptr, std::vector<Core::BridgedLogin> logins = samples::sampleLogins()) {
    services.bridge->loginItems.clear();
    services.bridge->hostState.clear();
    services.bridge->loginItems.answer(std::move(logins));
    // The second flag is what separates this host from the locked one in
    // ALockedHostIsPassedOnAndTheSpinnerStays, which answers false there.
    services.bridge->hostState.answer({true, true, false});
    services.registerRequest(std::move(identifiers), std::move(parameters), std::move(registration));
  }
  std::unique_ptr<ScreenDriver> show() {
    // The line is made before the result is moved into raw; the other way round describe() would
    // read a moved-from value. The callback holds this, so a screen must not outlive its fixture,
    // which the tests keep to by holding it in a local.
    return std::make_unique<ScreenDriver>(
        LoginListView([this](LoginListResult r) { results.push_back(describe(r)); raw.push_back(std::move(r)); }),
        ScreenDriver::Options{.size = {770, 500}, .defaults = defaults});
  }

  testing::FakeScreenServices services;
  // Handed to each driver as its defaults, and in memory, so what a test switches there begins
  // afresh with the next fixture.
  std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::inMemory();
  Strings results;
  // The same results in full, for checks on what the one-line form does not carry, such as the
  // request parameters or the error thrown.
  std::vector<LoginListResult> raw;
};

// Mail's URL is the requested site, so the dialog asks for a plain confirmation and the result
// carries no URL to associate.
TEST_F(LoginListTest, APasswordRequestOnAMatchedLoginConfirmsTheAutofill) {
  request({mailSite()});
  auto screen = show();
  testing::expectGolden("login_list_password", screen->dump(true));
  screen->select("#logins", kMail);
  auto dump = screen->dump();
  // The dump escapes quotes inside a text, hence the doubled backslashes. Matching the lines as
  // one block also pins the order of the buttons.
  EXPECT_NE(dump.find("Alert \"Confirm autofill\"\n"
                      "  Text \"Do you want to autofill on \\\"https://mail.example.com\\\" with \\\"Mail\\\"?\"\n"
                      "  Button \"Autofill\"\n"
                      "  Button \"Cancel\" role=cancel\n"),
            std::string::npos)
      << dump;
  screen->press("Autofill");
  EXPECT_EQ(results, Strings{"autofillPassword(Mail, associatedUrl: none)"});
  // Confirming keeps the selection, unlike Cancel, which clears it.
  EXPECT_NE(screen->dump().find("selection=\"" + kMail + "\""), std::string::npos) << "the row stays selected";
  EXPECT_FALSE(alertShown(*screen, "Confirm autofill"));
}

TEST_F(LoginListTest, APasswordRequestOnAnotherLoginOffersToAssociate) {
  // The message is the rest of the Text line after its opening quote, closing quote included. The
  // first two cases show the same dialog and differ in the button alone: "Associate and autofill"
  // returns the site's URL, "Just autofill" returns none. Without an identifier the site reads as
  // empty, and even "Associate and autofill" then has no URL to return.
  struct Case {
    const char* name;
    std::vector<Identifier> identifiers;
    const char* message;
    const char* press;
    const char* result;
  };
  const Case kCases[] = {
      {"associate", {mailSite()}, "Would you want to associate \\\"https://mail.example.com\\\" with \\\"Shop\\\"\"",
       "Associate and autofill", "autofillPassword(Shop, associatedUrl: https://mail.example.com)"},
      {"just autofill", {mailSite()}, "Would you want to associate \\\"https://mail.example.com\\\" with \\\"Shop\\\"\"",
       "Just autofill", "autofillPassword(Shop, associatedUrl: none)"},
      {"no URL", {}, "Would you want to associate \\\"\\\" with \\\"Shop\\\"\"", "Associate and autofill",
       "autofillPassword(Shop, associatedUrl: none)"},
  };
  for (const auto& c : kCases) {
    request(c.identifiers);
    auto screen = show();
    screen->press("Shop");  // a click on the title in Shop's row
    auto dump = screen->dump();
    EXPECT_NE(dump.find(std::string("Alert \"Associate URL?\"\n  Text \"") + c.message + "\n"
                        "  Button \"Just autofill\"\n"
                        "  Button \"Associate and autofill\"\n"
                        "  Button \"Cancel\" role=cancel\n"),
              std::string::npos)
        << c.name << "\n" << dump;
    screen->press(c.press);
    EXPECT_EQ(results, Strings{c.result}) << c.name;
    // The fixture lives through the whole loop, so results left here would fail the next case.
    results.clear();
  }
}

// Choosing a row works by a change of the selection, and a row that is already selected starts
// nothing. Cancel therefore has to clear the selection, or Mail could not be chosen a second time
// without going through another row.
TEST_F(LoginListTest, CancelInTheDialogDeselectsTheRowSoItCanBeChosenAgain) {
  request({mailSite()});
  auto screen = show();
  screen->select("#logins", kMail);
  screen->press("Cancel");
  EXPECT_EQ(screen->dump().find("selection="), std::string::npos) << screen->dump();
  EXPECT_TRUE(results.empty());
  screen->press("Mail");  // Mail's row again, by a click this time
  screen->press("Autofill");
  EXPECT_EQ(results, Strings{"autofillPassword(Mail, associatedUrl: none)"});
}

TEST_F(LoginListTest, APasskeyAssertionByThePasskeysOfTheRelyingParty) {
  auto casedOnly = samples::sampleLogins();
  // Shop's passkeys are replaced by a single one whose relying party differs from the requested
  // shop.example.org in capitals alone.
  casedOnly[1].passkeys = {samples::shopPasskey(1, "Shop.Example.Org")};
  struct Case {
    const char* name;
    std::vector<Core::BridgedLogin> logins;
    std::vector<Identifier> identifiers;
    std::string choose;
    Strings results;
    const char* dialog;  // the dialog or sheet that opens instead
  };
  // What happens depends on how many of the chosen login's passkeys belong to the relying party.
  // One is used at once, two open the sheet, and none falls back to the password. In that fallback
  // a login matched by URL is autofilled without the confirmation a password request would show,
  // and an unmatched one gets the associate dialog, with the relying party standing in for the
  // missing URL.
  const Case kCases[] = {
      {"one passkey: at once", samples::sampleLoginsWithShopPasskeys(1), {}, kShop,
       {"authenticatePasskey(Shop, key-shop-1, shop.example.org)"}, nullptr},
      {"two passkeys: the sheet", samples::sampleLoginsWithShopPasskeys(2), {}, kShop, {}, "Passkey sign-in"},
      {"none, matched by URL: autofilled at once", samples::sampleLoginsWithShopPasskeys(1), {mailSite()}, kMail,
       {"autofillPassword(Mail, associatedUrl: none)"}, nullptr},
      {"none, not matched: the relying party is the site to associate", samples::sampleLoginsWithShopPasskeys(1), {},
       kWiki, {}, "Would you want to associate \\\"shop.example.org\\\" with \\\"Team wiki\\\""},
      {"a relying party differing in letter case counts as none", casedOnly, {}, kShop, {}, "Associate URL?"},
  };
  for (const auto& c : kCases) {
    request(c.identifiers, samples::assertionParameters(), nullptr, c.logins);
    auto screen = show();
    screen->select("#logins", c.choose);
    EXPECT_EQ(results, c.results) << c.name;
    // A null dialog means the choice was settled at once, so checking the results is enough.
    if (c.dialog) {
      EXPECT_NE(screen->dump().find(c.dialog), std::string::npos) << c.name << "\n" << screen->dump();
    }
    results.clear();
  }
}

TEST_F(LoginListTest, ThePasskeySheetHandsBackTheChosenPasskeyOrCancels) {
  // Two matching passkeys are needed here, since a single one would be used without opening the
  // sheet.
  request({}, samples::assertionParameters(), nullptr, samples::sampleLoginsWithShopPasskeys(2));
  auto screen = show();
  screen->select("#logins", kShop);
  testing::expectGolden("login_list_passkey_sheet", screen->dump(true));
  screen->press("Cancel");
  EXPECT_FALSE(screen->exists("Passkey sign-in"));
  EXPECT_EQ(screen->dump().find("selection="), std::string::npos) << "the sheet's Cancel deselects the row";
  EXPECT_TRUE(results.empty());

  // This works because Cancel cleared the selection; with Shop still selected the sheet would not
  // open again.
  screen->select("#logins", kShop);
  screen->select("#passkeys", "key-shop-2");
  EXPECT_EQ(results, Strings{"authenticatePasskey(Shop, key-shop-2, shop.example.org)"});
  EXPECT_FALSE(screen->exists("Passkey sign-in"));
  // Picking a passkey clears the list's selection as well, whereas confirming a password autofill
  // leaves it in place.
  EXPECT_EQ(screen->dump().find("selection="), std::string::npos);
  // The action has to carry the request's own parameters unchanged, which the described line does
  // not show in full.
  const auto& action = std::get<AutoFillAction::AuthenticatePasskey>(raw.back()->value);
  EXPECT_EQ(action.parameters, samples::assertionParameters());
}

TEST_F(LoginListTest, ARegistrationIsOneFlatListWhereEveryRowAsksToCreateAPasskey) {
  const auto registration = samples::registrationRequest();
  // The site matches Mail, yet a registration ignores that: no suggestions section appears, and
  // Mail's row asks the same question as the others.
  request({mailSite()}, std::nullopt, registration);
  auto screen = show();
  testing::expectGolden("login_list_registration", screen->dump(true));
  EXPECT_EQ(tableLines(screen->dump()), (Strings{"Row \"" + kMail + "\"", "Row \"" + kShop + "\"", "Row \"" + kWiki + "\""}))
      << "no sections, no headers, the host's order";
  screen->select("#logins", kWiki);
  auto dump = screen->dump();
  EXPECT_NE(dump.find("Alert \"Create passkey\"\n"
                      "  Text \"A passkey will be created for the \\\"Team wiki\\\" login.\"\n"
                      "  Button \"Cancel\" role=cancel\n"
                      "  Button \"Confirm\"\n"),
            std::string::npos)
      << dump;
  screen->press("Cancel");
  EXPECT_EQ(screen->dump().find("selection="), std::string::npos);
  screen->select("#logins", kMail);  // matched by URL, and still only a registration
  screen->press("Confirm");
  EXPECT_EQ(results, Strings{"registerPasskey(Mail)"});
  // The request registered at the start has to come back with the action.
  EXPECT_EQ(std::get<AutoFillAction::RegisterPasskey>(raw.back()->value).request, registration);
}

TEST_F(LoginListTest, TheCreatePasskeyDialogOffersConfirmOnlyWithARequest) {
  request({mailSite()});  // a password request: no registration request
  // Built without a driver: on a password request a chosen row leads to the autofill dialogs, so
  // the test sets the state behind the create dialog by hand and reads the alert off the evaluated
  // body.
  LoginListView view([this](LoginListResult r) { results.push_back(describe(r)); });
  view.selectedRegistrationLogin.set(makeLoginUiModel(samples::sampleLogins()[0], 1));
  const auto node = view.body();
  const auto& presentations = node.modifiers().presentations;
  // Looks for the alert that is presented now, as a presentation may be attached to the node
  // without being open.
  auto alert = std::find_if(presentations.begin(), presentations.end(), [](const ui::Presentation& p) {
    return p.type == ui::Presentation::Type::alert && p.isPresented();
  });
  // Stops the test here, because the iterator is dereferenced next; the check on the button count
  // guards buttons[0] in the same way.
  ASSERT_NE(alert, presentations.end());
  EXPECT_EQ(alert->title(), "Create passkey");
  const auto buttons = alert->buttons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].title.text(), "Cancel");
}

// The callback is not used up by the first decision: the autofill and both presses of Done are
// reported, giving three lines in order.
TEST_F(LoginListTest, DoneReportsCancelAndEveryLaterDecisionIsReportedToo) {
  request({mailSite()});
  auto screen = show();
  screen->select("#logins", kMail);
  screen->press("Autofill");
  screen->press("Done");  // while the autofill runs under the coordinator
  screen->press("Done");
  EXPECT_EQ(results, (Strings{"autofillPassword(Mail, associatedUrl: none)", "cancel", "cancel"}));
}

TEST_F(LoginListTest, AnIdTheCollectionLacksIsReportedAsItemNotFound) {
  request({mailSite()});
  LoginListView view([this](LoginListResult r) { raw.push_back(std::move(r)); });
  // No driver runs the view here, so the logins are loaded by hand before an id is looked up among
  // them.
  testing::runToEnd(view.loadLogins()).get();
  view.handleSelection(std::string("share-personal::item-gone"));
  // A cleared selection reports nothing, so the count below stays at one.
  view.handleSelection(std::nullopt);  // nothing
  ASSERT_EQ(raw.size(), 1u);
  ASSERT_FALSE(raw[0].has_value());
  // The error is held as an exception pointer and has to be rethrown to compare its value. An
  // exception of another type passes the catch and fails the test.
  try {
    std::rethrow_exception(raw[0].error());
  } catch (const AutoFillError& e) {
    EXPECT_EQ(e, AutoFillError::itemNotFound("share-personal::item-gone"));
  }
}

TEST_F(LoginListTest, ALockedHostIsPassedOnAndTheSpinnerStays) {
  // Queued directly instead of through request(), which would answer with an unlocked host. No
  // logins are queued, as the list does not get as far as showing them.
  services.bridge->hostState.answer({true, false, false});
  services.registerRequest({mailSite()}, {}, nullptr);
  auto screen = show();
  ASSERT_EQ(raw.size(), 1u);
  try {
    std::rethrow_exception(raw[0].error());
  } catch (const AutoFillError& e) {
    EXPECT_EQ(e, AutoFillError::hostLocked());
  }
  testing::expectGolden("login_list_locked", screen->dump(true));
  EXPECT_FALSE(screen->exists("#search"));
}

TEST_F(LoginListTest, ALoadErrorShowsItsMessageAndRetryLoadsAgain) {
  // Answers are taken in the order they are queued: the first load gets the failure and Retry gets
  // the logins, which makes the count of two at the end.
  services.bridge->loginItems.fail(foundation::NSError(
      "NSCocoaErrorDomain", 4101, {{std::string(foundation::NSLocalizedDescriptionKey), "The connection was lost."}}));
  services.bridge->loginItems.answer(samples::sampleLogins());
  services.registerRequest({mailSite()});
  auto screen = show();
  testing::expectGolden("login_list_error", screen->dump(true));
  EXPECT_TRUE(results.empty()) << "only a locked host is passed on";
  screen->press("Retry");
  EXPECT_TRUE(screen->exists("#logins")) << screen->dump();
  EXPECT_EQ(services.bridge->loginItems.count(), 2u);
}

TEST_F(LoginListTest, NoLoginsShowsTheEmptyViewWithoutTheSearchField) {
  // The explicit empty list replaces the sample logins that request() uses by default.
  request({mailSite()}, {}, nullptr, {});
  auto screen = show();
  testing::expectGolden("login_list_empty", screen->dump(true));
  EXPECT_FALSE(screen->exists("#search"));
  // With nothing to choose, the user still needs a way out and a way to the settings.
  EXPECT_TRUE(screen->exists("Done"));
  EXPECT_TRUE(screen->exists("#settings"));
}

TEST_F(LoginListTest, SectionHeadersFollowTheMatchesAndTheSearch) {
  request({mailSite()});
  auto screen = show();
  struct Step {
    const char* type;
    Strings lines;
  };
  // The two sections behave differently under a search. The suggestions header stays even when
  // none of its rows match, as with "wiki", while "Other items" disappears together with its last
  // row.
  const Step kSteps[] = {
      {"", {"Section \"Suggestions for https://mail.example.com\"", "Row \"" + kMail + "\"", "Section \"Other items\"",
            "Row \"" + kShop + "\"", "Row \"" + kWiki + "\""}},
      {"wiki", {"Section \"Suggestions for https://mail.example.com\"", "Section \"Other items\"", "Row \"" + kWiki + "\""}},
      {"nothing", {"Section \"Suggestions for https://mail.example.com\""}},  // no "Other items" without rows
  };
  for (const auto& step : kSteps) {
    // Each step starts from an empty search so that the texts do not add up; the first step types
    // nothing and shows the full list.
    screen->clear("#search");
    if (*step.type) screen->type("#search", step.type);
    EXPECT_EQ(tableLines(screen->dump()), step.lines) << step.type;
  }
  // No matched login and no search: "No suggestions".
  request({{"https://elsewhere.example", Identifier::IdentifierType::URL}});
  // A second request in the same test: no sample login matches this site, so the heading changes
  // its wording.
  auto other = show();
  EXPECT_EQ(tableLines(other->dump())[0], "Section \"No suggestions for https://elsewhere.example\"");
}

// Sorting works within a section: Mail stays alone under the suggestions whatever the order. In
// the list of lines, index 3 is therefore the first row under "Other items".
TEST_F(LoginListTest, ColumnHeadersSortByTheFirstComparatorAndAreStored) {
  request({mailSite()});
  auto screen = show();
  screen->sortBy("#logins", "Last autofilled at");
  EXPECT_EQ(tableLines(screen->dump()),
            (Strings{"Section \"Suggestions for https://mail.example.com\"", "Row \"" + kMail + "\"",
                     "Section \"Other items\"", "Row \"" + kWiki + "\"", "Row \"" + kShop + "\""}))
      << "never autofilled first";
  // The stored number follows the leading column and its direction: 2 for the date, 0 for the
  // title ascending and 1 for descending. It is read from the standard defaults, not from the
  // fixture's in-memory ones.
  EXPECT_EQ(foundation::UserDefaults::standard()->integerForKey("sortOption"), 2);
  screen->sortBy("#logins", "Item");  // then by title; the date comparator second does nothing
  EXPECT_EQ(tableLines(screen->dump())[3], "Row \"" + kShop + "\"");
  EXPECT_EQ(foundation::UserDefaults::standard()->integerForKey("sortOption"), 0);
  // The same header again reverses the order, so "Team wiki" comes before "Shop".
  screen->sortBy("#logins", "Item");
  EXPECT_EQ(tableLines(screen->dump())[3], "Row \"" + kWiki + "\"");
  EXPECT_EQ(foundation::UserDefaults::standard()->integerForKey("sortOption"), 1);
}

TEST_F(LoginListTest, ALoginWithoutADateTextShowsTwoDashes) {
  request({mailSite()});
  auto screen = show();
  const auto dump = screen->dump();
  const auto wiki = dump.find("Row \"" + kWiki + "\"");
  ASSERT_NE(wiki, std::string::npos);
  // Searching from Wiki's row onwards keeps dashes in the rows above it from satisfying the check.
  EXPECT_NE(dump.find("Text \"--\"", wiki), std::string::npos) << dump;
}

// Follows one selection through several openings. Closing the alert clears it and closing the
// sheet keeps it, so afterwards Shop has to lose the selection to another row before it can open
// its sheet again.
TEST_F(LoginListTest, AKeyAndAClickChooseTheSameWayAndReselectingStartsNothing) {
  request({}, samples::assertionParameters(), nullptr, samples::sampleLoginsWithShopPasskeys(2));
  auto screen = show();
  screen->select("#logins", kWiki);  // as the arrow keys do
  EXPECT_TRUE(alertShown(*screen, "Associate URL?"));
  screen->dismiss();  // an alert closed from outside takes its Cancel: the row is deselected
  EXPECT_EQ(screen->dump().find("selection="), std::string::npos);
  screen->press("Shop");  // a click on the title: the passkey sheet
  EXPECT_TRUE(screen->exists("Passkey sign-in"));
  screen->dismiss();  // a sheet closed from outside keeps the selection
  EXPECT_NE(screen->dump().find("selection=\"" + kShop + "\""), std::string::npos);
  screen->press("Shop");  // the selected row again: nothing starts
  EXPECT_FALSE(screen->exists("Passkey sign-in"));
  // Mail has no passkey for the relying party, so its alert opens; Cancel then leaves no row
  // selected.
  screen->press("Mail");
  screen->press("Cancel");
  screen->press("Shop");
  EXPECT_TRUE(screen->exists("Passkey sign-in")) << "after another row, the same login again";
  EXPECT_TRUE(results.empty());
}

TEST_F(LoginListTest, TheSettingsSheetShowsTheConfigurationOverTheStoredSwitch) {
  request({mailSite()});
  auto screen = show();
  screen->press("#settings");
  EXPECT_TRUE(screen->exists("Copy 2FA Code")) << screen->dump();
  screen->toggle("Copy 2FA Code");
  // The switch writes to the defaults the driver was given, which are the fixture's.
  EXPECT_EQ(defaults->boolForKey("copy2FaCode"), false);
  screen->press("Done");
  EXPECT_FALSE(screen->exists("Copy 2FA Code"));
  EXPECT_TRUE(results.empty()) << "the sheet's Done closes the sheet only";
  screen->press("#settings");
  // Opening the app closes the sheet by itself, without Done, and opens exactly one URL.
  screen->press("Open Murvane Kelto");
  EXPECT_EQ(services.openedURLs().size(), 1u);
  EXPECT_FALSE(screen->exists("Copy 2FA Code"));
}

}  // namespace
}  // namespace AutoFillEngine
