#include "common/host/public_suffix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "testing/shared_testdata.h"

namespace host {
namespace {

constexpr const char* kListChecks = "/usr/share/doc/publicsuffix/examples/test_psl.txt";

// The list's own checks: checkPublicSuffix(input, expected) is root_domain of the input with its
// ASCII letters lower-cased; null expects an error.
TEST(PublicSuffix, ListChecks) {
  if (!std::filesystem::exists(kListChecks)) {
    GTEST_SKIP() << kListChecks << " not found (Debian package publicsuffix)";
  }
  std::istringstream lines(testsupport::read_file(kListChecks));
  const std::regex check(R"(^checkPublicSuffix\((null|'[^']*'), (null|'[^']*')\);)");
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, check) || m[1] == "null") continue;
    std::string input = m[1].str().substr(1, m[1].length() - 2);
    for (char& c : input) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    auto root = root_domain(input);
    if (m[2] == "null") {
      EXPECT_FALSE(root.has_value()) << line << " gave " << *root;
    } else {
      ASSERT_TRUE(root.has_value()) << line;
      EXPECT_EQ(*root, m[2].str().substr(1, m[2].length() - 2)) << line;
    }
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

TEST(PublicSuffix, WildcardExceptionAndPrivateRules) {
  struct Case {
    std::string_view host, suffix;
  };
  const Case kCases[] = {
      {"ck", "ck"},                              // "*.ck" needs a label in front
      {"a.ck", "a.ck"},                          // wildcard
      {"b.a.ck", "a.ck"},
      {"www.ck", "ck"},                          // "!www.ck" beats "*.ck"
      {"x.www.ck", "ck"},
      {"city.kawasaki.jp", "kawasaki.jp"},       // exception under a wildcard
      {"a.b.kawasaki.jp", "b.kawasaki.jp"},
      {"example.co.uk", "co.uk"},
      {"foo.github.io", "github.io"},            // private section
      {"example.unlistedtld", "unlistedtld"},    // no rule: the last label
      {"localhost", "localhost"},
      {"", ""},
      {"xn--85x722f.xn--55qx5d.cn", "xn--55qx5d.cn"},  // A-label form of a Unicode rule
      {"\xE9\xA3\x9F\xE7\x8B\xAE.\xE5\x85\xAC\xE5\x8F\xB8.cn", "\xE5\x85\xAC\xE5\x8F\xB8.cn"},
  };
  for (const Case& c : kCases) EXPECT_EQ(public_suffix(c.host), c.suffix) << c.host;
}

TEST(RootDomain, Errors) {
  struct Case {
    std::string_view host;
    RootDomainError error;
  };
  const Case kCases[] = {
      {".example.com", RootDomainError::EmptyLabel},
      {"example.com.", RootDomainError::EmptyLabel},
      {"a..example.com", RootDomainError::EmptyLabel},
      {"com", RootDomainError::HostIsPublicSuffix},
      {"co.uk", RootDomainError::HostIsPublicSuffix},
      {"", RootDomainError::HostIsPublicSuffix},
      {"a.ck", RootDomainError::HostIsPublicSuffix},
  };
  for (const Case& c : kCases) EXPECT_EQ(root_domain(c.host), std::unexpected(c.error)) << c.host;
  EXPECT_EQ(root_domain("a.b.example.co.uk"), "example.co.uk");
  EXPECT_EQ(root_domain("www.ck"), "www.ck");
  // A host text that is an address is treated like any other text.
  EXPECT_EQ(root_domain("127.0.0.1"), "0.1");
}

}  // namespace
}  // namespace host
