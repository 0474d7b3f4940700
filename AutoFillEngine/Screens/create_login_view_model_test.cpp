/*
 * Checks the form's model and aliasPrefix without building a screen. The fixture puts use-case
 * doubles in the container before each model is made, and their recorded calls show when the
 * strength was asked for. A counting observer tells which writes notify; it is added after
 * construction, so the constructor's own writes are not in its count.
 */
#include "AutoFillEngine/Screens/create_login_view_model.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/creation_test_support.h"

namespace AutoFillEngine {
namespace {

using testing::countNotifications;

class CreateLoginModelTest : public testing::CreationTest {};

TEST_F(CreateLoginModelTest, StartValuesWithAndWithoutAWebsite) {
  struct Case {
    const char* name;
    std::optional<std::string> website;
    std::string title;
    std::vector<std::string> urls;
  };
  // The first and last rows end with the same title and entries; only `url` tells no website
  // (nullopt) from an empty one.
  const Case kCases[] = {
      {"none", std::nullopt, "", {""}},
      {"a website", "https://example.com/login", "https://example.com/login", {"https://example.com/login"}},
      {"unchanged text", "  example.com ", "  example.com ", {"  example.com "}},
      {"an empty text", "", "", {""}},
  };
  for (const auto& c : kCases) {
    CreateLoginViewModel model(c.website);
    EXPECT_EQ(*model.title, c.title) << c.name;
    EXPECT_EQ(*model.urls, c.urls) << c.name;
    EXPECT_EQ(model.url, c.website) << c.name;
    EXPECT_EQ(*model.email, "") << c.name;
    EXPECT_EQ(*model.username, "") << c.name;
    EXPECT_FALSE(*model.separateEmailUsername) << c.name;
    EXPECT_EQ(*model.password, "") << c.name;
    EXPECT_EQ(*model.totpUri, "") << c.name;
    EXPECT_EQ(*model.note, "") << c.name;
    EXPECT_TRUE(model.customFields->empty()) << c.name;
    EXPECT_FALSE(*model.passwordStrength) << c.name;
    EXPECT_FALSE(model.aliasCreationInfo) << c.name;
  }
  EXPECT_TRUE(fakes.getPasswordStrength->calls.empty());  // not rated at creation
}

// `url` is a copy taken at creation, so the host for the alias prefix stays that of the opening
// website even after the title and the entries are edited.
TEST_F(CreateLoginModelTest, LaterEditsLeaveTheWebsiteGiven) {
  auto model = std::make_shared<CreateLoginViewModel>("https://example.com");
  model->title = "Mail";
  model->urls = std::vector<std::string>{"https://mail.example.com"};
  EXPECT_EQ(model->url, "https://example.com");
}

TEST_F(CreateLoginModelTest, StrengthFollowsThePasswordAndTheEmptyTextHasNone) {
  auto model = std::make_shared<CreateLoginViewModel>(std::nullopt);
  auto observer = countNotifications(*model);
  model->password = "Xq7#mZ2kWpRvJd";
  model->updatePasswordStrength();
  EXPECT_EQ(*model->passwordStrength, PasswordStrength::strong);
  model->password = "";
  model->updatePasswordStrength();
  EXPECT_FALSE(*model->passwordStrength);
  // Each of the four writes changes a value: the password to the long text, the class from none to
  // strong, the password to empty, the class back to none.
  EXPECT_EQ(observer->count, 4);  // two passwords, two classes
  // The use case is asked each time; it is the use case that skips the scorer for "".
  EXPECT_EQ(fakes.getPasswordStrength->calls, (std::vector<std::string>{"Xq7#mZ2kWpRvJd", ""}));
}

TEST_F(CreateLoginModelTest, WhatTellsTheObservers) {
  auto model = std::make_shared<CreateLoginViewModel>(std::nullopt);
  auto observer = countNotifications(*model);
  struct Step {
    const char* name;
    std::function<void()> write;
    int told;
  };
  // The steps run in order on one model and build on each other. "The same title" needs "Mail"
  // from the step before, and the clear needs the add: by then the entries are {"a", ""}, so
  // urls[1] exists and is already empty, yet the clear still counts as one.
  const Step kSteps[] = {
      {"a new title", [&] { model->title = "Mail"; }, 1},
      {"the same title", [&] { model->title = "Mail"; }, 0},
      {"the same urls", [&] { model->urls = std::vector<std::string>{""}; }, 0},
      {"an entry edited", [&] { model->urls = std::vector<std::string>{"a"}; }, 1},
      {"an add in place", [&] { model->urls.modify([](auto& urls) { urls.emplace_back(); }); }, 1},
      {"a clear in place of an empty entry", [&] { model->urls.modify([](auto& urls) { urls[1].clear(); }); }, 1},
      {"custom fields written unchanged", [&] { model->customFields.modify([](auto&) {}); }, 1},
      {"the same strength (none)", [&] { model->passwordStrength = std::nullopt; }, 0},
      {"the same note", [&] { model->note = ""; }, 0},
      {"the website", [&] { model->url = "https://example.com"; }, 0},
      {"the alias", [&] { model->aliasCreationInfo = AliasCreationInfo{"p", {}, {}}; }, 0},
  };
  for (const auto& step : kSteps) {
    // The count runs on through all steps, so each step is judged by the difference it makes.
    const int before = observer->count;
    step.write();
    EXPECT_EQ(observer->count - before, step.told) << step.name;
  }
}

TEST(AliasPrefix, TheHostOfTheWebsiteAsWritten) {
  const std::pair<std::optional<std::string>, std::string> kCases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"https://example.com/login?x=1", "example.com"},
      {"https://user@mail.example.com:8443/", "mail.example.com"},
      {"example.com", ""},  // a relative path: no host
      {"//example.com", "example.com"},
      {"https://xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"https://b%C3%BCcher.example/", "b%C3%BCcher.example"},  // percent-encoded as written
      {"https://bücher.example/", ""},                           // not an RFC 3986 reference
      {"https://[::1]/", "::1"},
      {"not a url", ""},
      {"mailto:someone@example.com", ""},
      {"https://", ""},
  };
  for (const auto& [website, prefix] : kCases) EXPECT_EQ(aliasPrefix(website), prefix) << website.value_or("(none)");
}

}  // namespace
}  // namespace AutoFillEngine
