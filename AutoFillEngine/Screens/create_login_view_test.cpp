/*
 * Drives the whole form through a screen driver, with the form inside a sheet host and use-case
 * doubles behind it. Tests act on the screen by placeholder, button text or "#" identifier, then
 * check both the screen and the model that show() leaves in the fixture. Loads run on the driver's
 * time, so a test that needs a loaded alias sheet has to advance it first. Golden dumps fix the
 * full look of the main states.
 */
#include "AutoFillEngine/Screens/create_login_view.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/creation_test_support.h"
#include "DesignSystem/sensitive_text_field.h"
#include "platform/authentication_services/os_version.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;
using Field = CreateLoginView::Field;

// Every form here is laid out at this size, those dumped for the golden files included; a change
// of size can therefore change the goldens.
constexpr appkit::NSSize kSheet{560, 900};

class CreateLoginViewTest : public testing::CreationTest {
 protected:
  // Makes a new model for each call and keeps it in `model`, so that a test can compare what the
  // screen shows with what is stored. The sheet's content reads `model` when it is built, not when
  // show() is called, so a test should be done with one screen before it shows the next.
  std::unique_ptr<ui::testing::ScreenDriver> show(std::optional<std::string> website) {
    model = std::make_shared<CreateLoginViewModel>(std::move(website));
    return std::make_unique<ui::testing::ScreenDriver>(
        ui::Node(testing::SheetHost{host, [this] { return ui::Node(CreateLoginView(model)); }}),
        ui::testing::ScreenDriver::Options{.size = kSheet});
  }
  // One state serves every show() of a test: once a form has closed its sheet, `shown` stays false
  // until the test sets it again.
  std::shared_ptr<testing::SheetState> host = std::make_shared<testing::SheetState>();
  std::shared_ptr<CreateLoginViewModel> model;
};

// Calls the two rules directly with made-up focus values, which covers combinations that would
// take many steps on a screen.
TEST(CreateLoginRules, TitleAndWebsiteErrorsByFocusEntriesAndPosition) {
  using Focus = std::optional<Field>;
  struct Case {
    const char* name;
    Focus focus;
    std::vector<std::string> urls;
    std::size_t index;
    bool error;
  };
  // A row is an error when its entry is empty, the focus is not on that very entry, and it is not
  // a lone first one. With {"a", ""}, index 1 and the focus on url(0), the entry is empty and the
  // focus is elsewhere, so the error shows. The last row asks about the blank entry at 0, not the
  // empty one beside it.
  const Case kCases[] = {
      {"a lone empty entry", std::nullopt, {""}, 0, false},
      {"a lone empty entry with the focus", Field::url(0), {""}, 0, false},
      {"an empty first entry of two", std::nullopt, {"", ""}, 0, true},
      {"an empty first entry of two, focused", Field::url(0), {"", ""}, 0, false},
      {"an empty second entry", std::nullopt, {"", ""}, 1, true},
      {"an empty second entry, focused", Field::url(1), {"", ""}, 1, false},
      {"an empty second entry, the other focused", Field::url(0), {"a", ""}, 1, true},
      {"an empty second entry, the title focused", Field::title(), {"a", ""}, 1, true},
      {"a filled entry", std::nullopt, {"a", "b"}, 1, false},
      {"a blank is not empty", std::nullopt, {" ", ""}, 0, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(showsWebsiteError(c.urls, c.index, c.focus), c.error) << c.name;

  EXPECT_TRUE(showsTitleError("", std::nullopt));
  EXPECT_TRUE(showsTitleError("", Field::password()));
  EXPECT_FALSE(showsTitleError("", Field::title()));
  EXPECT_FALSE(showsTitleError(" ", std::nullopt));  // only emptiness counts
  // Both parts of a target count: url(0) and url(1) differ by index, customField(0) and url(0)
  // only by kind.
  EXPECT_NE(Field::url(0), Field::url(1));
  EXPECT_NE(Field::customField(0), Field::url(0));
  // Equal targets must hash alike. Here both sides hash 2 * 8 + 4 = 20, customField being the
  // fifth kind, counted from 0.
  EXPECT_EQ(std::hash<Field>()(Field::customField(2)), std::hash<Field>()(Field::customField(2)));
}

TEST_F(CreateLoginViewTest, OpenedWithoutAWebsite) {
  auto screen = show(std::nullopt);
  EXPECT_TRUE(screen->find("Create")->disabled);
  EXPECT_TRUE(screen->exists("Title is required"));
  EXPECT_FALSE(screen->exists("URL cannot be empty"));
  testing::expectGolden("create_login_without_website", screen->dump(true));

  screen->focus("Untitled");
  EXPECT_FALSE(screen->exists("Title is required"));  // hidden while it has the focus, still empty
  // Moves the focus to the website entry, which is enough to bring the title's error back.
  screen->focus("https://");
  EXPECT_TRUE(screen->exists("Title is required"));
  screen->type("Untitled", " ");
  EXPECT_FALSE(screen->find("Create")->disabled);  // a blank title counts
}

TEST_F(CreateLoginViewTest, OpenedWithAWebsite) {
  auto screen = show("https://shop.example.com/login");
  EXPECT_FALSE(screen->find("Create")->disabled);
  EXPECT_FALSE(screen->exists("Title is required"));
  EXPECT_FALSE(screen->exists("URL cannot be empty"));
  testing::expectGolden("create_login_with_website", screen->dump(true));
}

TEST_F(CreateLoginViewTest, AddingAndClearingWebsites) {
  auto screen = show(std::nullopt);
  auto errors = [&] {
    const auto dump = screen->dump();
    std::size_t count = 0;
    // Searching on from one past the last hit counts each message once, and the loop ends when
    // none is left.
    for (auto at = dump.find("URL cannot be empty"); at != std::string::npos; at = dump.find("URL cannot be empty", at + 1)) {
      ++count;
    }
    return count;
  };
  screen->press("#clearWebsite0");  // the only entry: emptied, no error
  EXPECT_EQ(errors(), 0u);
  screen->press("Add");
  EXPECT_EQ(*model->urls, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(screen->find("#website1")->focused) << screen->dump();
  EXPECT_EQ(errors(), 1u);  // the first entry; the second has the focus
  screen->focus("Untitled");
  EXPECT_EQ(errors(), 2u);  // the second lost the focus while empty

  screen->type("#website0", "https://a.example");
  screen->type("#website1", "https://b.example");
  screen->press("#clearWebsite1");  // emptied and, without the focus, in error
  EXPECT_EQ(*model->urls, (std::vector<std::string>{"https://a.example", ""}));
  // With the focus on the title, the count does not depend on where the clear button left it: of
  // the two entries only the second is empty, which makes one error.
  screen->focus("Untitled");
  EXPECT_EQ(errors(), 1u);
  EXPECT_EQ(model->urls->size(), 2u);  // no control removes an entry
}

// The test never calls updatePasswordStrength itself, so these checks also prove that the form
// rates the password whenever its text is edited. Without a class the row's label falls back to
// plain "Password".
TEST_F(CreateLoginViewTest, ThePasswordRowFollowsTheStrength) {
  auto screen = show(std::nullopt);
  EXPECT_TRUE(screen->exists("Password"));
  screen->type("Enter password", "abc");
  EXPECT_TRUE(screen->exists("Password \u2022 Vulnerable")) << screen->dump();
  EXPECT_EQ(*model->passwordStrength, PasswordStrength::vulnerable);
  screen->clear("Enter password");
  EXPECT_TRUE(screen->exists("Password")) << screen->dump();
  EXPECT_FALSE(*model->passwordStrength);
  screen->type("Enter password", "Xq7#mZ2kWpRvJd");
  EXPECT_TRUE(screen->exists("Password \u2022 Strong")) << screen->dump();
  screen->focus("Untitled");
  // Away from the focus the field shows one bullet per character and not the text.
  EXPECT_TRUE(screen->exists(DesignSystem::bulletsFor("Xq7#mZ2kWpRvJd"))) << screen->dump();
  EXPECT_EQ(screen->dump().find("Xq7#mZ2kWpRvJd"), std::string::npos);
}

TEST_F(CreateLoginViewTest, FillingFromTheGeneratorReplacesThePasswordAndClosesThePopover) {
  auto screen = show(std::nullopt);
  // Typed first, so that the check below shows the generated password replacing the text and not
  // being added to it.
  screen->type("Enter password", "typed");
  screen->press("#generatePassword");
  ASSERT_TRUE(screen->exists("Fill password")) << screen->dump();
  testing::expectGolden("create_login_password_generator", screen->dump(true));
  screen->press("Fill password");
  EXPECT_FALSE(screen->exists("Fill password"));
  EXPECT_EQ(*model->password, "Amber4-Birch-Cedar-Delta-Ember");
  EXPECT_TRUE(*model->passwordStrength);
}

TEST_F(CreateLoginViewTest, TheAliasPrefixComesFromTheWebsitesHost) {
  const std::pair<std::optional<std::string>, std::string> kCases[] = {
      {"https://shop.example.com/login", "shop.example.com"},
      {"shop.example.com", ""},  // no scheme: no host
      {std::nullopt, ""},
  };
  for (const auto& [website, prefix] : kCases) {
    host->shown = true;
    auto screen = show(website);
    screen->press("#generateAlias");
    // Lets the alias sheet finish loading; the address appears only with the loaded options. An
    // empty prefix leaves the suffix alone, "@alias.example.com".
    screen->advance(500ms);
    EXPECT_TRUE(screen->exists(prefix + "@alias.example.com")) << website.value_or("none") << "\n" << screen->dump();
  }
}

TEST_F(CreateLoginViewTest, AConfirmedAliasFillsTheEmailAndIsKept) {
  auto screen = show("https://shop.example.com");
  screen->press("#generateAlias");
  screen->advance(500ms);
  testing::expectGolden("create_login_alias_generator", screen->dump(true));
  screen->press("Confirm");
  EXPECT_EQ(*model->email, "shop.example.com@alias.example.com");
  ASSERT_TRUE(model->aliasCreationInfo);
  EXPECT_EQ(model->aliasCreationInfo->prefix, "shop.example.com");
  // Editing the address by hand afterwards changes only the email text; the alias record from the
  // confirmation stays in the model.
  screen->type("Enter email or username", "x");
  EXPECT_TRUE(model->aliasCreationInfo);

  // Every opening starts a new alias model: the confirmed alias is not shown to it.
  screen->press("#generateAlias");
  EXPECT_TRUE(screen->exists("Advanced options"));
  EXPECT_TRUE(screen->find("Advanced options")->disabled) << screen->dump();  // loading again
}

TEST_F(CreateLoginViewTest, CustomFieldsFromTheMenuAndTheirSecretsMasked) {
  auto screen = show(std::nullopt);
  EXPECT_FALSE(screen->exists("Field name"));
  // The order fixes the positions used below: 0 is the text, 1 the one-time-code secret, 2 the
  // hidden field and 3 the date.
  for (const char* item : {"Text", "2FA secret key (TOTP)", "Hidden", "Date"}) {
    ASSERT_TRUE(screen->chooseMenuItem("Add more", item)) << item;
  }
  ASSERT_EQ(model->customFields->size(), 4u);
  for (const auto& field : *model->customFields) {
    EXPECT_EQ(field.id.size(), 36u);
    EXPECT_EQ(field.date, testing::kNow);  // the moment it was added
    EXPECT_EQ(field.title, "");
    EXPECT_EQ(field.value, "");
  }
  EXPECT_NE((*model->customFields)[0].id, (*model->customFields)[1].id);

  screen->type("#customField2", "hunter2");
  EXPECT_TRUE(screen->exists("hunter2"));  // in clear while it has the focus
  // Typing here takes the focus from field 2, whose value must then turn into bullets.
  screen->type("#customField1", "JBSWY3DPEHPK3PXP");
  EXPECT_FALSE(screen->exists("hunter2"));
  EXPECT_TRUE(screen->exists(DesignSystem::bulletsFor("hunter2")));
  // Takes the focus from the secret as well, so that neither value may be in clear in the dump
  // that follows.
  screen->focus("Untitled");
  const auto dump = screen->dump();
  EXPECT_EQ(dump.find("JBSWY3DPEHPK3PXP"), std::string::npos);
  // Masking is a matter of display only: the model keeps the full text.
  EXPECT_EQ((*model->customFields)[2].value, "hunter2");
  EXPECT_EQ((*model->customFields)[1].value, "JBSWY3DPEHPK3PXP");
  testing::expectGolden("create_login_custom_fields", screen->dump(true));
}

TEST_F(CreateLoginViewTest, CreateAndCancelOnlyClose) {
  for (const char* button : {"Cancel", "Create"}) {
    // The Cancel round leaves the shared state closed, so it is opened again for Create. The
    // website fills the title, without which Create would be disabled.
    host->shown = true;
    auto screen = show("https://example.com");
    screen->type("Enter password", "secret");
    screen->press(button);
    EXPECT_FALSE(*host->shown) << button;
  }
}

TEST_F(CreateLoginViewTest, TheGeneratePasswordIconFollowsTheSystemVersion) {
  {
    // The version is set before the form is built, and each has its own block so that the first is
    // gone before the second is set.
    authentication_services::ScopedOSVersion version({14, 4, 0});
    auto screen = show(std::nullopt);
    EXPECT_NE(screen->dump(true).find("symbol gobackward"), std::string::npos);
  }
  {
    authentication_services::ScopedOSVersion version({15, 0, 0});
    auto screen = show(std::nullopt);
    EXPECT_NE(screen->dump(true).find("symbol arrow.trianglehead.2.counterclockwise.rotate.90"), std::string::npos);
  }
}

}  // namespace
}  // namespace AutoFillEngine
