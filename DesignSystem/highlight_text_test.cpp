// HighlightText's segments: which parts of a text a search term tints.
#include "DesignSystem/highlight_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesignSystem/catalogue.h"
#include "platform/ui/testing/screen_driver.h"

namespace DesignSystem {
namespace {

// The segments written as plain text with the tinted ones in brackets: "Hell[o] w[o]rld".
std::string marked(const HighlightText& highlight) {
  std::string out;
  for (std::size_t i = 0; i < highlight.texts.size(); ++i) {
    const auto& run = highlight.texts[i];
    const bool tinted = run.color.has_value();
    EXPECT_EQ(tinted, i % 2 == 1) << "segment " << i << " of " << out;
    if (tinted) {
      EXPECT_EQ(*run.color, KeltoColor::interactionNormMajor2());
    }
    out += tinted ? "[" + run.text + "]" : run.text;
    if (!tinted && i + 1 < highlight.texts.size()) out += "|";
  }
  return out;
}

TEST(HighlightText, TintsEveryWholeCaseInsensitiveOccurrenceOfTheTerm) {
  struct Case {
    const char* text;
    const char* term;
    const char* segments;  // plain segments end in "|" where a tinted one follows
  };
  const Case kCases[] = {
      {"Hello world", "", "Hello world"},
      {"Hello world", "o", "Hell|[o] w|[o]rld"},
      {"Hello world", "HELLO", "|[Hello] world"},                 // an empty segment first
      {"Hello world", "world", "Hello |[world]"},                 // and an empty one last
      {"axb and a.b", "a.b", "axb and |[a.b]"},                   // the term stands for itself
      {"Hello world", "xyz", "Hello world"},
      {"aaa", "aa", "|[aa]a"},                                     // no overlaps
      {"Straße 5", "strasse", "|[Straße] 5"},                     // full case folding
      {"CAFÉ", "café", "|[CAFÉ]"},
      {"e\u0301te", "e", "e\u0301t|[e]"},                          // not the e inside "é"
      {"Stra\xC3\x9F" "e", "stras", "Straße"},                   // nor half of "ß"
      {"👨‍👩‍👧 family", "👩", "👨‍👩‍👧 family"},                         // nor one face of a family
      {"(*) [?] $^", "[?]", "(*) |[[?]] $^"},
      {"a\r\nb", "\n", "a\r\nb"},                               // CR LF is one character
      {"a\r\nb", "\r\n", "a|[\r\n]b"},
  };
  for (const auto& c : kCases) {
    HighlightText highlight(c.text, c.term, 1);
    EXPECT_EQ(marked(highlight), c.segments) << c.text << " / " << c.term;
  }
}

TEST(HighlightText, JoinsItsSegmentsIntoOneLeadingAlignedTextOfItsLineLimit) {
  ui::testing::ScreenDriver screen(ui::Node(HighlightText("Hello world", "o", 2)));
  EXPECT_EQ(screen.dump(true),
            "Text [\"Hell\", \"o\" color=InteractionNormMajor2, \" w\", \"o\" color=InteractionNormMajor2, \"rld\"] "
            "lineLimit=2 align=leading\n");
  ui::testing::ScreenDriver plain(ui::Node(HighlightText("Hello world", "", 1)));
  EXPECT_EQ(plain.dump(true), "Text [\"Hello world\"] lineLimit=1 align=leading\n");
}

}  // namespace
}  // namespace DesignSystem
