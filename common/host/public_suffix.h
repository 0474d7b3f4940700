#pragma once

// Public suffixes and registrable ("root") domains of host texts, by the Public Suffix List
// (ICANN and private sections) compiled into the library.

#include <expected>
#include <string_view>

namespace host {

// The public suffix of `host` by the list's matching algorithm (wildcard and exception rules
// included); the last label when no rule matches. Always a trailing part of `host`.
std::string_view public_suffix(std::string_view host);

enum class RootDomainError {
  EmptyLabel,           // the host begins or ends with "." or holds ".."
  HostIsPublicSuffix,   // the host is a public suffix itself (any single label, the empty text)
  InvalidPublicSuffix,  // the suffix does not start at a label boundary
};

// The registrable domain of `host`: its public suffix and one label more, as a trailing part of
// `host`. Rules are lower-case and compared byte for byte, so callers pass lower-case hosts.
std::expected<std::string_view, RootDomainError> root_domain(std::string_view host);

}  // namespace host
