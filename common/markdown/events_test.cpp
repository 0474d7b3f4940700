/*
 * Runs the event walk over short notes and checks the byte ranges it reports. walk() drains one
 * MarkdownEvents into tag and range pairs, and describe() turns such pairs into printable lines by
 * slicing the note, so the table test can compare two strings that read well on failure. The
 * UTF-16 test passes the same pairs through a position table, and the nesting test reads the
 * events directly because it needs the exits that walk() drops. The scan cost test stands apart:
 * it calls a plain function on text and uses no events.
 */
#include "common/markdown/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/markdown/utf16.h"

namespace markdown {
namespace {

using T = EventTag;

// An event as the note's bytes it covers: its tag, its first byte and its text.
struct Expected {
  EventTag tag;
  std::uint32_t start;
  // The size of this view gives the range's end, so a view holding a NUL needs an explicit length:
  // a bare literal would stop at the first one and shorten the range.
  std::string_view covers;
};

// The enumerator's numeric value is the index, so the names must stay in the order of EventTag. A
// tag added to the enum needs its name at the same place here, or later tags print wrongly and the
// last one reads past the array.
const char* tag_name(EventTag tag) {
  static const char* const kNames[] = {"paragraph", "heading", "block_quote", "list", "item", "code_block",
                                       "html_block", "thematic_break", "text", "soft_break", "hard_break",
                                       "code", "html_inline", "emphasis", "strong", "strikethrough", "link", "image"};
  return kNames[static_cast<int>(tag)];
}

// "tag [start,end) covers" for every enter and leaf event, one per line.
std::string describe(std::string_view text, const std::vector<std::pair<EventTag, ByteRange>>& events) {
  std::string out;
  for (const auto& [tag, r] : events) {
    out += std::string(tag_name(tag)) + " [" + std::to_string(r.start) + "," + std::to_string(r.end) + ") \"";
    // A line feed is written as a backslash and an n, which keeps each event on one line of the
    // output even when its range spans several lines of the note.
    for (char c : text.substr(r.start, r.end - r.start)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    out += "\"\n";
  }
  return out;
}

std::vector<std::pair<EventTag, ByteRange>> walk(std::string_view text) {
  std::vector<std::pair<EventTag, ByteRange>> out;
  MarkdownEvents events(text);
  // An event is valid only until the next call, so its tag and range are copied out rather than
  // the pointer kept.
  while (const Event* e = events.next()) {
    // An exit repeats its enter's range, so leaving it out loses no range. What remains is in
    // document order, with a parent ahead of its children.
    if (e->phase != EventPhase::exit) out.emplace_back(e->tag, e->range);
  }
  return out;
}

TEST(MarkdownEvents, RangesCoverEachElementInTheNote) {
  struct Case {
    const char* name;
    // An owning string built with an explicit length can carry NUL bytes, which the 13-byte NUL
    // case depends on.
    std::string text;
    std::vector<Expected> events;
  };
  // Offsets count bytes of the whole note, container prefixes included. In "> 10. a\n>\tb *c*" the
  // letter a is byte 6 and b is byte 10, so the soft break between them covers [7,10): the line
  // feed, the quote sign and the tab. Delimiters belong to their element: in "***a***" the
  // emphasis is [0,7), the strong inside it [1,6) and the text [3,4).
  const Case kCases[] = {
      {"code span with its backticks", "a `b` ``c`d``",
       {{T::paragraph, 0, "a `b` ``c`d``"}, {T::text, 0, "a "}, {T::code, 2, "`b`"}, {T::text, 5, " "},
        {T::code, 6, "``c`d``"}}},
      {"code span over two lines", "a `b\nc` d",
       {{T::paragraph, 0, "a `b\nc` d"}, {T::text, 0, "a "}, {T::code, 2, "`b\nc`"}, {T::text, 7, " d"}}},
      {"link over two lines", "[e\nf](http://x) g",
       {{T::paragraph, 0, "[e\nf](http://x) g"}, {T::link, 0, "[e\nf](http://x)"}, {T::text, 1, "e"},
        {T::soft_break, 2, "\n"}, {T::text, 3, "f"}, {T::text, 15, " g"}}},
      {"autolink in a block quote", "> <http://a.b>",
       {{T::block_quote, 0, "> <http://a.b>"}, {T::paragraph, 2, "<http://a.b>"}, {T::link, 2, "<http://a.b>"},
        {T::text, 3, "http://a.b"}}},
      {"autolink in a list item, after text", "- x <http://a.b>",
       {{T::list, 0, "- x <http://a.b>"}, {T::item, 0, "- x <http://a.b>"}, {T::text, 2, "x "},
        {T::link, 4, "<http://a.b>"}, {T::text, 5, "http://a.b"}}},
      {"lazy continuation line of a quote", "> a\nb *c*",
       {{T::block_quote, 0, "> a\nb *c*"}, {T::paragraph, 2, "a\nb *c*"}, {T::text, 2, "a"},
        {T::soft_break, 3, "\n"}, {T::text, 4, "b "}, {T::emphasis, 6, "*c*"}, {T::text, 7, "c"}}},
      {"extra-indented continuation line", "a\n   b *c*",
       {{T::paragraph, 0, "a\n   b *c*"}, {T::text, 0, "a"}, {T::soft_break, 1, "\n   "}, {T::text, 5, "b "},
        {T::emphasis, 7, "*c*"}, {T::text, 8, "c"}}},
      {"NUL bytes", std::string("a\0b *c*\0\n\0*d*", 13),
       {{T::paragraph, 0, std::string_view("a\0b *c*\0\n\0*d*", 13)}, {T::text, 0, std::string_view("a\0b ", 4)},
        {T::emphasis, 4, "*c*"}, {T::text, 5, "c"}, {T::text, 7, std::string_view("\0", 1)},
        {T::soft_break, 8, "\n"}, {T::text, 9, std::string_view("\0", 1)}, {T::emphasis, 10, "*d*"},
        {T::text, 11, "d"}}},
      {"CR LF line ends", "a\r\nb *c*\r\n\r\n# h\r\n",
       {{T::paragraph, 0, "a\r\nb *c*"}, {T::text, 0, "a"}, {T::soft_break, 1, "\r\n"}, {T::text, 3, "b "},
        {T::emphasis, 5, "*c*"}, {T::text, 6, "c"}, {T::heading, 12, "# h"}, {T::text, 14, "h"}}},
      {"tab split between a quote and lazy content", "> 10. a\n>\tb *c*",
       {{T::block_quote, 0, "> 10. a\n>\tb *c*"}, {T::list, 2, "10. a\n>\tb *c*"}, {T::item, 2, "10. a\n>\tb *c*"},
        {T::text, 6, "a"}, {T::soft_break, 7, "\n>\t"}, {T::text, 10, "b "}, {T::emphasis, 12, "*c*"},
        {T::text, 13, "c"}}},
      {"backslash and two-space hard breaks", "a\\\nb *c*  \nd",
       {{T::paragraph, 0, "a\\\nb *c*  \nd"}, {T::text, 0, "a"}, {T::hard_break, 1, "\\\n"}, {T::text, 3, "b "},
        {T::emphasis, 5, "*c*"}, {T::text, 6, "c"}, {T::text, 8, "  "},  // cmark's empty text
        {T::hard_break, 10, "\n"}, {T::text, 11, "d"}}},
      {"bold, italic and strikethrough", "**a** _b_ ~~c~~",
       {{T::paragraph, 0, "**a** _b_ ~~c~~"}, {T::strong, 0, "**a**"}, {T::text, 2, "a"}, {T::text, 5, " "},
        {T::emphasis, 6, "_b_"}, {T::text, 7, "b"}, {T::text, 9, " "}, {T::strikethrough, 10, "~~c~~"},
        {T::text, 12, "c"}}},
      {"emphasis sharing delimiter runs", "***a*** **x*",
       {{T::paragraph, 0, "***a*** **x*"}, {T::emphasis, 0, "***a***"}, {T::strong, 1, "**a**"}, {T::text, 3, "a"},
        {T::text, 7, " *"}, {T::emphasis, 9, "*x*"}, {T::text, 10, "x"}}},
      {"headings: ATX with closing signs, setext", "# T #\n\nSet\n===",
       {{T::heading, 0, "# T #"}, {T::text, 2, "T"}, {T::heading, 7, "Set\n==="}, {T::text, 7, "Set"}}},
      {"setext heading closed by the next line (cmark ends it there)", "A\nB\n---\n> q",
       {{T::heading, 0, "A\nB\n---"}, {T::text, 0, "A"}, {T::soft_break, 1, "\n"}, {T::text, 2, "B"},
        {T::block_quote, 8, "> q"}, {T::paragraph, 10, "q"}, {T::text, 10, "q"}}},
      {"paragraph after a link reference definition", "[r]: /u\nx [r]",
       {{T::paragraph, 8, "x [r]"}, {T::text, 8, "x "}, {T::link, 10, "[r]"}, {T::text, 11, "r"}}},
      {"image inside a link", "[![i](j)](k)",
       {{T::paragraph, 0, "[![i](j)](k)"}, {T::link, 0, "[![i](j)](k)"}, {T::image, 1, "![i](j)"}, {T::text, 3, "i"}}},
      {"tight and loose lists", "- a\n- b\n\n1. c\n\n2. d",
       {{T::list, 0, "- a\n- b\n"}, {T::item, 0, "- a"}, {T::text, 2, "a"}, {T::item, 4, "- b\n"}, {T::text, 6, "b"},
        {T::list, 9, "1. c\n\n2. d"}, {T::item, 9, "1. c\n"}, {T::paragraph, 12, "c"}, {T::text, 12, "c"},
        {T::item, 15, "2. d"}, {T::paragraph, 18, "d"}, {T::text, 18, "d"}}},
      {"code blocks and HTML", "```js x\nc\n```\n<div>\n\n***",
       {{T::code_block, 0, "```js x\nc\n```"}, {T::html_block, 14, "<div>"}, {T::thematic_break, 21, "***"}}},
  };
  for (const Case& c : kCases) {
    std::vector<std::pair<EventTag, ByteRange>> expected;
    for (const Expected& e : c.events) {
      // The end is derived from the covered text: a code span at 2 covering three bytes becomes
      // [2,5).
      expected.emplace_back(e.tag, ByteRange{e.start, e.start + static_cast<std::uint32_t>(e.covers.size())});
    }
    // Both sides go through describe() with the same note, so they differ only where a tag, a
    // range or the order of events differs.
    EXPECT_EQ(describe(c.text, walk(c.text)), describe(c.text, expected)) << c.name;
  }
}

// An emoji here takes four bytes but two UTF-16 units, and the accented letter two bytes but one
// unit, so byte and unit offsets drift apart along the note. The bold text, at bytes [5,10), has
// to come out as units [3,8).
TEST(MarkdownEvents, RangesInUtf16AfterCharactersAboveTheBasicPlane) {
  // What both consumers report: the adapter's byte ranges through the UTF-16 table.
  const std::string text = "\U0001F600 **a** `\U0001F600`\n\n> \u00E9 [l](http://x)";
  const Utf16Positions utf16(text);
  std::vector<std::pair<EventTag, std::pair<std::uint32_t, std::uint32_t>>> got;
  // Start and end are converted separately, since the width of a range changes too whenever it
  // holds a character outside ASCII.
  for (const auto& [tag, r] : walk(text)) got.push_back({tag, {utf16(r.start), utf16(r.end)}});
  const std::vector<std::pair<EventTag, std::pair<std::uint32_t, std::uint32_t>>> expected = {
      {T::paragraph, {0, 13}}, {T::text, {0, 3}},    {T::strong, {3, 8}},     {T::text, {5, 6}},
      {T::text, {8, 9}},       {T::code, {9, 13}},   {T::block_quote, {15, 32}}, {T::paragraph, {17, 32}},
      {T::text, {17, 19}},     {T::link, {19, 32}},  {T::text, {20, 21}},
  };
  EXPECT_EQ(got, expected);
}

// No exact ranges are fixed here, only what must hold for whatever cmark reports: start not after
// end, end within the note, both on character starts, and each range inside its parent's.
TEST(MarkdownEvents, RangesStayInsideTheirParentsOnHostileInput) {
  // The inputs mix what makes positions hard to map back: overlapping or unclosed delimiters,
  // NULs, a leading byte order mark, and tabs next to container prefixes.
  const std::string kInputs[] = {
      "x ~~a~~b ~~~c~~~ ~d~~",  // cmark merges text with a stale end here
      std::string("> \0\0[a\n\0](b)\0", 14),
      "*a** b ***c* d**",
      "[a\n[b] c](d)\n*e\nf*",
      "\xEF\xBB\xBF# bom\n\ntext",
      "- a\n\n\t\tcode\n> >\t\tb\n\t> c",
  };
  for (const std::string& text : kInputs) {
    // A stack of the ranges of the nodes entered but not yet left, innermost last. Checking
    // against the innermost one is enough, because that one was itself checked against its own
    // parent.
    std::vector<ByteRange> open;
    MarkdownEvents events(text);
    while (const Event* e = events.next()) {
      const ByteRange r = e->range;
      ASSERT_LE(r.start, r.end) << describe(text, walk(text));
      ASSERT_LE(r.end, text.size());
      ASSERT_TRUE(is_char_boundary(text, r.start) && is_char_boundary(text, r.end));
      // The stack is empty for top-level blocks, which have no parent to compare with.
      if (!open.empty()) {
        EXPECT_GE(r.start, open.back().start) << describe(text, walk(text));
        EXPECT_LE(r.end, open.back().end) << describe(text, walk(text));
      }
      // The push comes after the checks, so an enter is measured against its parent and not
      // against itself. An exit is measured against its own enter's range before that is popped.
      if (e->phase == EventPhase::enter) open.push_back(r);
      if (e->phase == EventPhase::exit) open.pop_back();
    }
  }
}

TEST(InlineHtmlScanCost, CountsEachOpenerToItsCloserOrTheParagraphEnd) {
  struct Case {
    std::string_view text;
    std::uint64_t cost;
  };
  // A closed opener costs its whole span, closer included: "<?x?>" is 5. An unclosed one stops
  // where the blank line starts, so "<?a\n\nb" counts the three characters and their line feed, 4.
  // A closer that comes after a blank line does not match, which is why the case with blanks
  // before "?>" also costs 4.
  const Case kCases[] = {
      {"", 0},
      {"<a href=x> <!-- c --> <!1", 0},  // none of the costly openers
      {"<?x?>", 5},
      {"<?x", 3},
      {"<?a\n\nb", 4},        // an unclosed one scans to the blank line
      {"<?a\n \t\n?>", 4},    // a line of blanks is blank too
      {"<!X y> <!X", 9},      // 6 closed, then 3 to the end
      {"<![CDATA[ x ]]>", 15},
      {"<? <? ?>", 8},        // the second lies inside the first one's span
      {"a <? a <? a <? ", 24},  // 13 + 8 + 3: each unclosed one to the end
  };
  for (const Case& c : kCases) EXPECT_EQ(inline_html_scan_cost(c.text), c.cost) << c.text;
}

}  // namespace
}  // namespace markdown
