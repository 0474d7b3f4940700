/*
 * Splits a host into subdomain, domain and suffix, or recognises it as an IPv4 address. parse
 * calls parse_host to filter the text and get a normalised URL, then checks the characters of the
 * hostname, tries the address form and finally searches the labels for a public suffix. The order
 * decides which error a caller sees, since the first check that fails ends the work.
 */
#include "common/host/host_parser.h"

#include <vector>

#include "common/host/public_suffix.h"
#include "common/url/unicode.h"

namespace host {
namespace {

std::unexpected<ParseHostError> fail(ParseHostError::Case c) { return std::unexpected(ParseHostError{c}); }

// Four decimal numbers below 256 without leading zeros.
bool is_dotted_ipv4(std::string_view h) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = h.find('.', start);
    const std::string_view part = h.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The limit of three digits also keeps `value` at 999 or less, so it cannot overflow. A single
    // "0" passes while "01" does not, and the empty part after a final dot is refused here.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    // `parts` is raised only for a value in range, and a fifth part fails at once.
    if (value > 255 || ++parts > 4) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// Joins labels [begin, end) with dots; an empty range gives an empty text.
std::string join(const std::vector<std::string_view>& labels, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) out += '.';
    out += labels[i];
  }
  return out;
}

}  // namespace

std::string ParseHostError::message() const {
  switch (value) {
    case CannotGetDomainFromUrl: return "CannotGetDomainFromUrl";
    case EmptyHost: return "EmptyHost";
    case EmptyUrl: return "EmptyUrl";
    case HostIsTld: return "HostIsTld";
    case ParseUrlError: return "ParseUrlError";
    case InvalidUrlError: return "InvalidUrlError";
  }
  return {};
}

std::expected<url::Url, ParseHostError> parse_host(std::string_view text) {
  // This comes before the alphanumeric test, which would otherwise report blank text as
  // InvalidUrlError.
  if (url::trim_unicode_whitespace(text).empty()) return fail(ParseHostError::EmptyUrl);
  if (!url::contains_alphanumeric(text)) return fail(ParseHostError::InvalidUrlError);
  for (std::string_view prefix : HOST_REJECTED_PREFIXES) {
    if (text.starts_with(prefix)) return fail(ParseHostError::InvalidUrlError);
  }
  auto parsed = text.find("://") != std::string_view::npos ? url::Url::parse(text)
                                                           : url::Url::parse(std::string("https://").append(text));
  if (!parsed || !parsed->has_host()) return fail(ParseHostError::ParseUrlError);
  std::string_view hostname = parsed->hostname();
  if (hostname.ends_with('.')) {
    while (hostname.ends_with('.')) hostname.remove_suffix(1);
    // The shortened name is passed as its own string because `hostname` is a view into the URL
    // being changed.
    parsed->set_hostname(std::string(hostname));  // the outcome is deliberately not checked
  }
  // Parsing the serialized form again means the returned URL has passed the parser with its host
  // as it now stands.
  auto again = url::Url::parse(parsed->href());
  if (!again) return fail(ParseHostError::ParseUrlError);
  return std::move(*again);
}

std::expected<HostInfo, ParseHostError> parse(std::string_view text) {
  auto parsed = parse_host(text);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string_view h = parsed->hostname();
  // IPv6 hosts stop here, because their brackets and colons are not in the accepted set.
  if (!url::all_alphanumeric_or(h, ".-_")) return fail(ParseHostError::InvalidUrlError);
  std::string protocol(parsed->scheme());
  if (is_dotted_ipv4(h)) return HostInfoIp{std::string(h)};

  // The labels are views into the hostname of `parsed`, which must stay alive and unchanged until
  // the results are copied out.
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = h.find('.', start);
    labels.push_back(h.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const std::size_t n = labels.size();
  // A single label is returned as the domain without a tld, so "com" alone succeeds and does not
  // give HostIsTld.
  if (n == 1) return HostInfoHost{std::move(protocol), std::nullopt, std::string(h), std::nullopt};
  for (std::size_t i = 0; i < n; ++i) {
    const std::string candidate = join(labels, i, n);
    if (candidate.starts_with('.') || candidate.ends_with('.') || candidate.find("..") != std::string::npos) continue;
    if (public_suffix(candidate) != candidate) continue;
    if (i == 0) return fail(ParseHostError::HostIsTld);
    std::optional<std::string> subdomain;
    // With i == 1 nothing stands before the domain, and the subdomain stays nullopt rather than
    // becoming an empty text.
    if (i >= 2) subdomain = join(labels, 0, i - 1);
    return HostInfoHost{std::move(protocol), std::move(subdomain), std::string(labels[i - 1]), candidate};
  }
  // The last label is always its own suffix, so the loop returns.
  return fail(ParseHostError::CannotGetDomainFromUrl);
}

}  // namespace host
