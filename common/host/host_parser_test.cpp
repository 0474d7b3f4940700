/*
 * Checks parse from raw text to the split host, the IPv4 address or the exact error. One table
 * covers the steps in turn: the early refusals, the URL parser, the character rule and the suffix
 * search. The split results rely on the compiled suffix list, including its wildcard and private
 * rules.
 */
#include "common/host/host_parser.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Returns the same type as parse, so success and error rows fit one field. Pass std::nullopt for
// an absent part, because an empty string compares as different.
std::expected<HostInfo, ParseHostError> host_info(std::string protocol, std::optional<std::string> subdomain,
                                                  std::string domain, std::optional<std::string> tld) {
  return HostInfoHost{std::move(protocol), std::move(subdomain), std::move(domain), std::move(tld)};
}

std::unexpected<ParseHostError> error(ParseHostError::Case c) { return std::unexpected(ParseHostError{c}); }

TEST(HostParser, Cases) {
  struct Case {
    std::string_view text;
    std::expected<HostInfo, ParseHostError> result;
  };
  // "a.b.kawasaki.jp" shows a wildcard rule at work: "b.kawasaki.jp" is the suffix, which leaves
  // "a" as the domain and no subdomain. In the blob row the prefix is refused although the text
  // also contains "://", since prefixes are tested before the text is parsed. The two rows with
  // trailing dots must give the same result as plain "example.com".
  const Case kCases[] = {
      {"www.example.co.uk", host_info("https", "www", "example", "co.uk")},
      {"http://a.b.example.com:8080/x", host_info("http", "a.b", "example", "com")},
      {"example.com", host_info("https", std::nullopt, "example", "com")},
      {"example.com.", host_info("https", std::nullopt, "example", "com")},
      {"https://example.com../a", host_info("https", std::nullopt, "example", "com")},
      {"localhost", host_info("https", std::nullopt, "localhost", std::nullopt)},
      {"foo.github.io", host_info("https", std::nullopt, "foo", "github.io")},
      {"a.b.kawasaki.jp", host_info("https", std::nullopt, "a", "b.kawasaki.jp")},
      {"https://192.168.1.10/", HostInfoIp{"192.168.1.10"}},
      {"http://0x7f.1/", HostInfoIp{"127.0.0.1"}},
      {"co.uk", error(ParseHostError::HostIsTld)},
      {"http://[::1]/", error(ParseHostError::InvalidUrlError)},  // brackets fail the character rule
      {"", error(ParseHostError::EmptyUrl)},
      {" \t\u3000", error(ParseHostError::EmptyUrl)},
      {"://", error(ParseHostError::InvalidUrlError)},
      {"javascript:alert(1)", error(ParseHostError::InvalidUrlError)},
      {"blob:https://example.com/x", error(ParseHostError::InvalidUrlError)},
      {"mailto:someone", error(ParseHostError::ParseUrlError)},  // "someone" is not a port
      {"foo://ex%41mple.com/", error(ParseHostError::InvalidUrlError)},  // opaque host keeps "%"
      {"https://exa mple.com", error(ParseHostError::ParseUrlError)},
  };
  for (const Case& c : kCases) EXPECT_EQ(parse(c.text), c.result) << c.text;
  // An upper-case prefix is not caught by the prefix rule and goes on to the parser.
  EXPECT_EQ(parse("JAVASCRIPT:alert(1)"), error(ParseHostError::ParseUrlError));
  // The table compares error values only, so the text of a case is checked separately.
  EXPECT_EQ(ParseHostError{ParseHostError::HostIsTld}.message(), "HostIsTld");
}

}  // namespace
}  // namespace host
