#include "mobile/twofa/twofa.h"

#include "common/twofa/twofa_domains.h"
#include "common/url/unicode.h"

namespace mobile {

std::expected<bool, base::InternalError> TwofaDomainChecker::twofa_domain_eligible(std::string_view domain) const {
  try {
    if (!url::is_valid_utf8(domain)) return std::unexpected(base::argument_error("domain", "not valid UTF-8"));
    return twofa::twofa_domain_eligible(domain);
  } catch (const std::exception& e) {
    return std::unexpected(base::panic_error(e.what()));
  } catch (...) {
    return std::unexpected(base::panic_error());
  }
}

}  // namespace mobile
