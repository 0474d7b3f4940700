/*
 * Reads a URL or a bare host and returns its host, or the registrable part of that host. Both
 * public functions start with parse_for_domain, which decides what counts as a host at all, and
 * root_domain_of_url then hands the hostname to root_domain. Failures from that lookup are
 * translated into this module's own error cases.
 */
#include "common/host/domain.h"

#include "common/host/public_suffix.h"
#include "common/url/url.h"

namespace host {
namespace {

std::expected<url::Url, GetDomainError> parse_for_domain(std::string_view text) {
  auto parsed = url::Url::parse(text);
  // Only a relative reference gets the second try. "example.com:8443" already parses, with
  // "example.com" as its scheme, so it skips the retry and fails the hostname check below.
  if (!parsed && parsed.error() == url::ParseError::RelativeUrlWithoutBase) {
    parsed = url::Url::parse(std::string("https://").append(text));
  }
  if (!parsed) return std::unexpected(GetDomainError{GetDomainError::ParseError});
  if (parsed->hostname().empty()) return std::unexpected(GetDomainError{GetDomainError::UrlHasNoDomain});
  return std::move(*parsed);
}

}  // namespace

std::string GetDomainError::message() const { return value == ParseError ? "ParseError" : "UrlHasNoDomain"; }

std::string GetRootDomainError::message() const {
  switch (value) {
    case CannotGetDomain: return "CannotGetDomain";
    case EmptyLabel: return "EmptyLabel";
    case InvalidPublicSuffix: return "InvalidPublicSuffix";
  }
  return {};
}

std::expected<std::string, GetDomainError> domain_of_url(std::string_view text) {
  auto parsed = parse_for_domain(text);
  if (!parsed) return std::unexpected(parsed.error());
  return std::string(parsed->hostname());
}

std::expected<std::string, GetRootDomainError> root_domain_of_url(std::string_view text) {
  auto parsed = parse_for_domain(text);
  if (!parsed) return std::unexpected(GetRootDomainError{GetRootDomainError::CannotGetDomain});
  if (parsed->host_kind() == url::HostKind::IPv4 || parsed->host_kind() == url::HostKind::IPv6) {
    return std::string(parsed->hostname());
  }
  auto root = root_domain(parsed->hostname());
  if (!root) {
    switch (root.error()) {
      case RootDomainError::EmptyLabel: return std::unexpected(GetRootDomainError{GetRootDomainError::EmptyLabel});
      case RootDomainError::HostIsPublicSuffix:
        // A host that is itself a suffix, such as "com", has no registrable domain and shares this
        // case with text that does not parse.
        return std::unexpected(GetRootDomainError{GetRootDomainError::CannotGetDomain});
      case RootDomainError::InvalidPublicSuffix:
        return std::unexpected(GetRootDomainError{GetRootDomainError::InvalidPublicSuffix});
    }
  }
  // `root` is a view into the hostname of `parsed`, so it is copied before `parsed` is destroyed.
  return std::string(*root);
}

}  // namespace host
