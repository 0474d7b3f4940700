// Colour and image resources from a bundle's asset catalogue, contrast and the 256-colour map.
#include "platform/ui/nodes/color.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// Lays out a throwaway bundle directory on disk for one test case and deletes it again in the
// destructor, so it has to outlive every lookup made through the bundles it hands out.
class Catalogue {
 public:
  explicit Catalogue(const std::string& name, const std::optional<std::string>& assets)
      : dir_(fs::temp_directory_path() / ("ui-assets-" + name + "-" + std::to_string(::getpid()))) {
    // Clears leftovers of an earlier run with the same name and process id; an old Assets.json
    // would otherwise spoil the case that wants none.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Resources");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a bundle opens the directory. With no assets the directory stays without a catalogue.
    if (assets) std::ofstream(dir_ / "Resources" / "Assets.json") << *assets;
  }
  ~Catalogue() { fs::remove_all(dir_); }
  foundation::Bundle bundle() const { return *foundation::Bundle::open(dir_); }
  fs::path resources() const { return dir_ / "Resources"; }

 private:
  fs::path dir_;
};

// The lower-case "#ff6b6b" covers the other letter case of a hex colour, and NoVaults leaves out
// "terminal" and sits in a subdirectory.
constexpr const char* kAssets = R"({
  "colors": {"TextNorm": {"light": "#0C0C14", "dark": "#FFFFFF"},
             "SignalDanger": {"light": "#B4232A", "dark": "#ff6b6b"}},
  "images": {"KeltoLogo": {"svg": "KeltoLogo.svg", "terminal": "K"}, "NoVaults": {"svg": "images/NoVaults.svg"}}
})";

TEST(Resources, ResolveFromTheCatalogueForTheAppearanceInEffect) {
  Catalogue catalogue("good", kAssets);
  auto bundle = catalogue.bundle();
  ColorResource text("TextNorm", bundle);
  EXPECT_EQ(text.resolve(Appearance::light), (Rgb{0x0C, 0x0C, 0x14}));
  EXPECT_EQ(text.resolve(Appearance::dark), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(ColorResource("SignalDanger", bundle).resolve(Appearance::dark), (Rgb{0xFF, 0x6B, 0x6B}));
  // The resource itself reports that it has no value; the fallback to the primary text colour
  // happens in Color::resolve.
  EXPECT_FALSE(ColorResource("Missing", bundle).resolve(Appearance::light));
  // A colour that does not resolve draws as the primary text colour.
  EXPECT_EQ(Color(ColorResource("Missing", bundle)).resolve(Appearance::dark),
            semanticColor(SemanticColor::primary, Appearance::dark));
  EXPECT_EQ(Color(text).name(), "TextNorm");

  auto logo = ImageResource("KeltoLogo", bundle).resolve();
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->svg, catalogue.resources() / "KeltoLogo.svg");
  EXPECT_EQ(logo->terminalText, "K");
  // An image without a "terminal" entry still resolves, with empty terminal text.
  EXPECT_EQ(ImageResource("NoVaults", bundle).resolve()->terminalText, "");
  EXPECT_FALSE(ImageResource("Alias", bundle).resolve());
}

TEST(Resources, ACatalogueThatCannotBeReadResolvesNothingWithOneLoggedError) {
  struct Case {
    const char* name;
    std::optional<std::string> assets;
  };
  // Each case breaks one rule. The padding alone is 1 << 20 = 1048576 bytes, exactly 1 MiB, so the
  // JSON around it takes the file over the limit. In "bad colour" the light value is valid, yet
  // the lookup of light must fail too: one bad entry rejects the catalogue.
  const Case kCases[] = {
      {"missing", std::nullopt},
      {"not json", std::string("{\"colors\": ")},
      {"too large", "{\"colors\": {}, \"pad\": \"" + std::string(1 << 20, 'x') + "\"}"},
      {"bad colour", std::string(R"({"colors": {"TextNorm": {"light": "#0C0C14", "dark": "white"}}})")},
      {"image outside", std::string(R"({"images": {"KeltoLogo": {"svg": "../../etc/passwd"}}})")},
  };
  for (const auto& c : kCases) {
    Catalogue catalogue(c.name, c.assets);
    auto bundle = catalogue.bundle();
    // Capturing starts after the bundle is opened and before the first lookup, so the count covers
    // just the two lookups.
    oslog::ScopedCapture capture;
    EXPECT_FALSE(ColorResource("TextNorm", bundle).resolve(Appearance::light)) << c.name;
    EXPECT_FALSE(ImageResource("KeltoLogo", bundle).resolve()) << c.name;
    // Two lookups fail but one entry is logged, because the catalogue is read once per bundle.
    EXPECT_EQ(capture.sink().entries().size(), 1u) << c.name;
  }
  EXPECT_FALSE(ColorResource("TextNorm", std::nullopt).resolve(Appearance::light));
}

TEST(Contrast, RatioOfRelativeLuminances) {
  EXPECT_DOUBLE_EQ(contrastRatio({0, 0, 0}, {255, 255, 255}), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio({255, 255, 255}, {0, 0, 0}), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio({0x77, 0x77, 0x77}, {0x77, 0x77, 0x77}), 1.0);
  // Grey 0x77 has a relative luminance of about 0.184, so the ratio is 1.05 / 0.234, just short of
  // the 4.5 used as a minimum below.
  EXPECT_NEAR(contrastRatio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.005);
  EXPECT_NEAR(contrastRatio({0x00, 0x00, 0xFF}, {255, 255, 255}), 8.59, 0.005);
}

TEST(Xterm256, MapsToTheNearestCubeOrGreyColour) {
  struct Case {
    Rgb color;
    int index;
  };
  // Cube entries are 16 + 36r + 6g + b with levels 0, 95, 135, 175, 215, 255: 5F87AF has levels 1,
  // 2, 3, giving 16 + 36 + 12 + 3 = 67. Ramp greys are 8 + 10i at 232 + i: 128 gives i = 12, so
  // 244.
  const Case kCases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},     {{0x5F, 0x87, 0xAF}, 67},
      {{128, 128, 128}, 244}, {{0x12, 0x12, 0x12}, 233}, {{0xFF, 0xD7, 0x00}, 220},
  };
  for (const auto& c : kCases) EXPECT_EQ(nearestXterm256(c.color), c.index) << c.color.hex();
  EXPECT_EQ(xterm256Color(67), (Rgb{0x5F, 0x87, 0xAF}));
  EXPECT_EQ(xterm256Color(232), (Rgb{8, 8, 8}));
  // Every colour from 16 up must map back to itself, which holds only while no two of them share a
  // value.
  for (int i = 16; i < 256; ++i) EXPECT_EQ(nearestXterm256(xterm256Color(i)), i) << i;
}

TEST(SemanticColors, ContrastInBothAppearancesAndAfterThe256ColourMap) {
  using S = SemanticColor;
  struct Pair {
    S text, background;
    double minimum;
  };
  const Pair kPairs[] = {
      {S::primary, S::windowBackground, 7},     {S::primary, S::controlBackground, 7},
      {S::secondary, S::windowBackground, 4.5}, {S::secondary, S::controlBackground, 4.5},
      {S::placeholder, S::windowBackground, 4.5}, {S::placeholder, S::controlBackground, 4.5},
      {S::accent, S::windowBackground, 4.5},    {S::accent, S::controlBackground, 4.5},
      {S::accentLabel, S::accent, 4.5},         {S::primary, S::selection, 4.5},
  };
  for (auto appearance : {Appearance::light, Appearance::dark}) {
    for (const auto& p : kPairs) {
      Rgb fg = semanticColor(p.text, appearance), bg = semanticColor(p.background, appearance);
      const std::string name = std::string(semanticColorName(p.text)) + " on " +
                               std::string(semanticColorName(p.background)) +
                               (appearance == Appearance::light ? " (light)" : " (dark)");
      EXPECT_GE(contrastRatio(fg, bg), p.minimum) << name;
      // Mapping moves both colours, possibly towards each other, so the floor here is a flat 3.0
      // instead of the pair's own minimum.
      EXPECT_GE(contrastRatio(xterm256Color(nearestXterm256(fg)), xterm256Color(nearestXterm256(bg))), 3.0)
          << name << " in 256 colours";
    }
  }
}

}  // namespace
}  // namespace ui
