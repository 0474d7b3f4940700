/*
 * Checks parse_markdown_document through two tables of notes. The first test flattens a parsed
 * document into one line of text with the tree functions, so an expected value shows structure,
 * positions and attributes together, while ids and parent links are compared during the same walk.
 * The second uses repeat to build notes that sit on a limit or just past it, and compares both the
 * kind and the full message of the error. It also holds notes that break two limits at once, which
 * fixes the order in which limits are reported.
 */
#include "common/markdown/parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace markdown {
namespace {

using K = MarkdownError::Kind;

// Joins n copies of s. The limit cases rely on the exact size this gives: 131073 copies of "> "
// make 262146 bytes.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The enum's numeric value is the index, so the names have to stand in the order in which
// MarkdownNodeKind declares its kinds. A kind added or moved there needs the same change here, or
// the expected trees name the wrong nodes.
const char* kind_text(MarkdownNodeKind kind) {
  static const char* const kNames[] = {"paragraph", "heading",   "text",       "strong",      "emphasis",
                                       "strikethrough", "inlineCode", "codeBlock", "link",      "blockquote",
                                       "orderedList", "unorderedList", "listItem", "thematicBreak"};
  return kNames[static_cast<int>(kind)];
}

// kind[start,end) with its attributes and {children}; checks ids and parents on the way.
std::string tree(const MarkdownDocument& doc, std::uint32_t id) {
  // at() throws for an id outside the list, so a bad child id fails the test instead of reading
  // past the end.
  const MarkdownNode& n = doc.nodes.at(id);
  // The checks in here are EXPECT and not ASSERT, because a fatal assertion returns without a
  // value and this function returns a string.
  EXPECT_EQ(n.id, id);
  std::string out = std::string(kind_text(n.kind)) + "[" + std::to_string(n.start) + "," + std::to_string(n.end) + ")";
  // Optional attributes are printed only when set, so an expected tree without one also asserts
  // that it is absent.
  if (n.level) out += " level=" + std::to_string(*n.level);
  if (n.startNumber) out += " start=" + std::to_string(*n.startNumber);
  if (n.language) out += " language=" + *n.language;
  if (n.title) out += " title=" + *n.title;
  if (n.safeLink) out += " safe=" + n.safeLink->href;
  if (n.unsafeLink) out += " unsafe=" + n.unsafeLink->raw;
  if (n.text) {
    out += " \"";
    // A newline is printed as a backslash and an n. The expected trees are raw strings, where \n
    // is those same two characters.
    for (char c : *n.text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    out += "\"";
  }
  if (!n.children.empty()) {
    out += " {";
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      // Each child must name this node as its parent, so the links are checked in both directions.
      EXPECT_EQ(doc.nodes.at(n.children[i]).parentId, std::optional<std::uint32_t>(id));
      out += (i ? ", " : "") + tree(doc, n.children[i]);
    }
    out += "}";
  }
  return out;
}

// Parses the note and prints its root nodes with a space between them. A failed parse becomes a
// line starting with "error: ", which then shows up in the comparison as an ordinary mismatch.
std::string tree(std::string_view text) {
  auto doc = parse_markdown_document(text);
  if (!doc) return "error: " + doc.error().text;
  std::string out;
  for (std::uint32_t id : doc->root) {
    // A root node carries no parent at all, rather than some reserved id.
    EXPECT_FALSE(doc->nodes.at(id).parentId.has_value());
    out += (out.empty() ? "" : " ") + tree(*doc, id);
  }
  return out;
}

TEST(ParseMarkdownDocument, NodesFromEvents) {
  struct Case {
    const char* name;
    std::string text;
    std::string tree;
  };
  // Ranges are half-open and count UTF-16 units of the source, syntax included. In the headings
  // case the first line takes 12 units and two newlines follow, so the paragraph starts at 14. In
  // the emoji case the character takes two units and the space one, so the strong node starts at
  // 3.
  const Case kCases[] = {
      {"empty note", "", ""},
      {"inline HTML is glued into the text around it", "a <b> c",
       R"(paragraph[0,7) {text[0,7) "a <b> c"})"},
      {"a soft break is a text of its own", "a\nb",
       R"(paragraph[0,3) {text[0,1) "a", text[1,2) "\n", text[2,3) "b"})"},
      {"headings, emphasis and code spans", "## T *e* `c`\n\n~~s~~ **b**",
       R"(heading[0,12) level=2 {text[3,5) "T ", emphasis[5,8) {text[6,7) "e"}, text[8,9) " ", inlineCode[9,12) "c"} )"
       R"(paragraph[14,25) {strikethrough[14,19) {text[16,17) "s"}, text[19,20) " ", strong[20,25) {text[22,23) "b"}})"},
      {"fenced code keeps the whole info string", "```text two\nx\ny\n```",
       R"(codeBlock[0,19) language=text two "x\ny\n")"},
      {"indented code has no language", "    x",
       R"(codeBlock[4,5) "x\n")"},
      {"links carry their class and a non-empty title", "[a](https://e.com \"t\") [b](e.com \"\")",
       R"(paragraph[0,36) {link[0,22) title=t safe=https://e.com {text[1,2) "a"}, text[22,23) " ", )"
       R"(link[23,36) unsafe=e.com {text[24,25) "b"}})"},
      {"an image makes no node; its text joins the paragraph", "a ![alt *b*](i.png) c",
       R"(paragraph[0,21) {text[0,2) "a ", text[4,8) "alt ", emphasis[8,11) {text[9,10) "b"}, text[19,21) " c"})"},
      {"ordered list from 3, tight items hold their text", "3. a\n4. b",
       R"(orderedList[0,9) start=3 {listItem[0,4) {text[3,4) "a"}, listItem[5,9) {text[8,9) "b"}})"},
      {"loose list items keep their paragraphs", "- a\n\n- b",
       R"(unorderedList[0,8) {listItem[0,4) {paragraph[2,3) {text[2,3) "a"}}, listItem[5,8) {paragraph[7,8) {text[7,8) "b"}}})"},
      {"brackets around a space stay text: no task lists", "- [ ] t",
       R"(unorderedList[0,7) {listItem[0,7) {text[2,7) "[ ] t"}})"},
      {"block quote and thematic break", "> q\n\n***",
       R"(blockquote[0,3) {paragraph[2,3) {text[2,3) "q"}} thematicBreak[5,8))"},
      {"a character above U+FFFF moves later positions by two", "\U0001F600 **a**",
       "paragraph[0,8) {text[0,3) \"\U0001F600 \", strong[3,8) {text[5,6) \"a\"}}"},
      {"an e-mail autolink is a safe mailto link", "<a@b.c>",
       R"(paragraph[0,7) {link[0,7) safe=mailto:a@b.c {text[1,6) "a@b.c"}})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(tree(c.text), c.tree) << c.name;
}

// Pairs of cases pin a limit from both sides, the last value that parses and the first that fails.
// Depth counts the paragraph as a block too, so 31 quotes around it make 32.
TEST(ParseMarkdownDocument, LimitsAtTheirBoundariesAndInTheirOrder) {
  // Scanning cost of n copies of "a <? ": each unclosed opener scans to the end.
  auto unclosed_scan = [](std::uint64_t n) {
    // Sixty-four bits are needed: for the 52428 copies used below the sum is above six billion.
    std::uint64_t total = 0;
    // A copy is 5 bytes with its '<' at offset 2, so opener k scans 5n - (5k + 2) bytes. For n = 2
    // that is 8 + 3 = 11.
    for (std::uint64_t k = 0; k < n; ++k) total += 5 * n - (5 * k + 2);
    return total;
  };
  struct Case {
    const char* name;
    std::string text;
    std::optional<K> kind;  // none: parses
    std::string message;
  };
  // Sizes are chosen so that the intended limit decides. With 19968 breaks, the 33rd quote would
  // be node 20001 and also depth 33, and depth has to win. The 131071 letters in a fence reach
  // 131072 bytes with their newline. The 52428 unclosed openers take 262140 bytes, just under the
  // input limit, so the scanning limit is the one that refuses them.
  const Case kCases[] = {
      {"input of 262144 bytes", repeat("a", 262144), std::nullopt, ""},
      {"input of 262145 bytes", repeat("a", 262145), K::DocumentTooLarge, "Markdown input is 262145 bytes, maximum is 262144"},
      {"the size comes first", repeat("> ", 131073), K::DocumentTooLarge, "Markdown input is 262146 bytes, maximum is 262144"},
      {"a paragraph in 31 quotes: depth 32", repeat("> ", 31) + "a", std::nullopt, ""},
      {"a paragraph in 32 quotes: depth 33", repeat("> ", 32) + "a", K::TooDeep, "Markdown block depth exceeds 32"},
      {"32 nested strong", repeat("*", 64) + "a" + repeat("*", 64), std::nullopt, ""},
      {"33 nested strong", repeat("*", 66) + "a" + repeat("*", 66), K::TooDeep, "Markdown inline depth exceeds 32"},
      {"20000 nodes", repeat("***\n", 20000), std::nullopt, ""},
      {"20001 nodes", repeat("***\n", 20001), K::TooManyNodes, "Markdown document has more than 20000 nodes"},
      {"depth before the node limit", repeat("***\n", 19968) + repeat("> ", 33) + "a", K::TooDeep,
       "Markdown block depth exceeds 32"},
      {"link address of 2048 bytes", "[a](" + repeat("x", 2048) + ")", std::nullopt, ""},
      {"link address of 2049 bytes", "[a](" + repeat("x", 2049) + ")", K::PayloadTooLarge,
       "Link URL is 2049 bytes, maximum is 2048"},
      {"link title of 512 bytes", "[a](x \"" + repeat("t", 512) + "\")", std::nullopt, ""},
      {"link title of 513 bytes", "[a](x \"" + repeat("t", 513) + "\")", K::PayloadTooLarge,
       "Link title is 513 bytes, maximum is 512"},
      {"the address before the title", "[a](" + repeat("x", 2049) + " \"" + repeat("t", 513) + "\")",
       K::PayloadTooLarge, "Link URL is 2049 bytes, maximum is 2048"},
      {"code block of 131072 bytes", "```\n" + repeat("a", 131071) + "\n```", std::nullopt, ""},
      {"code block of 131073 bytes", "```\n" + repeat("a", 131072) + "\n```", K::PayloadTooLarge,
       "Code block is 131073 bytes, maximum is 131072"},
      {"closed processing instructions cost little", repeat("<?x?> ", 40000), std::nullopt, ""},
      {"unclosed processing instructions are refused before cmark runs", repeat("a <? ", 52428), K::PayloadTooLarge,
       "Markdown inline HTML needs " + std::to_string(unclosed_scan(52428)) + " bytes of scanning, maximum is 33554432"},
  };
  for (const Case& c : kCases) {
    auto doc = parse_markdown_document(c.text);
    if (!c.kind) {
      EXPECT_TRUE(doc.has_value()) << c.name << ": " << (doc ? "" : doc.error().text);
      continue;
    }
    // This has to be fatal, because reading error() from a result that holds a document is
    // undefined. It ends the test, so later cases do not run after such a failure.
    ASSERT_FALSE(doc.has_value()) << c.name;
    EXPECT_EQ(doc.error().kind, *c.kind) << c.name;
    EXPECT_EQ(doc.error().text, c.message) << c.name;
  }
}

}  // namespace
}  // namespace markdown
