// The login list's createLogin sheet: the new-login form for the request's website. No control
// of the list opens it; the test sets the case.
#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/login_list_view.h"
#include "AutoFillEngine/Screens/login_list_view_model.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using Identifier = AS::ASCredentialServiceIdentifier;
using Sheet = LoginListView::Sheet;

// The expected website isn't spelled out: a second LoginListViewModel derives it from the same
// registered request, so the test checks that form and model agree.
TEST(LoginListCreateLoginSheet, ShowsTheNewLoginFormForTheRequestsWebsite) {
  testing::FakeScreenServices services;
  services.bridge->loginItems.answer(samples::sampleLogins());
  services.bridge->hostState.answer({true, true, false});
  services.registerRequest({Identifier{"https://mail.example.com/inbox?x=1", Identifier::IdentifierType::URL}}, {},
                           nullptr);
  LoginListView list([](LoginListResult) {});
  // The case has to be set before the driver takes its copy of the list.
  list.sheet = ui::State<std::optional<Sheet>>(std::optional<Sheet>(Sheet::createLogin()));
  ui::testing::ScreenDriver screen(ui::Node(list), {.size = {770, 900}});
  screen.run();
  const auto url = LoginListViewModel().urlForNewLogin();
  ASSERT_TRUE(url);
  const std::string website = "value=\"" + *url + "\"";
  const auto dump = screen.dump();
  // The address fills two fields, the title and the first website; the identifier #website0 tells
  // the second apart.
  ASSERT_NE(dump.find("TextField \"Untitled\" " + website), std::string::npos) << dump;
  EXPECT_NE(dump.find("TextField \"https://\" #website0 " + website), std::string::npos) << dump;
  // Create is enabled at once because the prefilled title isn't empty.
  EXPECT_FALSE(screen.find("Create")->disabled);

  // Cancel must close the form even after an edit, without asking first.
  screen.type("Untitled", " edited");
  screen.press("Cancel");
  EXPECT_FALSE(screen.exists("Untitled")) << "the form closed\n" << screen.dump();
}

}  // namespace
}  // namespace AutoFillEngine
