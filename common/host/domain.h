#pragma once

// The domain and root (registrable) domain of a URL or of a bare host text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace host {

struct GetDomainError {
  enum Case : std::uint8_t { ParseError, UrlHasNoDomain };
  Case value;
  // The case's name.
  std::string message() const;
  friend bool operator==(const GetDomainError&, const GetDomainError&) = default;
};

struct GetRootDomainError {
  enum Case : std::uint8_t { CannotGetDomain, EmptyLabel, InvalidPublicSuffix };
  Case value;
  std::string message() const;
  friend bool operator==(const GetRootDomainError&, const GetRootDomainError&) = default;
};

// The host of `text` as the URL parser serializes it; a text that is a relative reference
// (such as a bare host) is read with "https://" in front. `ParseError` when neither parses,
// `UrlHasNoDomain` when the URL has no host or an empty one.
std::expected<std::string, GetDomainError> domain_of_url(std::string_view text);

// The registrable domain of the host of `text` (see domain_of_url). A host that is an IPv4 or
// IPv6 address is its own root domain ("127.0.0.1", "[::1]"), so unrelated devices never share
// one.
std::expected<std::string, GetRootDomainError> root_domain_of_url(std::string_view text);

}  // namespace host
