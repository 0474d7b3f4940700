/*
 * Runs sanitize_filename over one table of names, some of them under both values of `windows`, and
 * compares each whole result byte for byte. The rows near the end sit on either side of the
 * 255-byte limit, where the cut must not split a UTF-8 character.
 */
#include "common/file/sanitize_filename.h"

#include <gtest/gtest.h>

#include <string>

namespace file {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SanitizeFilename, Rules) {
  struct Case {
    // An owning string, because some rows are built by repeat() and one holds a NUL byte. That row
    // passes its length of 6, since a plain literal would stop at the NUL.
    std::string name;
    bool windows;
    std::string want;
  };
  const Case cases[] = {
      {"a/b:c*d.txt", false, "abcd.txt"},
      {"a/b:c*d.txt", true, "abcd.txt"},
      {"q?<>\\|\"x", false, "qx"},
      {std::string("n\0u\x1f" "l\x7f", 6), false, "nul\x7f"},
      {"c\u0080\u009fd\u00a0e", false, "cd\u00a0e"},  // C1 controls go, U+00A0 stays
      {"...", false, ""},
      {"...", true, ""},
      {". .", false, ". ."},
      {". .", true, ""},
      {"./..", false, ""},  // the slash goes first, then the name is only full stops
      {"CON", true, ""},
      {"con.txt", true, ""},
      {"Com1.tar.gz", true, ""},
      {"lpt9", true, ""},
      {"nUl", true, ""},
      {"CON", false, "CON"},
      {"console.txt", true, "console.txt"},
      {"com10", true, "com10"},
      {"report. . ", true, "report"},
      {"report. . ", false, "report. . "},
      {"CON ", true, "CON"},  // the reserved-name step comes before the trailing step
      {"", true, ""},
      {repeat("a", 300), false, repeat("a", 255)},
      {repeat("\u00e9", 128), false, repeat("\u00e9", 127)},  // 256 bytes become 254
      {repeat("a", 255), false, repeat("a", 255)},
      {repeat("a", 254) + "\u20ac", false, repeat("a", 254)},
      {repeat("a", 252) + "\U0001F600", false, repeat("a", 252)},
      {repeat("a", 251) + "\U0001F600", false, repeat("a", 251) + "\U0001F600"},
      {repeat("a", 300) + ". ", true, repeat("a", 255)},
  };
  for (const auto& c : cases) {
    // The message prints `windows` too, as names such as "CON" occur with both settings.
    EXPECT_EQ(sanitize_filename(c.name, c.windows), c.want) << "name \"" << c.name << "\" windows " << c.windows;
  }
}

}  // namespace
}  // namespace file
