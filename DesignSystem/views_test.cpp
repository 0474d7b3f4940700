// Thumbnails, the retry view and the view extensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "DesignSystem/catalogue.h"
#include "DesignSystem/extensions.h"
#include "DesignSystem/retryable_error_view.h"
#include "DesignSystem/squircle_thumbnail.h"
#include "common/image/test_pictures.h"
#include "platform/foundation/localized_error.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace DesignSystem {
namespace {

using ui::testing::ScreenDriver;

// Uses different colours for tint and background, so that a test can tell which of them was drawn
// where.
SquircleThumbnail thumbnail(SquircleThumbnailData data, double height) {
  return SquircleThumbnail{std::move(data), KeltoColor::interactionNormMajor2(), KeltoColor::interactionNormMinor2(),
                           height};
}

TEST(SquircleThumbnail, DrawsInitialsOnTheirColourInASquircleOfTheGivenSide) {
  struct Case {
    double height;
    const char* dump;
  };
  // Radius and font size follow the side: 40 / 2.5 = 16 and 40 / 3 = 13.3333, so the font size is
  // not rounded to whole points.
  const Case kCases[] = {
      {30,
       "ZStack frame=30x30 clip=rounded(12,continuous)\n"
       "  Color\n"
       "  Text \"MK\" font=system(10,medium) color=InteractionNormMajor2\n"},
      {40,
       "ZStack frame=40x40 clip=rounded(16,continuous)\n"
       "  Color\n"
       "  Text \"MK\" font=system(13.3333,medium) color=InteractionNormMajor2\n"},
  };
  for (const auto& c : kCases) {
    ScreenDriver screen(ui::Node(thumbnail(SquircleThumbnailData::initials("MK"), c.height)));
    EXPECT_EQ(screen.dump(true), c.dump) << c.height;
    // The dump prints the fill as `Color` without saying which, so the colour is read from the
    // layout. Element 0 is the stack and element 1 its first child, the fill.
    const auto& fill = screen.display().layout().elements[1];
    EXPECT_EQ(std::get<ui::ColorData>(*fill.node->payload).color, KeltoColor::interactionNormMinor2());
  }
}

TEST(SquircleThumbnail, FitsAPictureWithoutABackground) {
  // 64 x 32 pixels in a 40-point square (5 x 2 cells): 40 x 20 points, centred, the rest empty.
  auto wide = Image(image::testing::png(image::testing::noise(64, 32, 7, /*random_alpha=*/true)));
  ASSERT_TRUE(wide);
  ScreenDriver screen(ui::VStack(ui::Node(thumbnail(SquircleThumbnailData::icon(*wide), 40))));
  EXPECT_EQ(screen.dump(true),
            "VStack\n"
            "  Image data 64x32 color=InteractionNormMajor2 frame=40x40 clip=rounded(16,continuous) content=fit "
            "resizable\n");
  // Element 0 is the VStack, so the picture is element 1.
  const auto& picture = screen.display().layout().elements[1];
  // `bounds` covers the whole square and `frame` the fitted picture, both in cells of 8 x 16
  // points. The square has 40 / 8 = 5 columns and 40 / 16 = 2.5 rows, counted as 2; the picture is
  // 20 points high and gets 1 row.
  EXPECT_EQ(picture.bounds.width, 5);
  EXPECT_EQ(picture.bounds.height, 2);
  EXPECT_EQ(picture.frame.width, 5);
  EXPECT_EQ(picture.frame.height, 1);
}

// Carries two different texts, one in what() and one in errorDescription(), so that the test shows
// which of them reaches the screen.
struct LoadFailed : std::runtime_error, foundation::LocalizedError {
  LoadFailed() : std::runtime_error("loadFailed") {}
  std::optional<std::string> errorDescription() const override { return "The vault could not be loaded"; }
};

TEST(RetryableErrorView, ShowsTheErrorsDescriptionAndRetriesOncePerPress) {
  int retries = 0;
  // The error is a temporary that is gone after this statement. The view keeps only a string made
  // from it, so later dumps do not need the exception.
  ScreenDriver screen(ui::Node(RetryableErrorView(LoadFailed(), [&retries] { ++retries; })));
  EXPECT_EQ(screen.dump(), "VStack\n  Text \"The vault could not be loaded\"\n  Button \"Retry\"\n");
  screen.press("Retry");
  screen.press("Retry");
  EXPECT_EQ(retries, 2);
  // The message equals the button's label, so a lookup of the message would go through the same
  // key. The empty callback is not called, as no press follows.
  ScreenDriver verbatim(ui::Node(RetryableErrorView("Retry", {})));  // a text is shown as it is given
  EXPECT_EQ(verbatim.dump(), "VStack\n  Text \"Retry\"\n  Button \"Retry\"\n");
}

struct SpinnerHost {
  bool showing, disabling;
  // Points to a counter in the test, which has to outlive the screen.
  int* presses;
  ui::Node body() const {
    // Captures the pointer itself and not `this`, so the action does not depend on the host
    // object.
    return showSpinner(ui::Button("Go", [presses = presses] { ++*presses; }), showing, disabling);
  }
};

TEST(ShowSpinner, ShowsASpinnerAboveAViewThatIsDisabledOnlyWhenAskedTo) {
  struct Case {
    bool showing, disabling;
    bool spinner, takesInput;
  };
  // Disabling counts only while the spinner is showing: the second row asks for it without a
  // spinner, and the button still takes the press.
  const Case kCases[] = {
      {false, false, false, true},
      {false, true, false, true},
      {true, false, true, true},
      {true, true, true, false},
  };
  for (const auto& c : kCases) {
    int presses = 0;
    ScreenDriver screen(SpinnerHost{c.showing, c.disabling, &presses});
    const std::string dump = screen.dump(true);
    EXPECT_EQ(dump.find("ProgressView") != std::string::npos, c.spinner) << dump;
    // The animated stack is expected in all four cases, with or without a spinner.
    EXPECT_NE(dump.find("ZStack animation=default"), std::string::npos) << dump;
    // A press that the button does not take comes back without a value; the counter below confirms
    // that the action did not run either.
    EXPECT_EQ(screen.display().press("Go").has_value(), c.takesInput) << c.showing << c.disabling;
    EXPECT_EQ(presses, c.takesInput ? 1 : 0);
  }
}

TEST(BindingOptional, ReadsWhetherAValueIsThereAndOnlyEverEmptiesIt) {
  // Both helpers go through the same steps, since they are expected to behave alike.
  for (bool mapped : {false, true}) {
    std::optional<int> item;  // a vault's index, say
    ui::Binding<std::optional<int>> optional([&item] { return item; }, [&item](std::optional<int> v) { item = v; });
    ui::Binding<bool> present = mapped ? mappedToBool(optional) : bindingOptional(optional);
    EXPECT_FALSE(present.get());
    // There is no value that `true` could put in, so the optional stays empty.
    present.set(true);
    EXPECT_FALSE(item.has_value());
    item = 3;
    EXPECT_TRUE(present.get());
    // With a value present, writing `true` leaves it as it was; only `false` clears it.
    present.set(true);
    EXPECT_EQ(item, 3);
    present.set(false);
    EXPECT_FALSE(item.has_value());
    EXPECT_FALSE(present.get());
  }
}

TEST(Extensions, WrapTheirViewAsTheScreensExpect) {
  int presses = 0;
  ScreenDriver screen(ui::VStack(
      buttonEmbedded(ui::Label("Alias", "star"), [&presses] { ++presses; }),
      groupBoxed(ui::Text("standard"), ui::Edges::horizontal, std::nullopt),
      groupBoxed(ui::Text("given"), ui::Edges::top, 4),
      ui::LazyVStack({}, 1, [](std::size_t) { return plainListRow(ui::Text("row")); }, [](std::size_t) { return "r"; }),
      scrollViewEmbedded(ui::Text("wide"), ui::Axes::horizontal, false)));
  // The group box given std::nullopt gets 16 points on both horizontal edges, while the one given
  // 4 uses that number on the top edge alone.
  EXPECT_EQ(screen.dump(true),
            "VStack\n"
            "  Button button=plain\n"
            "    Label \"Alias\"\n"
            "      Image symbol star\n"
            "  GroupBox padding=leading:16,trailing:16\n"
            "    Text \"standard\"\n"
            "  GroupBox padding=top:4\n"
            "    Text \"given\"\n"
            "  LazyVStack\n"
            "    Row \"r\"\n"
            "      Text \"row\" rowSeparators=hidden rowInsets=0,0,0,0 rowBackground=clear\n"
            "  ScrollView\n"
            "    Text \"wide\"\n");
  screen.press("Alias");
  EXPECT_EQ(presses, 1);
  // The dump shows neither the axes nor the indicator flag of a scroll view, so both are read from
  // its node.
  const auto& elements = screen.display().layout().elements;
  const auto scrollView = std::find_if(elements.begin(), elements.end(),
                                       [](const ui::Element& e) { return e.kind == ui::Kind::scrollView; });
  // Must stop the test here, because the lines below dereference the iterator.
  ASSERT_NE(scrollView, elements.end());
  EXPECT_EQ(std::get<ui::ScrollData>(*scrollView->node->payload).axes, ui::Axes::horizontal);
  EXPECT_FALSE(std::get<ui::ScrollData>(*scrollView->node->payload).showsIndicators);
}

TEST(Extensions, TextsAndTheirAttributes) {
  // No runs at all still make a text, an empty one; a single run below is printed in brackets with
  // its attributes.
  ScreenDriver none(toText({}));
  EXPECT_EQ(none.dump(true), "Text \"\"\n");
  const ui::TextRun one{"Hello", KeltoColor::textNorm(), std::nullopt, std::nullopt};
  ScreenDriver single(toText({one}));
  EXPECT_EQ(single.dump(true), "Text [\"Hello\" color=TextNorm]\n");

  const auto& erasing = AttributeContainer::lineBreakHyphenErasing();
  EXPECT_EQ(erasing.languageIdentifier, "vi");
  // With neither colour nor font set in the container, applying it changes the run's language and
  // leaves its colour alone.
  EXPECT_FALSE(erasing.foregroundColor || erasing.font);
  const ui::TextRun applied = erasing.applied(one);
  EXPECT_EQ(applied.language, "vi");
  EXPECT_EQ(applied.color, one.color);
}

TEST(Extensions, ImageFromDataIsTheDecodedPictureOrNone) {
  // Four bytes that are no picture give an empty result, not an exception.
  EXPECT_FALSE(Image(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}));
  // A picture 3 pixels wide and 2 high, so that swapped dimensions would show.
  auto png = Image(image::testing::png(image::testing::solid(3, 2, 1, 2, 3, 255)));
  ASSERT_TRUE(png);
  const auto* data = png->payload<ui::ImageData>();
  EXPECT_EQ(data->source, ui::ImageData::Source::data);
  EXPECT_EQ(data->pixelWidth, 3);
  EXPECT_EQ(data->pixelHeight, 2);
  EXPECT_TRUE(data->pixels);
}

}  // namespace
}  // namespace DesignSystem
