#include "common/host/public_suffix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "testing/shared_testdata.h"

namespace host {
namespace {

// One argument of a check line: a quoted text, or nothing for null. Advances `line`.
std::optional<std::optional<std::string>> argument(std::string_view& line) {
  if (line.starts_with("null")) {
    line.remove_prefix(4);
    return std::optional<std::string>();
  }
  if (!line.starts_with('\'')) return std::nullopt;
  const std::size_t end = line.find('\'', 1);
  if (end == std::string_view::npos) return std::nullopt;
  std::string value(line.substr(1, end - 1));
  line.remove_prefix(end + 1);
  return std::optional<std::string>(std::move(value));
}

constexpr const char* kListChecks = "/usr/share/doc/publicsuffix/examples/test_psl.txt";

// The list's own checks: checkPublicSuffix(input, expected) is root_domain of the input with its
// ASCII letters lower-cased; null expects an error.
TEST(PublicSuffix, ListChecks) {
  if (!std::filesystem::exists(kListChecks)) {
    GTEST_SKIP() << kListChecks << " not found (Debian package publicsuffix)";
  }
  std::istringstream lines(testsupport::read_file(kListChecks));
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::string_view rest = line;
    if (!rest.starts_with("checkPublicSuffix(")) continue;
    rest.remove_prefix(std::string_view("checkPublicSuffix(").size());
    auto input = argument(rest);
    if (!input || !rest.starts_with(", ")) continue;
    rest.remove_prefix(2);
    auto expected = argument(rest);
    ASSERT_TRUE(expected.has_value()) << line;
    if (!input->has_value()) continue;  // the null input
    std::string host = **input;
    for (char& c : host) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    auto root = root_domain(host);
    if (!expected->has_value()) {
      EXPECT_FALSE(root.has_value()) << line << " gave " << *root;
    } else {
      ASSERT_TRUE(root.has_value()) << line;
      EXPECT_EQ(*root, **expected) << line;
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
