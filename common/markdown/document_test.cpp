/*
 * Runs classify_link over one table of destinations and compares each result with a whole expected
 * variant, so the kept string, the scheme and the rejection reason are checked together. The rows
 * are grouped by the rule that decides them, and several satisfy more than one rule, which pins
 * the order in which the rules apply.
 */
#include "common/markdown/document.h"

#include <gtest/gtest.h>

namespace markdown {
namespace {

using Reason = MarkdownUnsafeLinkReason;
using Scheme = MarkdownLinkScheme;

// Returns the variant rather than the struct, so that this helper and unsafe() can both fill the
// one expected field of a table row.
MarkdownLinkClass safe(std::string href, Scheme scheme) { return MarkdownSafeLink{std::move(href), scheme}; }
MarkdownLinkClass unsafe(std::string raw, Reason reason) { return MarkdownUnsafeLink{std::move(raw), reason}; }

TEST(ClassifyLink, EachRuleInOrder) {
  struct Case {
    const char* destination;
    MarkdownLinkClass expected;
  };
  const Case kCases[] = {
      // Safe addresses keep exactly what was written, trimmed at both ends.
      {"  https://example.com/a  ", safe("https://example.com/a", Scheme::https)},
      {"HTTPS://Example.com/A", safe("HTTPS://Example.com/A", Scheme::https)},
      {"http://example.com\n", safe("http://example.com", Scheme::http)},
      {"\u3000https://example.com\u00A0", safe("https://example.com", Scheme::https)},  // Unicode White_Space
      {"mailto:someone@example.com", safe("mailto:someone@example.com", Scheme::mailto)},
      {"mailto:@host:secret", safe("mailto:@host:secret", Scheme::mailto)},  // an at sign first passes
      // Empty.
      {"", unsafe("", Reason::empty)},
      {"   ", unsafe("", Reason::empty)},
      // Control characters anywhere inside.
      {"https://exa\tmple.com", unsafe("https://exa\tmple.com", Reason::controlCharacter)},
      {"https://example.com/\na", unsafe("https://example.com/\na", Reason::controlCharacter)},
      {"https://example.com/\x7F", unsafe("https://example.com/\x7F", Reason::controlCharacter)},
      {"https://example.com/\u0085x", unsafe("https://example.com/\u0085x", Reason::controlCharacter)},
      // An encoded colon before the first colon (or anywhere, without one) is malformed.
      {"javascript%3Aalert(1)", unsafe("javascript%3Aalert(1)", Reason::malformed)},
      {"http%3a//example.com", unsafe("http%3a//example.com", Reason::malformed)},
      {"https://example.com/%3A", safe("https://example.com/%3A", Scheme::https)},
      // Relative references and fragments.
      {"#section", unsafe("#section", Reason::relativeOrFragment)},
      {"#a:b", unsafe("#a:b", Reason::relativeOrFragment)},
      {"/absolute/path", unsafe("/absolute/path", Reason::relativeOrFragment)},
      {"file.txt", unsafe("file.txt", Reason::relativeOrFragment)},
      {"example.com", unsafe("example.com", Reason::relativeOrFragment)},
      {":starts-with-colon", unsafe(":starts-with-colon", Reason::relativeOrFragment)},
      // Other schemes, without asking the URL parser.
      {"ftp://example.com", unsafe("ftp://example.com", Reason::unsupportedScheme)},
      {"file:///etc/passwd", unsafe("file:///etc/passwd", Reason::unsupportedScheme)},
      {"javascript:alert(1)", unsafe("javascript:alert(1)", Reason::unsupportedScheme)},
      {"data:text/html,x", unsafe("data:text/html,x", Reason::unsupportedScheme)},
      // The URL parser refuses it.
      {"http://", unsafe("http://", Reason::malformed)},
      {"https://exa mple.com", unsafe("https://exa mple.com", Reason::malformed)},
      // Credentials.
      {"https://user@example.com", unsafe("https://user@example.com", Reason::userInfo)},
      {"https://user:pw@example.com", unsafe("https://user:pw@example.com", Reason::userInfo)},
      {"https://:pw@example.com", unsafe("https://:pw@example.com", Reason::userInfo)},
      {"mailto:user:secret@example.com", unsafe("mailto:user:secret@example.com", Reason::userInfo)},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed destination tells
  // which row failed, as they all share this line. The destination is a C string, so its length
  // ends at the first NUL and a row cannot hold one inside.
  for (const Case& c : kCases) EXPECT_EQ(classify_link(c.destination), c.expected) << "destination: " << c.destination;
}

}  // namespace
}  // namespace markdown
