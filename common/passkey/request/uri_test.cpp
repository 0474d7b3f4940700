#include "common/passkey/request/uri.h"

#include <gtest/gtest.h>

namespace passkey {
namespace {

TEST(ParseUri, Cases) {
  struct Case {
    const char* text;
    const char* href;  // nullptr: refused
    url::HostKind host = url::HostKind::Domain;
  };
  const Case kCases[] = {
      {"example.com", "https://example.com/"},
      {"Login.Example.com/x", "https://login.example.com/x"},
      // A host and port without a scheme read as a scheme and a path: the URL rule says so.
      {"example.com:8443", "example.com:8443", url::HostKind::None},
      {"https://example.com/path/", "https://example.com/path/"},
      {"mailto:ann@example.com", "mailto:ann@example.com", url::HostKind::None},
      {"https://", nullptr},
      {"https://exa mple.com", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    auto u = parse_uri(c.text);
    if (c.href == nullptr) {
      ASSERT_FALSE(u) << c.text;
      EXPECT_EQ(u.error().kind, PasskeyError::Kind::InvalidUri);
      EXPECT_EQ(u.error().text, "Error parsing uri: Invalid URL") << c.text << ": no second attempt";
      continue;
    }
    ASSERT_TRUE(u) << c.text;
    EXPECT_EQ(u->href(), c.href);
    EXPECT_EQ(u->host_kind(), c.host) << c.text;
  }
}

}  // namespace
}  // namespace passkey
