// The catalogue: its names and values as shipped in the bundle, the contrast the screens rely on,
// and how members and the bundle are made once per process.
#include "DesignSystem/catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DesignSystem/module_bundle.h"
#include "DesignSystem/retryable_error_view.h"

namespace DesignSystem {
namespace {

namespace fs = std::filesystem;

// The catalogue's names, as the screens and the asset files know them.
const std::vector<std::string> kColorNames = {
    "inputBackgroundNorm", "inputBorderNorm", "borderWeak", "interactionNorm", "interactionNormMajor1",
    "interactionNormMajor2", "interactionNormMinor1", "interactionNormMinor2", "backdrop", "backgroundMedium",
    "backgroundNorm", "backgroundStrong", "backgroundWeak", "tabBarBackground", "newBackgroundStrong",
    "aliasInteractionNorm", "aliasInteractionNormMajor1", "aliasInteractionNormMajor2", "aliasInteractionNormMinor1",
    "aliasInteractionNormMinor2", "cardInteractionNorm", "cardInteractionNormMajor1", "cardInteractionNormMajor2",
    "cardInteractionNormMinor1", "cardInteractionNormMinor2", "loginInteractionNorm", "loginInteractionNormMajor1",
    "loginInteractionNormMajor2", "loginInteractionNormMinor1", "loginInteractionNormMinor2", "noteInteractionNorm",
    "noteInteractionNormMajor1", "noteInteractionNormMajor2", "noteInteractionNormMinor1", "noteInteractionNormMinor2",
    "passwordInteractionNorm", "passwordInteractionNormMajor1", "passwordInteractionNormMajor2",
    "passwordInteractionNormMinor1", "passwordInteractionNormMinor2", "customItemBackground", "signalDanger",
    "signalInfo", "signalSuccess", "signalWarning", "textDisabled", "textHint", "textInvert", "textNorm", "textWeak",
    "vaultChestnutRose", "vaultDeYork", "vaultHeliotrope", "vaultJordyBlue", "vaultLavenderMagenta",
    "vaultMarigoldYellow", "vaultMauvelous", "vaultMercury", "vaultPorsche", "vaultWaterLeaf"};
// In declaration order, because the list is compared element by element with imageMembers().
const std::vector<std::string> kImageNames = {"alias", "noVaults", "keltoLogo", "shieldLock"};

// A file that cannot be opened reads as an empty string, so callers notice it through their checks
// on the content.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares three things: the names written out above, the members the macros produce, and the
// assets and files in the bundle's source directory. Renaming, adding or removing a member means
// changing all of them together.
TEST(Catalogue, HoldsTheSixtyColoursInBothAppearancesAndTheFourImagesWithTheirFiles) {
  EXPECT_EQ(std::vector<std::string>(colorMembers().begin(), colorMembers().end()), kColorNames);
  EXPECT_EQ(std::vector<std::string>(imageMembers().begin(), imageMembers().end()), kImageNames);
  EXPECT_EQ(assetName("textNorm"), "TextNorm");
  EXPECT_EQ(assetName("vaultWaterLeaf"), "VaultWaterLeaf");
  EXPECT_EQ(assetName("keltoLogo"), "KeltoLogo");

  const fs::path bundle = KELTO_DESIGN_SYSTEM_BUNDLE_SOURCE;
  auto catalogue = ui::parseAssetCatalogue(readFile(bundle / "Assets.json"));
  // Stops the test here, since the catalogue is dereferenced below.
  ASSERT_TRUE(catalogue) << "Assets.json does not parse";
  std::vector<std::string> colors, images;
  for (const auto& [name, value] : catalogue->colors) colors.push_back(name);
  for (const auto& [name, value] : catalogue->images) {
    images.push_back(name);
    // A missing image file reads as empty and so fails this search as well.
    EXPECT_NE(readFile(bundle / value.svg).find("<svg"), std::string::npos) << name << ": " << value.svg;
    EXPECT_FALSE(value.terminal.empty()) << name;
  }
  std::vector<std::string> expectedColors, expectedImages;
  for (const auto& name : kColorNames) expectedColors.push_back(assetName(name));
  for (const auto& name : kImageNames) expectedImages.push_back(assetName(name));
  // Sorted after assetName is applied, to match the map's order: the images are declared alias,
  // noVaults, keltoLogo, shieldLock but compare as Alias, KeltoLogo, NoVaults, ShieldLock.
  // Comparing whole vectors reports extra assets as well as absent ones.
  std::sort(expectedColors.begin(), expectedColors.end());
  std::sort(expectedImages.begin(), expectedImages.end());
  EXPECT_EQ(colors, expectedColors);  // the map keeps its names sorted
  EXPECT_EQ(images, expectedImages);
  EXPECT_EQ(foundation::Bundle::open(bundle)->localizedString("Retry"), "Retry");
}

// What the screens draw on.
const ui::SemanticColor kBackgrounds[] = {ui::SemanticColor::windowBackground, ui::SemanticColor::controlBackground};

// One foreground with what it is drawn on and the lowest contrast ratio accepted. The colours are
// held as accessors, so building the table makes no catalogue member; the name serves only the
// failure messages.
struct Pair {
  const char* name;
  std::function<const ui::Color&()> foreground;
  std::function<const ui::Color&()> background;  // null: the window and control backgrounds
  double minimum;
  bool text;  // text must stay legible on a 256-colour terminal too
};

TEST(Catalogue, ContrastIsEnoughForWhatTheScreensDrawWithIt) {
  using C = KeltoColor;
  // Entries marked as text ask for at least 4.5, the others for 3. Three entries name their own
  // background; the rest must pass on both window and control backgrounds.
  const Pair kPairs[] = {
      {"textNorm", C::textNorm, nullptr, 7, true},
      {"textWeak", C::textWeak, nullptr, 4.5, true},
      {"textHint", C::textHint, nullptr, 4.5, true},
      {"signalDanger", C::signalDanger, nullptr, 4.5, true},
      {"signalInfo", C::signalInfo, nullptr, 4.5, true},
      {"signalSuccess", C::signalSuccess, nullptr, 4.5, true},
      {"signalWarning", C::signalWarning, nullptr, 4.5, true},
      {"interactionNormMajor2 (match tint)", C::interactionNormMajor2, nullptr, 4.5, true},
      {"loginInteractionNormMajor2", C::loginInteractionNormMajor2, nullptr, 4.5, true},
      {"aliasInteractionNormMajor2", C::aliasInteractionNormMajor2, nullptr, 4.5, true},
      {"thumbnail initials", C::interactionNormMajor2, C::interactionNormMinor2, 4.5, true},
      {"textInvert on interactionNorm", C::textInvert, C::interactionNorm, 4.5, true},
      {"loginInteractionNormMajor1 (badge)", C::loginInteractionNormMajor1, nullptr, 3, false},
      {"inputBorderNorm on inputBackgroundNorm", C::inputBorderNorm, C::inputBackgroundNorm, 3, false},
      {"vaultChestnutRose", C::vaultChestnutRose, nullptr, 3, false},
      {"vaultDeYork", C::vaultDeYork, nullptr, 3, false},
      {"vaultHeliotrope", C::vaultHeliotrope, nullptr, 3, false},
      {"vaultJordyBlue", C::vaultJordyBlue, nullptr, 3, false},
      {"vaultLavenderMagenta", C::vaultLavenderMagenta, nullptr, 3, false},
      {"vaultMarigoldYellow", C::vaultMarigoldYellow, nullptr, 3, false},
      {"vaultMauvelous", C::vaultMauvelous, nullptr, 3, false},
      {"vaultMercury", C::vaultMercury, nullptr, 3, false},
      {"vaultPorsche", C::vaultPorsche, nullptr, 3, false},
      {"vaultWaterLeaf", C::vaultWaterLeaf, nullptr, 3, false},
  };
  // With two backgrounds, two appearances and the extra terminal check, a text entry such as
  // textNorm is measured eight times.
  for (const auto appearance : {ui::Appearance::light, ui::Appearance::dark}) {
    const char* look = appearance == ui::Appearance::light ? "light" : "dark";
    for (const auto& pair : kPairs) {
      // A member whose asset is missing is still made, so the resource is asked directly before
      // its colour is measured. A failure ends the whole test, not just this pair.
      ASSERT_TRUE(pair.foreground().resource()->resolve(appearance)) << pair.name << " is not in the catalogue";
      std::vector<ui::Rgb> backgrounds;
      if (pair.background) {
        backgrounds.push_back(pair.background().resolve(appearance));
      } else {
        for (auto semantic : kBackgrounds) backgrounds.push_back(ui::semanticColor(semantic, appearance));
      }
      const ui::Rgb foreground = pair.foreground().resolve(appearance);
      for (const auto& background : backgrounds) {
        EXPECT_GE(ui::contrastRatio(foreground, background), pair.minimum)
            << pair.name << " " << foreground.hex() << " on " << background.hex() << " (" << look << ")";
        // The palette check below applies to text only.
        if (!pair.text) continue;
        // Goes to the nearest palette index and back to RGB, for both colours. Rounding can move
        // the two closer together, so the floor here is 3 whatever the pair's own minimum is.
        const ui::Rgb mapped = ui::xterm256Color(ui::nearestXterm256(foreground));
        const ui::Rgb mappedBackground = ui::xterm256Color(ui::nearestXterm256(background));
        EXPECT_GE(ui::contrastRatio(mapped, mappedBackground), 3)
            << pair.name << " on 256 colours: " << mapped.hex() << " on " << mappedBackground.hex() << " (" << look << ")";
      }
    }
  }
}

// Each process starts with nothing made: these run in processes of their own.
class FreshProcess : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary anew for the child instead of only forking. A plain
  // fork would inherit the members and the bundle that earlier tests had already made in this
  // process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// In the child: reading a colour and an image twice each.
int readTwice() {
  // Each non-zero result names the check that failed: 1 for the record of what was made, 2 for
  // identity, 3 for names, 4 for the number of bundle searches.
  const ui::Color& first = KeltoColor::textNorm();
  const ui::Color& second = KeltoColor::textNorm();
  const ui::Node image = KeltoIcon::shieldLock();
  const ui::Node again = KeltoIcon::shieldLock();
  const MadeAssets made = madeAssets();
  // Four reads leave two entries, in order of first use. The same list fits both vectors because
  // making a value makes its resource first.
  const std::vector<std::string> expected = {"TextNorm", "ShieldLock"};
  if (made.resources != expected || made.values != expected) {
    std::fprintf(stderr, "made %zu resources, %zu values\n", made.resources.size(), made.values.size());
    return 1;
  }
  // Colours come back by reference, so their addresses are compared. Images come back as copies,
  // so it is their shared data that must be the same.
  if (&first != &second || image.data() != again.data()) return 2;
  if (first.name() != "TextNorm" || image.payload<ui::ImageData>()->resource->name() != "ShieldLock") return 3;
  // Two members of different kinds need the bundle, yet it is searched for once.
  return moduleBundleSearches() == 1 ? 0 : 4;
}

TEST_F(FreshProcess, AMemberIsMadeAloneAndOnce) {
  // std::exit turns the result into the child's status, and only 0 passes. The empty pattern
  // accepts whatever the child prints.
  EXPECT_EXIT(std::exit(readTwice()), ::testing::ExitedWithCode(0), "");
}

// In the child: a colour, an image and the retry label, in the given order.
int useInOrder(const std::array<int, 3>& order) {
  // The first two make catalogue members; the third builds the error view, which needs the bundle
  // for its label.
  const std::function<void()> uses[] = {
      [] { (void)KeltoColor::signalDanger().resolve(ui::Appearance::dark); },
      [] { (void)KeltoIcon::noVaults(); },
      [] { (void)RetryableErrorView("Failed", {}).body(); },
  };
  for (int use : order) uses[use]();
  // Only the colour and the image add a value, so the count is 2 in every order; a third would
  // mean the view had made a catalogue member too.
  return moduleBundleSearches() == 1 && madeAssets().values.size() == 2 ? 0 : 1;
}

TEST_F(FreshProcess, TheBundleIsLocatedOnceWhateverUsesItFirst) {
  // Must start in ascending order: next_permutation then visits all six orders and returns false
  // after 2, 1, 0.
  std::array<int, 3> order = {0, 1, 2};
  do {
    // Every order gets its own child, since a bundle located for one order would stay located for
    // the next.
    EXPECT_EXIT(std::exit(useInOrder(order)), ::testing::ExitedWithCode(0), "")
        << "order " << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ModuleBundle, IsFoundAtTheTopOfTheMainBundleWhenItsResourcesLackIt) {
  // The process id keeps runs at the same time from sharing a directory; the removal that follows
  // clears anything left under that name.
  const fs::path root = fs::temp_directory_path() / ("design-bundle-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Both Resources directories exist but stay empty, so the lookup can succeed only through the
  // directory placed directly under main.
  fs::create_directories(root / "main" / "Resources");
  fs::create_directories(root / "code" / "Resources");
  fs::create_directories(root / "main" / "DesignSystem_DesignSystem.bundle");
  // Passes the two starting bundles explicitly, so the result depends on this temporary tree and
  // not on where the test binary is installed.
  auto found = locateModuleBundle(foundation::Bundle::atPath(root / "main"), foundation::Bundle::atPath(root / "code"));
  EXPECT_EQ(found.bundlePath(), root / "main" / "DesignSystem_DesignSystem.bundle");
  fs::remove_all(root);
}

TEST(ModuleBundle, StopsTheProcessWhenNoPlaceHasIt) {
  // This test does not use the FreshProcess fixture, so it sets the style itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto nowhere = foundation::Bundle::withInfoDictionary({});
  // Passes only if the child dies and its error output matches the message; a normal return fails
  // the test.
  EXPECT_DEATH(locateModuleBundle(nowhere, nowhere), "unable to find bundle named DesignSystem_DesignSystem");
}

}  // namespace
}  // namespace DesignSystem
