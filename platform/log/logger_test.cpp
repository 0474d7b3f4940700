/*
 * Checks the format rules as a table of inputs and expected texts, then the path from Logger
 * through the process-wide sink into a capture. In the table, arguments are built by hand so that
 * wrong kinds and missing ones can be tried; the second test lets Logger convert them.
 */
#include "platform/log/logger.h"

#include <gtest/gtest.h>

namespace oslog {
namespace {

TEST(LoggerFormat, PrivacyRules) {
  struct Case {
    const char* name;
    std::string_view format;
    std::vector<Argument> args;
    std::string expected;
  };
  // Two rows differ on purpose: %x uses up an argument, so the text after it is b, while %lx uses
  // none and leaves 5 for %d. In %llld the first two l's are skipped and the third is not d, so
  // the whole directive is copied.
  const Case kCases[] = {
      {"public text", "from %{public}@ (pid %d)", {std::string_view("host"), std::int64_t{42}}, "from host (pid 42)"},
      {"unmarked text is private", "secret %@", {std::string_view("hunter2")}, "secret <private>"},
      {"private marker", "x %{private}@", {std::string_view("hunter2")}, "x <private>"},
      {"private integer", "n %{private}d", {std::int64_t{7}}, "n <private>"},
      {"negative integer", "%d", {std::int64_t{-3}}, "-3"},
      {"percent escape", "100%% %{public}@", {std::string_view("ok")}, "100% ok"},
      {"missing argument", "a %{public}@", {}, "a <invalid>"},
      {"integer where text expected", "%{public}@", {std::int64_t{1}}, "<invalid>"},
      {"text where integer expected", "%d", {std::string_view("1")}, "<invalid>"},
      {"unknown directive consumes", "%x %{public}@", {std::int64_t{1}, std::string_view("b")}, "<invalid> b"},
      {"trailing percent", "50%", {}, "50%"},
      {"long integer", "Inserted %ld credentials", {std::int64_t{3}}, "Inserted 3 credentials"},
      {"long long integer then text", "%lld %{public}@", {std::int64_t{-9}, std::string_view("x")}, "-9 x"},
      {"private long integer", "%{private}ld", {std::int64_t{7}}, "<private>"},
      {"long modifier without d consumes nothing", "%lx %d", {std::int64_t{5}}, "%lx 5"},
      {"three l's are not a length", "%llld", {std::int64_t{5}}, "%llld"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(format_message(c.format, c.args), c.expected) << c.name;
  }
}

TEST(Logger, CaptureRecordsLevelSubsystemCategory) {
  // Must exist before the first log call, or entries go to the sink in force before it.
  ScopedCapture capture;
  Logger logger("com.example", "xpc-peer");
  logger.info("Accepted XPC connection from %{public}@ (pid %d)", std::string("com.example"), 12);
  logger.error("Rejected XPC connection from unknown peer (pid %d)", 13);
  logger.log("password %@", std::string("s3cret"));
  auto entries = capture.sink().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (Entry{Level::Info, "com.example", "xpc-peer", "Accepted XPC connection from com.example (pid 12)"}));
  EXPECT_EQ(entries[1].level, Level::Error);
  EXPECT_EQ(entries[2], (Entry{Level::Default, "com.example", "xpc-peer", "password <private>"}));
  // The entries all carry category xpc-peer, so another filter finds nothing.
  EXPECT_EQ(capture.sink().messages("other").size(), 0u);
}

}  // namespace
}  // namespace oslog
