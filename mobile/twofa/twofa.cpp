/*
 * Answers whether a site is on the two-factor list, refusing text that is not UTF-8 as an argument
 * error before the list is consulted.
 */
#include "mobile/twofa/twofa.h"

#include "common/twofa/twofa_domains.h"
#include "common/url/unicode.h"

namespace mobile {

std::expected<bool, base::InternalError> TwofaDomainChecker::twofa_domain_eligible(std::string_view domain) const {
  return base::guard([&]() -> std::expected<bool, base::InternalError> {
    if (!url::is_valid_utf8(domain)) return std::unexpected(base::argument_error("domain", "not valid UTF-8"));
    return twofa::twofa_domain_eligible(domain);
  });
}

}  // namespace mobile
