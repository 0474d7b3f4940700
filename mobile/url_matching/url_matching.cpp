/*
 * Checks the arguments of the URL matching operations, then hands them to the functions of
 * namespace url_matching, which do the matching. The checks run in parameter order and the first
 * failure is returned, so a caller hears of one bad argument at a time. The checking helpers
 * return an empty optional for good input and the error otherwise.
 */
#include "mobile/url_matching/url_matching.h"

#include "common/url/unicode.h"

namespace mobile {
namespace {

using url_matching::AutofillUrlMode;

std::optional<base::InternalError> unreadable_text(std::string_view name, std::string_view text) {
  if (url::is_valid_utf8(text)) return std::nullopt;
  return base::argument_error(name, "not valid UTF-8");
}

// One bad candidate anywhere refuses the whole list; an empty list passes.
std::optional<base::InternalError> unreadable_candidates(const std::vector<url_matching::UrlMatchingCandidate>& candidates) {
  for (const auto& c : candidates) {
    if (!url::is_valid_utf8(c.itemId) || !url::is_valid_utf8(c.shareId)) {
      return base::argument_error("candidates", "not valid UTF-8");
    }
    for (const auto& u : c.urlMode) {
      // A cast can put a number such as 8 into the enum, so the value is compared with the listed
      // modes before the matcher sees it. A mode added to the enum is refused here until it joins
      // this list.
      auto mode = base::enum_from_int("candidates", "AutofillUrlMode", static_cast<std::int64_t>(u.mode),
                                      {AutofillUrlMode::default_, AutofillUrlMode::exact, AutofillUrlMode::never,
                                       AutofillUrlMode::startWith, AutofillUrlMode::pattern,
                                       AutofillUrlMode::regularExpression, AutofillUrlMode::exactPath});
      if (!mode) return mode.error();
      if (!url::is_valid_utf8(u.url)) return base::argument_error("candidates", "not valid UTF-8");
    }
  }
  return std::nullopt;
}

// Widens the error type: the matcher's result fails with UrlMatchingError alone, while ApiResult
// also has room for the internal error that the argument checks return.
base::ApiResult<bool, url_matching::UrlMatchingError> lift(std::expected<bool, url_matching::UrlMatchingError>&& r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return *r;
}

}  // namespace

std::expected<std::vector<url_matching::UrlMatchResult>, base::InternalError> UrlMatcher::match_urls(
    std::string_view url, const std::vector<url_matching::UrlMatchingCandidate>& candidates,
    const std::optional<std::vector<std::string>>& privateDomains) const {
  using R = std::expected<std::vector<url_matching::UrlMatchResult>, base::InternalError>;
  return base::guard([&]() -> R {
    if (auto e = unreadable_text("url", url)) return std::unexpected(*e);
    if (auto e = unreadable_candidates(candidates)) return std::unexpected(*e);
    if (privateDomains) {
      for (const auto& d : *privateDomains) {
        if (auto e = unreadable_text("privateDomains", d)) return std::unexpected(*e);
      }
    }
    // An absent list counts as an empty one. Being static, kNone lets both arms of the conditional
    // be const vectors, so choosing between them copies nothing.
    static const std::vector<std::string> kNone;
    return url_matching::match_urls(url, candidates, privateDomains ? *privateDomains : kNone);
  });
}

base::ApiResult<bool, url_matching::UrlMatchingError> UrlMatcher::url_matches_pattern(std::string_view pattern,
                                                                                      std::string_view url) const {
  using R = base::ApiResult<bool, url_matching::UrlMatchingError>;
  return base::guard([&]() -> R {
    if (auto e = unreadable_text("pattern", pattern)) return std::unexpected(*e);
    if (auto e = unreadable_text("url", url)) return std::unexpected(*e);
    return lift(url_matching::url_matches_pattern(pattern, url));
  });
}

base::ApiResult<bool, url_matching::UrlMatchingError> UrlMatcher::url_matches_regex(std::string_view regex,
                                                                                    std::string_view url) const {
  using R = base::ApiResult<bool, url_matching::UrlMatchingError>;
  return base::guard([&]() -> R {
    if (auto e = unreadable_text("regex", regex)) return std::unexpected(*e);
    if (auto e = unreadable_text("url", url)) return std::unexpected(*e);
    return lift(url_matching::url_matches_regex(regex, url));
  });
}

}  // namespace mobile
