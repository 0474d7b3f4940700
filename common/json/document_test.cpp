/*
 * Exercises the reader through json::parse alone and compares the offsets in the tree with the
 * source text. Trees come from parsed(), for texts that must be readable, while failure() reduces
 * a result to one string so that faults and successes can be compared alike. A Document only
 * refers to its text, so the tests keep that text in a local string or a literal for as long as
 * the tree is used.
 */
#include "common/json/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json {
namespace {

Document parsed(std::string_view text, std::size_t depth = 8) {
  // The braces fill ParseOptions in declaration order: 1048576 bytes at most, the nesting limit,
  // and no quoting of content.
  auto d = parse(text, {1 << 20, depth, false});
  EXPECT_TRUE(d) << text << ": " << (d ? "" : d.error());
  return std::move(*d);
}

std::string failure(std::string_view text, bool quote_content, std::size_t depth = 8) {
  auto d = parse(text, {1 << 20, depth, quote_content});
  // Success becomes the word "parsed", so a text that unexpectedly parses shows up as a plain
  // string mismatch.
  return d ? "parsed" : d.error();
}

TEST(JsonDocument, MembersInOrderWithDuplicatesAndTheirPlaces) {
  const std::string text = R"( {"b": 1, "a" :[true, null, -2, 1.5e3, "x\"y"], "b":"z\u00e9", "k\nz":{}} )";
  const Document d = parsed(text);
  const Node& root = d.root();
  ASSERT_EQ(root.kind(), Kind::Object);
  EXPECT_EQ(root.start(), 1u);
  // One blank stands before the opening brace and one after the closing brace, so the start is 1
  // and the end, just past the brace, is one byte short of the size.
  EXPECT_EQ(root.end(), text.size() - 1);
  std::vector<std::string> keys;
  std::vector<const Node*> members;
  d.each_child(root, [&](const Node& m) {
    keys.emplace_back(d.key(m));
    members.push_back(&m);
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b", "k\nz"}));
  ASSERT_EQ(root.children(), 4u);
  EXPECT_EQ(members[0]->kind(), Kind::Unsigned);
  EXPECT_EQ(members[0]->unsigned_value(), 1u);
  EXPECT_EQ(text.substr(0, members[0]->key_end()), R"( {"b")");
  // The lexer had already read the comma when it reported this number; the prefix shows that the
  // end was moved back to just after the digit.
  EXPECT_EQ(text.substr(0, members[0]->end()), R"( {"b": 1)");
  EXPECT_EQ(d.raw(*members[1]), R"([true, null, -2, 1.5e3, "x\"y"])");
  std::vector<Kind> kinds;
  d.each_child(*members[1], [&](const Node& e) { kinds.push_back(e.kind()); });
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Boolean, Kind::Null, Kind::Integer, Kind::Float, Kind::String}));
  d.each_child(*members[1], [&](const Node& e) {
    if (e.kind() == Kind::Integer) {
      EXPECT_EQ(e.integer(), -2);
    }
    if (e.kind() == Kind::Float) {
      EXPECT_EQ(d.text(e), "1.5e3");
    }
    if (e.kind() == Kind::String) {
      EXPECT_EQ(d.text(e), "x\"y");
      // The end lies past the closing quote, although the value itself has no quotes.
      EXPECT_EQ(text.substr(0, e.end()).back(), '"');
    }
  });
  // The escape decodes to two UTF-8 bytes that do not occur in the source, so this value is read
  // from the arena.
  EXPECT_EQ(d.text(*members[2]), "z\xC3\xA9");
  EXPECT_EQ(members[3]->children(), 0u);
  // In the raw literal the `\n` of the last name is a backslash and a letter, not a line feed, so
  // the text is one line and the column equals the offset.
  EXPECT_EQ(d.position(members[3]->key_end()), " at line 1, column " + std::to_string(members[3]->key_end()));
  // Offset 2 is the very start of the third line, where the distance 0 is raised to column 1;
  // offset 4 lies two bytes further, giving column 2.
  EXPECT_EQ(parsed("\n\n  7").position(2), " at line 3, column 1");
  EXPECT_EQ(parsed("\n\n  7").position(4), " at line 3, column 2");
}

TEST(JsonDocument, TextsWithoutEscapesStayInTheSource) {
  const std::string text = R"(["plain", "esc\naped", "\\\\"])";
  const Document d = parsed(text);
  std::vector<std::string> values;
  d.each_child(d.root(), [&](const Node& e) { values.emplace_back(d.text(e)); });
  // The last value also stays in the source, since its two decoded backslashes equal the last two
  // of the four raw ones. The limit below allows the array and three strings, 4 nodes as reserved
  // from one bracket and two commas, plus 64 bytes of arena.
  EXPECT_EQ(values, (std::vector<std::string>{"plain", "esc\naped", "\\\\"}));
  // Only the escaped text needs the arena.
  EXPECT_LE(d.footprint(), 4 * sizeof(Node) + 64);
}

TEST(JsonDocument, Failures) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;    // the reason with content allowed
    std::string redacted;  // without
  };
  // The first text has 20 bytes, and column 21 counts the read that met the end. The quoted part
  // can reach back before the faulty token, as '{} x' shows, so the whole tail has to go. Where a
  // message has no such tail, both expectations are the same.
  const Case kCases[] = {
      {"truncated inside a password", R"({"password":"hunter2)",
       "parse error at line 1, column 21: syntax error while parsing value - invalid string: missing closing quote; "
       "last read: '\"hunter2'",
       "parse error at line 1, column 21: syntax error while parsing value - invalid string: missing closing quote"},
      {"bad literal before an expectation", R"({"a":tru})",
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal; last read: '\"a\":tru}'",
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal"},
      {"bad key", R"({secret:1})",
       "parse error at line 1, column 2: syntax error while parsing object key - invalid literal; last read: '{s'; "
       "expected string literal",
       "parse error at line 1, column 2: syntax error while parsing object key - invalid literal; expected string "
       "literal"},
      {"trailing character", "{} x",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: '{} x'; "
       "expected "
       "end of input",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; expected end of input"},
      {"second value", "{} {}",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; expected end of input",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; expected end of input"},
      {"empty", "",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"ill-formed UTF-8", "[\"\xFF\"]",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
       "last "
       "read: '\"\xFF'",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      {"too deep", "[[[[[[[[[1]]]]]]]]]", "nesting deeper than 8 levels at line 1, column 9",
       "nesting deeper than 8 levels at line 1, column 9"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(failure(c.text, true), c.quoted) << c.name;
    EXPECT_EQ(failure(c.text, false), c.redacted) << c.name;
  }
  // Eight levels are exactly the limit, against the nine of the last case above.
  EXPECT_EQ(failure("[[[[[[[[1]]]]]]]]", false), "parsed");
  // Whitespace after the value does not count as trailing content.
  EXPECT_EQ(failure(" \t\r\n{}\n ", false), "parsed");
  // The text is valid JSON, so only the length check, 3 bytes against 2, can refuse it.
  auto big = parse("[1]", {2, 8, false});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "text of 3 bytes exceeds the limit of 2 bytes");
}

TEST(JsonDocument, KindsAndDescriptions) {
  // The last string has 50 bytes, over the 40 that a description shows, so it is cut and the dots
  // follow the closing quote.
  const std::string text = R"([null,true,-1,2,0.5,"s",[],{},")" + std::string(50, 'x') + "\"]";
  const Document d = parsed(text);
  std::vector<std::string> names, descriptions;
  d.each_child(d.root(), [&](const Node& e) {
    names.emplace_back(kind_name(e));
    descriptions.push_back(value_description(d, e));
  });
  EXPECT_EQ(names, (std::vector<std::string>{"null", "a boolean", "a number", "a number", "a number", "a string",
                                             "an array", "an object", "a string"}));
  EXPECT_EQ(descriptions,
            (std::vector<std::string>{"null", "boolean true", "integer -1", "integer 2", "fraction 0.5", "string \"s\"",
                                      "an array", "an object", "string \"" + std::string(40, 'x') + "\"..."}));
  // Each path points at its parent, so the parents are named locals that outlive the str() calls;
  // a chained temporary parent would be gone by then.
  const Path root;
  const Path items = root.member("items");
  const Path third = items.element(3);
  EXPECT_EQ(root.str(), "(root)");
  EXPECT_EQ(third.member("title").str(), "items[3].title");
  const Node* duplicate = nullptr;
  const Document object = parsed(R"({"a":1,"b":2,"a":3,"c":4})");
  // "b" was not asked for and is passed over. The second "a" leaves the first in its slot and is
  // reported as the duplicate.
  const auto found = members<2>(object, object.root(), {"a", "c"}, duplicate);
  ASSERT_TRUE(found[0] && found[1] && duplicate);
  EXPECT_EQ(found[0]->unsigned_value(), 1u);
  EXPECT_EQ(duplicate->unsigned_value(), 3u);
}

}  // namespace
}  // namespace json
