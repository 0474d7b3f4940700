/*
 * Checks URL::fromString against two tables, one of texts that must parse and one of texts that
 * must be refused. For each accepted text the accessors are compared with the expected pieces, and
 * absoluteString must give back the input unchanged. The tests keep a component that is absent
 * apart from one that is present but empty. A last pair of checks pins the length limit on both
 * sides.
 */
#include "platform/foundation/url.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

constexpr const char* kNone = nullptr;

TEST(URL, ComponentsOfURIReferences) {
  // The examples of RFC 3986 sections 1.1.2 and 5.4, and the forms the engine meets.
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
    // From here on the members default to absent, so a row lists values only up to its last
    // present component, in the order port, query, fragment, user.
    const char* port = kNone;
    const char* query = kNone;
    const char* fragment = kNone;
    const char* user = kNone;
  };
  const Case kCases[] = {
      {"ftp://ftp.is.co.za/rfc/rfc1808.txt", "ftp", "ftp.is.co.za", "/rfc/rfc1808.txt"},
      {"ldap://[2001:db8::7]/c=GB?objectClass?one", "ldap", "2001:db8::7", "/c=GB", kNone, "objectClass?one"},
      {"mailto:John.Doe@example.com", "mailto", kNone, "John.Doe@example.com"},
      {"tel:+1-816-555-1212", "tel", kNone, "+1-816-555-1212"},
      {"telnet://192.0.2.16:80/", "telnet", "192.0.2.16", "/", "80"},
      {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "urn", kNone, "oasis:names:tc:opendocument:xmlns:text:1.0"},
      {"https://user:pw@example.com:/a//b?q#f/?", "https", "example.com", "/a//b", "", "q", "f/?", "user:pw"},
      {"https://ex%41mple.com", "https", "ex%41mple.com", ""},
      {"https://", "https", "", ""},
      {"https:///login", "https", "", "/login"},
      {"http://[::ffff:192.0.2.1]/", "http", "::ffff:192.0.2.1", "/"},
      {"http://[1:2:3:4:5:6:7:8]", "http", "1:2:3:4:5:6:7:8", ""},
      {"http://[1:2:3:4:5:6:7::]", "http", "1:2:3:4:5:6:7::", ""},
      {"http://[::]", "http", "::", ""},
      {"http://[v1.fe:80]/", "http", "v1.fe:80", "/"},
      // "host:port" without "//" is a scheme and a path by the grammar.
      {"example.com:443", "example.com", kNone, "443"},
      // Relative references.
      {"example.com", kNone, kNone, "example.com"},
      {"//g", kNone, "g", ""},
      {"/g;x?y#s", kNone, kNone, "/g;x", kNone, "y", "s"},
      {"../../g", kNone, kNone, "../../g"},
      {"g/h:i", kNone, kNone, "g/h:i"},
      {"?y", kNone, kNone, "", kNone, "y"},
      {"#s", kNone, kNone, "", kNone, kNone, "s"},
  };
  // A null expectation matches only an empty optional, so an unexpected "" fails as well.
  auto same = [](std::optional<std::string_view> actual, const char* expected) {
    return expected ? actual == std::string_view(expected) : !actual.has_value();
  };
  for (const auto& c : kCases) {
    auto url = URL::fromString(c.text);
    // Stops the test at a refused text, since the lines below dereference the optional.
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_TRUE(same(url->scheme(), c.scheme)) << c.text;
    EXPECT_TRUE(same(url->host(), c.host)) << c.text;
    // path() is never absent, so it is compared directly and its expected value must not be null.
    EXPECT_EQ(url->path(), c.path) << c.text;
    EXPECT_TRUE(same(url->port(), c.port)) << c.text;
    EXPECT_TRUE(same(url->query(), c.query)) << c.text;
    EXPECT_TRUE(same(url->fragment(), c.fragment)) << c.text;
    EXPECT_TRUE(same(url->user(), c.user)) << c.text;
  }
}

TEST(URL, TextsOutsideTheGrammarGiveNoURL) {
  const char* kCases[] = {
      "",
      "a b",
      "https://exa mple.com",
      "https://\xc3\xbc.example",        // not ASCII: nothing is percent-encoded for the caller
      "https://example.com/%zz",
      "https://example.com/%4",
      "1a:b",                            // ":" in the first segment of a relative path
      ":b",
      "https://a@b@c/",
      "https://host:8a/",
      "https://a:b:c/",
      "http://[::1",
      "http://[::1]x/",
      "http://[1::2::3]/",
      "http://[::256.1.1.1]/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1:2:3:4:5:6:7:8::]/",
      "http://[1.2.3.4::]/",
      "http://[fe80::1%25eth0]/",       // zone identifiers are not RFC 3986
      "http://[v.x]/",
      "http://host/a#b#c",
      "http://host/{}",
      "http://ho\\st/",
  };
  for (const char* text : kCases) {
    EXPECT_FALSE(URL::fromString(text)) << text;
  }
  // A run of "a" is a valid relative path, so length alone decides here: 1048577 characters are
  // refused and 1048576 accepted.
  EXPECT_FALSE(URL::fromString(std::string(URL::kMaxLength + 1, 'a')));
  EXPECT_TRUE(URL::fromString(std::string(URL::kMaxLength, 'a')));
}

}  // namespace
}  // namespace foundation
