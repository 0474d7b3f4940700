#pragma once

// Splits the host of a URL or bare host text into protocol, subdomain, domain and top-level
// domain by the Public Suffix List, or reports an IPv4 address.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/url/url.h"

namespace host {

struct HostInfoHost {
  std::string protocol;
  std::optional<std::string> subdomain;
  std::string domain;
  std::optional<std::string> tld;
  friend bool operator==(const HostInfoHost&, const HostInfoHost&) = default;
};

struct HostInfoIp {
  std::string ip;
  friend bool operator==(const HostInfoIp&, const HostInfoIp&) = default;
};

using HostInfo = std::variant<HostInfoHost, HostInfoIp>;

struct ParseHostError {
  enum Case : std::uint8_t { CannotGetDomainFromUrl, EmptyHost, EmptyUrl, HostIsTld, ParseUrlError, InvalidUrlError };
  Case value;
  std::string message() const;
  friend bool operator==(const ParseHostError&, const ParseHostError&) = default;
};

// Texts refused before parsing (exact, case-sensitive prefixes).
inline constexpr std::array<std::string_view, 5> HOST_REJECTED_PREFIXES = {"javascript:", "data:", "file:", "about:",
                                                                            "blob:"};

// Reads `text` as a URL ("https://" put in front when it has no "://"), with trailing dots of
// the host removed. Fails with EmptyUrl, InvalidUrlError or ParseUrlError.
std::expected<url::Url, ParseHostError> parse_host(std::string_view text);

// The host of `text` split by the suffix list, or the IPv4 address.
std::expected<HostInfo, ParseHostError> parse(std::string_view text);

}  // namespace host
