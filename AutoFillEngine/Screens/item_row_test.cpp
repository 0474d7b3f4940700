/*
 * Checks the row and its thumbnail through a ScreenDriver, which renders them to a text dump that
 * the tests search. The row tests compare a full dump with a golden file and look at the badges'
 * order. The fixture puts one thumbnail on a stage that can show and hide it, with a fake provider
 * whose answers wait on the driver's clock. The last test runs the whole login list to see which
 * rows ask for icons as it scrolls.
 */
#include "AutoFillEngine/Screens/item_row.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/login_list_view.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/Screens/screen_test_support.h"
#include "Core/initials.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;
using testing::FakeFavIconsProvider;
using ui::testing::ScreenDriver;

// Overlapping matches count too, since each search resumes one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The thumbnail is plain text here, so an image in the dump can only come from a badge.
ItemRow row(std::string title, std::string description, bool twoFa, bool shared, std::string term = "") {
  return ItemRow{.thumbnail = ui::Text("thumbnail"),
                 .title = std::move(title),
                 .titleLineLimit = 2,
                 .description = std::move(description),
                 .descriptionLineLimit = 1,
                 .searchTerm = std::move(term),
                 .twoFaEnabled = twoFa,
                 .shared = shared};
}

TEST(ItemRow, TheRowsLinesAndBadges) {
  // The term is upper case while the title has "wiki" in lower case, so the golden file also
  // records how the highlight treats letter case.
  ScreenDriver both(row("Team wiki", "ada@work.example", true, true, "WIKI"), {.size = {450, 80}});
  testing::expectGolden("item_row", both.dump(true));
  const auto dump = both.dump();
  const auto shield = dump.find("Image resource ShieldLock");
  const auto people = dump.find("Image symbol person.2.fill");
  // Both badges must be found before their positions are compared: npos is the largest value, so a
  // missing second badge would satisfy the less-than check below.
  ASSERT_NE(shield, std::string::npos) << dump;
  ASSERT_NE(people, std::string::npos) << dump;
  EXPECT_LT(shield, people) << "the two-factor badge comes first";

  ScreenDriver bare(row("Shop", "", false, false), {.size = {450, 80}});
  EXPECT_EQ(bare.dump().find("Image "), std::string::npos);
  EXPECT_EQ(count(bare.dump(true), "padding=top:12,bottom:12"), 1u) << "the insets stay without a user name";
}

// A thumbnail on a stage, its provider timed by the driver's clock.
class ThumbnailTest : public ::testing::Test {
 protected:
  ThumbnailTest()
      : screen(testing::Staged{stage,
                               [this] {
                                 return ui::Node(LoginSquircleThumbnail{
                                     .provider = icons,
                                     .thumbnailData = DesignSystem::SquircleThumbnailData::initials(Core::initials(login.title)),
                                     .login = login});
                               }},
               {.size = {80, 80}}) {}

  void show(bool shown = true) {
    // Changing the flag alone is not enough; the screen has to run for the thumbnail to appear or
    // go and for its task to start.
    stage->shown.set(shown);
    screen.run();
  }

  std::shared_ptr<FakeFavIconsProvider> icons = std::make_shared<FakeFavIconsProvider>();
  LoginUiModel login = makeLoginUiModel(samples::sampleLogins()[0], 0);
  std::shared_ptr<testing::Stage> stage = std::make_shared<testing::Stage>();
  // Declared last because members are built in declaration order: the constructor passes `stage`
  // to the screen, and the content it gives reads `icons` and `login`.
  ScreenDriver screen;
};

TEST_F(ThumbnailTest, ALateIconReplacesTheInitials) {
  icons->answer(login.id, samples::pngIcon());
  // The delay is counted on the driver's clock, so the test moves through the second with
  // advance() and does not really wait.
  icons->setDelay(1s, screen.clock());
  show();
  EXPECT_TRUE(screen.exists("MA")) << screen.dump();
  screen.advance(1s);
  EXPECT_FALSE(screen.exists("MA"));
  EXPECT_NE(screen.dump().find("Image data 1x1"), std::string::npos) << screen.dump();
  EXPECT_EQ(icons->calls(), std::vector<std::string>{login.id});
}

TEST_F(ThumbnailTest, NoIconOrBytesThatAreNoImageKeepTheInitials) {
  // The first answer holds no icon at all, the second holds bytes that do not decode; each takes a
  // different way out of the thumbnail's task.
  for (auto answer : {FakeFavIconsProvider::Icon{}, FakeFavIconsProvider::Icon{samples::undecodableIcon()}}) {
    icons->answer(login.id, answer);
    show();
    EXPECT_TRUE(screen.exists("MA")) << screen.dump();
    // Hiding the thumbnail makes the next pass a new appearance, which is why two passes give two
    // requests below.
    show(false);
  }
  EXPECT_EQ(icons->count(login.id), 2u) << "once a showing";
}

TEST(LoginListThumbnails, ARowScrolledBackIntoViewAsksTheProviderAgain) {
  testing::FakeScreenServices services;
  // Sixty logins are more than the 500-high screen can show, so some rows start out of view.
  services.bridge->loginItems.answer(samples::generatedLogins(60));
  services.bridge->hostState.answer({true, true, false});
  services.registerRequest({});
  ScreenDriver screen(LoginListView([](LoginListResult) {}), {.size = {770, 500}});
  const std::string first = "share-personal::item-bank-0001";
  EXPECT_EQ(services.favIcons->count(first), 1u);
  const auto inView = services.favIcons->calls().size();
  EXPECT_LT(inView, 60u) << "only rows in view ask";
  screen.scroll("#logins", 200);
  EXPECT_EQ(services.favIcons->count(first), 1u);
  // Scrolling back brings the first row on screen a second time, which starts its task again and
  // raises its count from 1 to 2.
  screen.scroll("#logins", -200);
  EXPECT_EQ(services.favIcons->count(first), 2u);
}

}  // namespace
}  // namespace AutoFillEngine
