/*
 * Pins the exact wording of the error messages and the way failures travel through guard. The
 * first tests compare quoted texts, case messages and internal errors with literal strings, so a
 * change of wording in the library shows up here. The later ones use a small enumeration and a
 * small error family declared in this file, to exercise the templates without any real module.
 */
#include "common/base/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace base {
namespace {

// Table of inputs and their quoted forms. Raw strings show the expected backslashes as they appear
// in the output. The input with a NUL passes its length, 7, because a string_view made from the
// bare literal would stop after "nul".
TEST(DebugQuote, EscapesAsDocumented) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case kCases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string_view("nul\0end", 7), R"("nul\0end")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},               // C1 control (NEL)
      {"stra\xc3\x9f" "e \xf0\x9f\x94\x91", "\"stra\xc3\x9f" "e \xf0\x9f\x94\x91\""},  // kept as is
      {"'single'", R"("'single'")"},
      {"\xff", "\"\xef\xbf\xbd\""},              // not UTF-8
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(debug_quote(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(CaseMessage, NameAloneOrWithQuotedText) {
  EXPECT_EQ(case_message("PrefixEmpty"), "PrefixEmpty");
  EXPECT_EQ(case_message("FailToGenerate", "At least one word type must be selected"),
            "FailToGenerate(\"At least one word type must be selected\")");
}

TEST(InternalError, MessageForms) {
  EXPECT_EQ(argument_error("config", "Invalid WordSeparator enum value: 9").message,
            "argument config: Invalid WordSeparator enum value: 9");
  EXPECT_EQ(panic_error().message, "Unknown panic!");
  EXPECT_EQ(panic_error("index out of range").message, "index out of range");
}

// The values have a gap from 2 to 4, so the accepted values must come from the list of cases, not
// from a range.
enum class Separator : int { Hyphens = 0, Spaces = 1, Numbers = 5 };

TEST(EnumFromInt, AcceptsCasesAndNamesTheRest) {
  const auto read = [](std::int64_t v) {
    return enum_from_int("config", "WordSeparator", v,
                         {Separator::Hyphens, Separator::Spaces, Separator::Numbers});
  };
  EXPECT_EQ(read(5).value(), Separator::Numbers);
  EXPECT_EQ(read(9).error().message, "argument config: Invalid WordSeparator enum value: 9");
  EXPECT_EQ(read(-1).error().message, "argument config: Invalid WordSeparator enum value: -1");
}

// The least a family needs here: message_of calls only message().
struct DemoError {
  std::string text;
  std::string message() const { return case_message("Demo", text); }
};

// Each lambda spells out its return type, since guard builds its error result from that type and a
// body that only throws would otherwise deduce void.
TEST(Guard, TurnsEscapingFaultsIntoTheInternalError) {
  const auto ok = guard([]() -> ApiResult<int, DemoError> { return 7; });
  EXPECT_EQ(ok.value(), 7);

  // A returned family error passes through guard unchanged; only exceptions are converted.
  const auto family = guard([]() -> ApiResult<int, DemoError> { return std::unexpected(DemoError{"x"}); });
  EXPECT_EQ(message_of(family.error()), "Demo(\"x\")");

  const auto thrown = guard([]() -> ApiResult<int, DemoError> { throw std::runtime_error("boom"); });
  EXPECT_EQ(message_of(thrown.error()), "boom");

  // An int is no std::exception, so it reaches the catch-all, which has no message to pass on.
  const auto unknown = guard([]() -> ApiResult<int, DemoError> { throw 42; });
  EXPECT_EQ(message_of(unknown.error()), "Unknown panic!");
}

}  // namespace
}  // namespace base
