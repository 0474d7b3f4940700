/*
 * Offers the domain and host parsers of common/host to the host application. The three methods go
 * through with_text, which checks the argument and then returns the parser's value or its own
 * family of error.
 */
#include "mobile/host/host.h"

#include "common/url/unicode.h"

namespace mobile {
namespace {

// Runs `body` on a readable text argument; the internal error for one that is not UTF-8.
template <class T, class Family, class F>
base::ApiResult<T, Family> with_text(std::string_view name, std::string_view text, F&& body) {
  return base::guard([&]() -> base::ApiResult<T, Family> {
    // `name` appears in the message, so it must match the parameter of the calling method:
    // "argument url: not valid UTF-8".
    if (!url::is_valid_utf8(text)) return std::unexpected(base::argument_error(name, "not valid UTF-8"));
    auto result = body();
    if (!result) return std::unexpected(result.error());
    return std::move(*result);
  });
}

}  // namespace

base::ApiResult<std::string, host::GetDomainError> DomainManager::get_domain(std::string_view input) const {
  // T and Family cannot be deduced from the call and are spelled out. The lambda may borrow
  // `input` because with_text runs it before returning.
  return with_text<std::string, host::GetDomainError>("input", input, [&] { return host::domain_of_url(input); });
}

base::ApiResult<std::string, host::GetRootDomainError> DomainManager::get_root_domain(std::string_view input) const {
  return with_text<std::string, host::GetRootDomainError>("input", input, [&] { return host::root_domain_of_url(input); });
}

base::ApiResult<host::HostInfo, host::ParseHostError> HostParser::parse(std::string_view url) const {
  return with_text<host::HostInfo, host::ParseHostError>("url", url, [&] { return host::parse(url); });
}

}  // namespace mobile
