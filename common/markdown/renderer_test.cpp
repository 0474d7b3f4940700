/*
 * Checks which styled ranges render_editor_spans reports for a Markdown text, in what order, and
 * for which texts it reports none. The table test turns the spans into short strings through spans
 * and describe, so that expected results can be written as literals and the order is compared too.
 * The other two tests read the spans directly: one for the level cap of nested quotes, one for
 * long texts, which repeat builds.
 */
#include "common/markdown/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markdown {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Level, number and URL are appended only when set, so an optional value that is missing or
// unexpected fails the comparison as well. The second item of the numbered list below reads
// "orderedListItem[5,16) L0 #8".
std::string describe(const MarkdownStyledSpan& s) {
  // Indexed by the numeric value of the style, so the names must stand in the order of the
  // enumerators; a new style needs its name at the matching position.
  static const char* const kStyles[] = {"bold",    "italic",  "strikethrough", "header1", "header2", "header3",
                                        "header4", "header5", "header6",       "code",    "codeBlock", "link",
                                        "orderedListItem", "unorderedListItem", "blockquote", "marker"};
  std::string out = std::string(kStyles[static_cast<int>(s.style)]) + "[" + std::to_string(s.start) + "," +
                    std::to_string(s.end) + ")";
  if (s.level) out += " L" + std::to_string(*s.level);
  if (s.number) out += " #" + std::to_string(*s.number);
  if (s.url) out += " " + *s.url;
  return out;
}

std::vector<std::string> spans(std::string_view text) {
  std::vector<std::string> out;
  for (const MarkdownStyledSpan& s : render_editor_spans(text)) out.push_back(describe(s));
  return out;
}

TEST(RenderEditorSpans, SpansInTheOrderElementsEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> spans;
  };
  // Positions are UTF-16 units with exclusive ends. In the nested list case the second item starts
  // at 5 and its bullet at 13; the bullet ends first, so its spans come before those of the item
  // [5,16) around it. In the U+1F600 case the character counts two units and the space one, which
  // puts the italic at 3.
  const Case kCases[] = {
      {"empty note", "", {}},
      {"bold: its markers, then itself", "**bold**", {"marker[0,2)", "marker[6,8)", "bold[0,8)"}},
      {"italic and strikethrough", "_a_ ~~s~~",
       {"marker[0,1)", "marker[2,3)", "italic[0,3)", "marker[4,6)", "marker[7,9)", "strikethrough[4,9)"}},
      {"a single tilde strikes through, without markers", "~a~", {"strikethrough[0,3)"}},
      {"header", "## T", {"marker[0,3)", "header2[0,4) L2"}},
      {"code span and fenced code block", "`c`\n\n```\nx\n```",
       {"marker[0,1)", "marker[2,3)", "code[0,3)", "marker[5,9)", "marker[10,14)", "codeBlock[5,14)"}},
      {"numbered list from 7, with a nested bullet list", "7. a\n8. b\n   - c",
       {"marker[0,3)", "orderedListItem[0,4) L0 #7", "marker[13,15)", "unorderedListItem[13,16) L1",
        "marker[5,8)", "orderedListItem[5,16) L0 #8"}},
      {"an item's number marker is found by its counter", "1. a\n1. b",
       {"marker[0,3)", "orderedListItem[0,4) L0 #1", "orderedListItem[5,9) L0 #2"}},
      {"a ')' delimiter gets a marker over the digits", "1) a", {"marker[0,1)", "orderedListItem[0,4) L0 #1"}},
      {"link with its three markers", "[l](https://e.com)",
       {"marker[0,1)", "marker[2,4)", "marker[17,18)", "link[0,18) https://e.com"}},
      {"a bare host name opens as https", "[d](bank.example)",
       {"marker[0,1)", "marker[2,4)", "marker[16,17)", "link[0,17) https://bank.example"}},
      {"an e-mail autolink", "<a@b.c>", {"link[0,7) mailto:a@b.c"}},
      {"fragments and other schemes get nothing; the bold around them stays", "**[f](#x)** [g](ftp://x)",
       {"marker[0,2)", "marker[9,11)", "bold[0,11)"}},
      {"bold in a link in a quote: inner elements first", "> [**x**](https://e.com)",
       {"marker[3,5)", "marker[6,8)", "bold[3,8)", "marker[2,3)", "marker[8,10)", "marker[23,24)",
        "link[2,24) https://e.com", "marker[0,2)", "blockquote[0,24) L0"}},
      {"nested quotes repeat the outer prefix markers", "> > a\n> > b",
       {"marker[2,4)", "marker[6,8)", "blockquote[2,11) L1", "marker[0,2)", "marker[6,8)", "blockquote[0,11) L0"}},
      {"a character above U+FFFF shifts spans by two", "\U0001F600 *a*", {"marker[3,4)", "marker[5,6)", "italic[3,6)"}},
      // A made-up https address is opened only when it is safe itself.
      {"a host name that hides a user name", "[x](bank.example@attacker.example)", {}},
      {"a destination with a space", "[x](<a b.com>)", {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(spans(c.text), c.spans) << c.name;
}

TEST(RenderEditorSpans, QuoteLevelsAreCappedAt255) {
  const std::vector<MarkdownStyledSpan> out = render_editor_spans(repeat("> ", 300) + "a");
  std::vector<std::uint8_t> levels;
  for (const MarkdownStyledSpan& s : out) {
    if (s.style == MarkdownSpanStyle::blockquote) levels.push_back(*s.level);
  }
  // Stops the test on a wrong count, because the checks below index into the vector.
  ASSERT_EQ(levels.size(), 300u);
  EXPECT_EQ(levels.front(), 255);  // the innermost, at depth 299, ends first
  // Index i holds depth 299 - i. Index 44 is depth 255, which needs no capping, and index 45 is
  // depth 254, so the first 45 entries read 255.
  EXPECT_EQ(levels[299 - 255], 255);
  EXPECT_EQ(levels[300 - 255], 254);
  EXPECT_EQ(levels.back(), 0);
}

TEST(RenderEditorSpans, NoSpansForNotesCmarkWouldTakeTooLongOn) {
  // The bold prefix would give spans, so an empty result shows that the text was refused. It adds
  // 6 bytes: 262150 are refused here, while exactly 262144 are accepted below.
  EXPECT_TRUE(render_editor_spans("**a** " + repeat("a", 262144)).empty());  // above the input limit
  EXPECT_FALSE(render_editor_spans("**a** " + repeat("a", 262138)).empty());
  // 5 bytes taken 52428 times make 262140, and the next two texts have 262140 and 262141, so all
  // three stay within the length accepted above.
  EXPECT_TRUE(render_editor_spans(repeat("a <? ", 52428)).empty());
  EXPECT_TRUE(render_editor_spans(repeat("a <!X ", 43690)).empty());
  EXPECT_TRUE(render_editor_spans(repeat("a <![CDATA[", 23831)).empty());
}

}  // namespace
}  // namespace markdown
