/*
 * Drives the settings screen through its visible controls and checks the effects outside it: the
 * stored setting, the URLs opened and the number of close calls. Caller plays the owner, holding
 * the setting in ui::AppStorage and passing its binding down, so a flip of the switch reaches the
 * in-memory defaults that the fixture keeps.
 */
#include "AutoFillEngine/Screens/configuration_view.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/screen_test_support.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using ui::testing::ScreenDriver;

// The static keeps the bundle alive for the whole run, which the screen needs because it holds
// only a pointer to it.
const foundation::Bundle& versionedBundle() {
  static const auto bundle =
      foundation::Bundle::withInfoDictionary({{"CFBundleShortVersionString", "1.2.3"}, {"CFBundleVersion", "45"}});
  return bundle;
}

// The screen as a caller makes it: the switch over the defaults' key through ui::AppStorage.
struct Caller {
  std::shared_ptr<OpenHostAppUseCase> openHostApp;
  // Points at the fixture's counter, so the count survives copies of this view.
  int* closed;
  ui::AppStorage<bool> copy2FaCode{std::string(ConfigurationView::kCopy2FaCodeKey), ConfigurationView::kCopy2FaCodeDefault};
  auto properties() { return std::tie(copy2FaCode); }
  ui::Node body() const {
    return ConfigurationView{.copy2FaCode = copy2FaCode.binding(),
                             .openHostApp = openHostApp,
                             .bundle = &versionedBundle(),
                             .onClose = [c = closed] { ++*c; }};
  }
};

class ConfigurationTest : public ::testing::Test {
 protected:
  testing::FakeScreenServices services;
  std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::inMemory();
  int closed = 0;
  // The width equals the screen's own fixed 450. Passing the same `defaults` to two drivers is
  // what lets a setting carry over between them.
  ScreenDriver::Options options() { return {.size = {450, 240}, .defaults = defaults}; }
};

TEST_F(ConfigurationTest, TheSwitchStartsOnAndKeepsItsValueAcrossShowings) {
  {
    // The inner block destroys this driver before the next is made, so the second showing can
    // learn the value only from the defaults. They start empty, so "Toggle on" here comes from the
    // declared default.
    ScreenDriver screen(Caller{services.openHostApp(), &closed}, options());
    testing::expectGolden("configuration", screen.dump(true));
    EXPECT_NE(screen.dump().find("Toggle on"), std::string::npos) << screen.dump();
    screen.toggle("Copy 2FA Code");
    EXPECT_EQ(defaults->boolForKey("copy2FaCode"), false);
  }
  ScreenDriver again(Caller{services.openHostApp(), &closed}, options());
  EXPECT_NE(again.dump().find("Toggle off"), std::string::npos) << again.dump();
  EXPECT_EQ(closed, 0) << "flipping the switch does nothing else";
}

TEST_F(ConfigurationTest, TheVersionLineIsTheBundlesFullVersion) {
  ScreenDriver screen(Caller{services.openHostApp(), &closed}, options());
  EXPECT_TRUE(screen.exists("Version 1.2.3 (45)")) << screen.dump();
}

TEST_F(ConfigurationTest, OpenRunsTheUseCaseThenClosesAndDoneCloses) {
  ScreenDriver screen(Caller{services.openHostApp(), &closed}, options());
  screen.press("Open Murvane Kelto");
  ASSERT_EQ(services.openedURLs().size(), 1u);
  EXPECT_EQ(services.openedURLs()[0].absoluteString(), "murvanekelto://");
  // Closing only counts here and the screen stays up, so "Done" can still be pressed: the count
  // goes from 1 to 2 while the opened URLs stay at one.
  EXPECT_EQ(closed, 1);
  screen.press("Done");
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(services.openedURLs().size(), 1u);
}

}  // namespace
}  // namespace AutoFillEngine
