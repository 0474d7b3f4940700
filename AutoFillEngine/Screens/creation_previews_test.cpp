/*
 * Builds the registered previews as the preview tool would, by name and sample, and drives them
 * with the use-case doubles installed. Everything the screens report is collected in `reports`, in
 * order, so a test can check both what is reported and when.
 */
#include "AutoFillEngine/Screens/creation_previews.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/creation_test_support.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;

class CreationPreviewsTest : public testing::CreationTest {
 protected:
  // Gives null for an unregistered name, while the sample name is passed on unchecked. The report
  // function captures the fixture, so a screen must not outlive its test.
  std::unique_ptr<ui::testing::ScreenDriver> show(const std::string& name, const std::string& sample) {
    const auto* screen = registry.find(name);
    if (screen == nullptr) return nullptr;
    preview::Context context{.sample = sample, .report = [this](std::string text) { reports.push_back(text); }};
    return std::make_unique<ui::testing::ScreenDriver>(screen->build(context),
                                                       ui::testing::ScreenDriver::Options{.size = screen->size});
  }
  void SetUp() override {
    // The base fixture comes first: it resets the container and installs the doubles that the
    // previewed screens use.
    testing::CreationTest::SetUp();
    creation_previews::registerPreviews(registry);
  }
  preview::Registry registry;
  std::vector<std::string> reports;
};

TEST_F(CreationPreviewsTest, EverySampleShowsItsScreen) {
  const std::pair<const char*, const char*> kSamples[] = {{"password-generator", "default"},
                                                          {"alias-generator", "loaded"},
                                                          {"alias-generator", "error"},
                                                          {"create-login", "with-website"},
                                                          {"create-login", "without-website"}};
  for (const auto& [name, sample] : kSamples) {
    auto screen = show(name, sample);
    ASSERT_NE(screen, nullptr) << name;
    EXPECT_TRUE(screen->exists("Cancel") || screen->exists("Fill password")) << name << " " << sample;
  }
  auto form = show("create-login", "with-website");
  const auto dump = form->dump();
  const std::string website = "value=\"https://shop.example.com/login\"";
  const auto first = dump.find(website);
  // The first hit must exist before the search goes on from it: `first + 1` on npos would wrap to
  // 0 and search from the start.
  ASSERT_NE(first, std::string::npos) << dump;
  EXPECT_NE(dump.find(website, first + 1), std::string::npos) << "the title and the website\n" << dump;
}

TEST_F(CreationPreviewsTest, TheErrorSampleKeepsItsErrorAfterTheLoad) {
  auto screen = show("alias-generator", "error");
  // One second is past the preview's 600 ms wait, so the error has been set by now. The retry then
  // starts a load of its own, which ends within the next 500 ms.
  screen->advance(1s);
  EXPECT_TRUE(screen->exists("Retry")) << screen->dump();
  screen->press("Retry");
  screen->advance(500ms);
  EXPECT_TRUE(screen->exists("Forwards to")) << screen->dump();
}

TEST_F(CreationPreviewsTest, ReportsGiveAPasswordByItsLengthOnly) {
  auto generator = show("password-generator", "default");
  generator->press("Fill password");
  auto alias = show("alias-generator", "loaded");
  alias->advance(500ms);
  alias->press("Confirm");
  auto form = show("create-login", "without-website");
  form->press("Cancel");
  // Filling and confirming report their value first and then the closing, while Cancel reports
  // only the closing. The 30 characters fit "Amber4-Birch-Cedar-Delta-Ember": 6, four words of 5,
  // and 4 hyphens.
  EXPECT_EQ(reports, (std::vector<std::string>{"onFill(30 characters)", "dismiss",
                                               "onConfirm(shop@alias.example.com to john.doe@example.com)", "dismiss",
                                               "dismiss"}));
}

}  // namespace
}  // namespace AutoFillEngine
