/*
 * Checks the passkey sheet on its own, with callbacks that merely record what they are given.
 * view() builds the sheet around a Calls object, a driver shows it, and the tests then select rows
 * or press Cancel and read the record. The sample login mixes passkeys of the wanted relying party
 * with others, so the filter is exercised along with the selection.
 */
#include "AutoFillEngine/Screens/passkey_selection_view.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/Screens/screen_test_support.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using ui::testing::ScreenDriver;

// Shop with passkeys for its relying party and for others.
LoginUiModel shopWithPasskeys() {
  auto shop = samples::sampleLogins()[1];
  // Passkeys 1 and 4 belong to Shop's own relying party and are the two that should be listed.
  // Passkey 2 belongs to another, and 3 differs in letter case.
  shop.passkeys = {samples::shopPasskey(1), samples::shopPasskey(2, "other.example"),
                   samples::shopPasskey(3, "Shop.Example.Org"), samples::shopPasskey(4)};
  // Index 3 is passkey 4, one of those listed, so the golden also covers a row with an empty
  // domain.
  shop.passkeys[3].domain = "";
  return makeLoginUiModel(shop, 0);
}

struct Calls {
  std::vector<std::string> selected;
  int cancelled = 0;
};

// The callbacks hold a reference to calls, so it must be declared before the screen and outlive
// it.
PasskeySelectionView view(Calls& calls, LoginUiModel login = shopWithPasskeys()) {
  return PasskeySelectionView{
      .login = std::move(login),
      .relyingPartyId = std::string(samples::kShopRelyingParty),
      .onSelect = [&calls](const PasskeyUiModel& p) { calls.selected.push_back(p.keyId); },
      .onCancel = [&calls] { ++calls.cancelled; },
  };
}

TEST(PasskeySelectionView, ShowsThePasskeysOfTheRelyingPartyExactlyInTheLoginsOrder) {
  Calls calls;
  ScreenDriver screen(view(calls), {.size = {680, 300}});
  testing::expectGolden("passkey_selection", screen.dump(true));
  EXPECT_FALSE(screen.exists("other.example"));
  EXPECT_FALSE(screen.exists("Shop.Example.Org")) << "a relying party differing in letter case is another";
  EXPECT_EQ(view(calls).passkeys().size(), 2u);
}

// Selecting passkey 4 and then passkey 1 gives two calls; two further clicks within the row of
// passkey 1 leave the selection as it is and add none.
TEST(PasskeySelectionView, ASelectedRowHandsItsPasskeyBackOncePerChange) {
  Calls calls;
  ScreenDriver screen(view(calls), {.size = {680, 300}});
  EXPECT_TRUE(calls.selected.empty()) << "nothing at first showing";
  screen.select("#passkeys", "key-shop-4");  // as the keys do
  EXPECT_EQ(calls.selected, (std::vector<std::string>{"key-shop-4"}));
  screen.press("ada.lovelace");  // a click in the first row's cell
  EXPECT_EQ(calls.selected, (std::vector<std::string>{"key-shop-4", "key-shop-1"}));
  screen.press("ada.lovelace");  // the same row again: the selection does not change
  screen.press("Ada's laptop");  // another cell of that row
  EXPECT_EQ(calls.selected.size(), 2u);
  EXPECT_EQ(calls.cancelled, 0);
}

TEST(PasskeySelectionView, CancelCallsOnCancelAlone) {
  Calls calls;
  ScreenDriver screen(view(calls), {.size = {680, 300}});
  screen.press("Cancel");
  EXPECT_EQ(calls.cancelled, 1);
  EXPECT_TRUE(calls.selected.empty());
}

TEST(PasskeySelectionView, ALoginWithoutPasskeysForTheRelyingPartyShowsAnEmptyTable) {
  Calls calls;
  // Mail has no passkey for Shop's relying party, so the filter leaves nothing; Cancel still has
  // to work over the empty table.
  auto login = makeLoginUiModel(samples::sampleLogins()[0], 0);
  ScreenDriver screen(view(calls, login), {.size = {680, 300}});
  EXPECT_EQ(screen.dump().find("Row "), std::string::npos) << screen.dump();
  screen.press("Cancel");
  EXPECT_EQ(calls.cancelled, 1);
}

}  // namespace
}  // namespace AutoFillEngine
