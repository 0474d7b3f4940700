#pragma once

// Offered object TwofaDomainChecker (stateless).

#include <expected>
#include <string_view>

#include "common/base/error.h"

namespace mobile {

class TwofaDomainChecker {
 public:
  // Whether the site is on the built-in two-factor list (see twofa::twofa_domain_eligible). Only
  // an unreadable argument fails.
  std::expected<bool, base::InternalError> twofa_domain_eligible(std::string_view domain) const;
};

}  // namespace mobile
