/*
 * Checks domain_of_url and root_domain_of_url with one table each, where a row holds either the
 * expected text or the expected error. The rows cover bare hosts, full URLs, schemes without a
 * host and address forms. The second table depends on the compiled suffix list, so a change to the
 * list's rules can change its results.
 */
#include "common/host/domain.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(DomainOfUrl, Cases) {
  struct Case {
    std::string_view text;
    // Holding the whole std::expected lets a single EXPECT_EQ compare success and failure alike,
    // so a row also fails when the error case is the wrong one.
    std::expected<std::string, GetDomainError> domain;
  };
  const auto error = [](GetDomainError::Case c) { return std::unexpected(GetDomainError{c}); };
  // Hosts are expected in serialized form: lower case, non-ASCII labels in their "xn--" form, IPv6
  // in brackets and the port left out.
  const Case kCases[] = {
      {"example.com", "example.com"},
      {"https://WWW.Example.COM/path", "www.example.com"},
      {"http://[::1]:8080/", "[::1]"},
      {"B\xC3\xBC" "cher.de/x", "xn--bcher-kva.de"},
      {"example.com:8443", error(GetDomainError::UrlHasNoDomain)},  // "example.com" read as a scheme
      {"localhost:3000", error(GetDomainError::UrlHasNoDomain)},
      {"mailto:someone", error(GetDomainError::UrlHasNoDomain)},
      {"file:///etc/passwd", error(GetDomainError::UrlHasNoDomain)},
      {"", error(GetDomainError::ParseError)},
      {"http://", error(GetDomainError::ParseError)},
      {"exa mple.com", error(GetDomainError::ParseError)},
  };
  for (const Case& c : kCases) EXPECT_EQ(domain_of_url(c.text), c.domain) << c.text;
  EXPECT_EQ(GetDomainError{GetDomainError::UrlHasNoDomain}.message(), "UrlHasNoDomain");
}

TEST(RootDomainOfUrl, Cases) {
  struct Case {
    std::string_view text;
    std::expected<std::string, GetRootDomainError> root;
  };
  const auto error = [](GetRootDomainError::Case c) { return std::unexpected(GetRootDomainError{c}); };
  const Case kCases[] = {
      {"https://a.b.example.co.uk", "example.co.uk"},
      {"https://example.com", "example.com"},
      {"login.example.com/x?y", "example.com"},
      {"https://foo.bar.github.io/", "bar.github.io"},  // private-section suffix
      {"https://com", error(GetRootDomainError::CannotGetDomain)},
      {"http://localhost/", error(GetRootDomainError::CannotGetDomain)},
      {"https://example.com./", error(GetRootDomainError::EmptyLabel)},
      {"mailto:someone", error(GetRootDomainError::CannotGetDomain)},
      {"", error(GetRootDomainError::CannotGetDomain)},
      // An address is its own root domain: 10.0.0.1 and 192.168.0.1 must not share "0.1".
      {"http://127.0.0.1/", "127.0.0.1"},
      {"http://10.0.0.1/", "10.0.0.1"},
      {"http://192.168.0.1:8080/", "192.168.0.1"},
      {"http://[::1]/", "[::1]"},
      {"0x7f.1", "127.0.0.1"},
  };
  for (const Case& c : kCases) EXPECT_EQ(root_domain_of_url(c.text), c.root) << c.text;
  // No row above yields InvalidPublicSuffix, so its name is checked on an error built by hand.
  EXPECT_EQ(GetRootDomainError{GetRootDomainError::InvalidPublicSuffix}.message(), "InvalidPublicSuffix");
}

}  // namespace
}  // namespace host
