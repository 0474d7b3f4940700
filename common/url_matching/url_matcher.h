#pragma once

// Ranks stored logins against the page a user is on, by each login's per-URL rules, and tests a
// URL against one wildcard pattern or one regular expression. Patterns and expressions come from
// vault items that other people may share: both go through RE2 (linear time, bounded memory).
// Their compiled forms are kept between calls in one bounded cache for the process
// (compiled_cache.h); every operation may be called from several threads at once.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/url/url.h"

namespace re2 {
class RE2;
}

namespace url_matching {

// Wire values 1 to 7 in this order. (`default` is a C++ keyword, hence `default_`.)
enum class AutofillUrlMode : std::int32_t {
  default_ = 1,
  exact = 2,
  never = 3,
  startWith = 4,
  pattern = 5,
  regularExpression = 6,
  exactPath = 7,
};

struct AutofillUrl {
  std::string url;
  AutofillUrlMode mode;
  friend bool operator==(const AutofillUrl&, const AutofillUrl&) = default;
};

struct UrlMatchingCandidate {
  std::string itemId;
  std::string shareId;
  std::vector<AutofillUrl> urlMode;
  friend bool operator==(const UrlMatchingCandidate&, const UrlMatchingCandidate&) = default;
};

struct UrlMatchResult {
  std::string itemId;
  std::string shareId;
  std::uint32_t score;
  friend bool operator==(const UrlMatchResult&, const UrlMatchResult&) = default;
};

struct UrlMatchingError {
  enum Case : std::uint8_t { InvalidUrl, InvalidRegex };
  Case value;
  std::string text;  // InvalidRegex: the engine's error text
  // "InvalidUrl", or "InvalidRegex(" + the engine's text quoted + ")".
  std::string message() const;
  friend bool operator==(const UrlMatchingError&, const UrlMatchingError&) = default;
};

// A URL as the matcher compares it.
struct ParsedUrl {
  std::string domain;  // registrable domain (after the private-domain rule), else the host
  std::string host;    // as the URL parser serializes it
  std::string protocol;     // "https:"
  std::string path;         // up to the query or fragment
  std::string full_url;     // the whole serialization
  std::string origin_path;  // scheme "://" host [":" port] path
  std::optional<std::string> subdomain_host;  // the host, when it has a subdomain other than "www"
  std::optional<std::uint16_t> port;          // explicit, non-default port
  friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;
};

// Schemes for which no URL is produced.
inline constexpr std::array<std::string_view, 17> REJECTED_SCHEMES = {
    "file",  "javascript", "data",    "view-source", "chrome",   "chrome-extension",     "brave", "edge", "opera",
    "vivaldi", "arc",      "internet", "browser",    "about",    "moz-extension", "resource", "safari-web-extension"};

// "(?i)^[a-z][a-z\d+.-]*://", compiled once per process on first use; safe to share.
const re2::RE2& SCHEME_REGEX();

// subdomain_host when present, else domain.
std::string_view match_key(const ParsedUrl& url);

struct Rejected {};
using SafeParseResult = std::variant<url::Url, Rejected, url::ParseError>;

// The text trimmed of Unicode white space and parsed; Rejected for inner white space, a rejected
// scheme or a host of 254 bytes or more.
SafeParseResult safe_parse(std::string_view text);

// The page or candidate URL as the matcher compares it, or nothing (see the matching rules:
// bare hosts and hosts with ports get "https://" in front).
std::optional<ParsedUrl> parse_url(std::string_view text, std::span<const std::string> private_domains = {});

// Port and scheme conditions (a login for http is offered on https, never the reverse).
bool is_compatible(const ParsedUrl& candidate, const ParsedUrl& page);

// Whether a wildcard pattern ("*" within a label or segment, "**" across them) matches the page.
bool pattern_matches(std::string_view pattern, const ParsedUrl& page);

// Whether `text` matches `pattern` as a whole, "*" standing for a run without `separator`, "**"
// for anything; the pattern's own text is escaped completely. RE2's default options; the
// expression is compiled once and kept in the cache.
bool pattern_to_regex(std::string_view pattern, std::string_view text, char separator);

// Compiles a user expression case-insensitively, its compiled program limited to 1 MiB; the
// engine's error text on failure. Compiles anew; the matching operations take the cache's copy.
std::expected<std::unique_ptr<re2::RE2>, std::string> compile_user_regex(std::string_view text);

// The candidates that match `url`, with scores from 0 to 1000, best first (stable for equal
// scores). Never fails: an unusable page gives an empty list, an unusable candidate URL,
// pattern or expression only makes that URL a non-match.
std::vector<UrlMatchResult> match_urls(std::string_view url, std::span<const UrlMatchingCandidate> candidates,
                                       std::span<const std::string> private_domains = {});

std::expected<bool, UrlMatchingError> url_matches_pattern(std::string_view pattern, std::string_view url);
std::expected<bool, UrlMatchingError> url_matches_regex(std::string_view regex, std::string_view url);

}  // namespace url_matching
