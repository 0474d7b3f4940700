#pragma once

// Offered objects of the host and domain family: DomainManager and HostParser. Both are
// stateless; hold them in a std::shared_ptr where a shared handle is wanted.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/host/domain.h"
#include "common/host/host_parser.h"

namespace mobile {

class DomainManager {
 public:
  // The host of a URL or bare host text.
  base::ApiResult<std::string, host::GetDomainError> get_domain(std::string_view input) const;
  // The registrable domain of a URL or bare host text; an IP address is its own.
  base::ApiResult<std::string, host::GetRootDomainError> get_root_domain(std::string_view input) const;
};

class HostParser {
 public:
  // The host of a URL or bare host text split into protocol, subdomain, domain and tld, or its
  // IPv4 address.
  base::ApiResult<host::HostInfo, host::ParseHostError> parse(std::string_view url) const;
};

}  // namespace mobile
