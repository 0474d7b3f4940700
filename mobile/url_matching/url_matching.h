#pragma once

// Offered object UrlMatcher (stateless; hold it in a std::shared_ptr where a shared handle is
// wanted). Every operation also fails with the internal error for an argument it cannot read:
// a text that is not UTF-8, or an AutofillUrlMode outside 1 to 7 (checked before any matching).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/url_matching/url_matcher.h"

namespace mobile {

class UrlMatcher {
 public:
  // The matching candidates, best first; never fails on its own account.
  std::expected<std::vector<url_matching::UrlMatchResult>, base::InternalError> match_urls(
      std::string_view url, const std::vector<url_matching::UrlMatchingCandidate>& candidates,
      const std::optional<std::vector<std::string>>& privateDomains = std::nullopt) const;

  base::ApiResult<bool, url_matching::UrlMatchingError> url_matches_pattern(std::string_view pattern,
                                                                            std::string_view url) const;

  base::ApiResult<bool, url_matching::UrlMatchingError> url_matches_regex(std::string_view regex,
                                                                          std::string_view url) const;
};

}  // namespace mobile
