/*
 * Compares page and candidate URLs part by part and turns the outcome into scores. Text goes
 * through matcher_url, which settles how a bare host is read, then parse_into, which splits the
 * result into views over its own storage. score picks the comparison for a rule's mode, and
 * match_urls drops excluded items, keeps one best score per item and sorts. Wildcards pass a cheap
 * literal check before RE2 sees them. The public functions taking a ParsedUrl convert it to the
 * same views, so both routes share one set of comparisons. State that outlives a call sits in the
 * compiled-expression cache and the static scheme regex.
 */
#include "common/url_matching/url_matcher.h"

#include <re2/re2.h>

#include <algorithm>

#include "common/base/error.h"
#include "common/host/public_suffix.h"
#include "common/url/unicode.h"
#include "common/url_matching/compiled_cache.h"
#include "common/url_matching/host_shortcut.h"

namespace url_matching {
namespace {

// Both the fixed score of the all-or-nothing modes and the value default_score counts down from,
// so no score can exceed it. The early exit in match_urls depends on that.
constexpr std::uint32_t kFullScore = 1000;

// Folds only `a`, so `b` must already be lower case: ("LOCALHOST", "localhost") is equal, the same
// pair swapped is not.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Changes only the bytes A to Z, whatever the locale; bytes of a multi-byte character pass through
// unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

// Drops the difference between Rejected and ParseError, so a caller that wants to retry after a
// parse error must look at the variant first.
std::optional<url::Url> url_of(SafeParseResult&& result) {
  if (auto* u = std::get_if<url::Url>(&result)) return std::move(*u);
  return std::nullopt;
}

// The labels of a key from right to left ("a.b" gives "b", then "a"; "" gives one empty label).
class LabelsFromRight {
 public:
  explicit LabelsFromRight(std::string_view key) : key_(key), end_(key.size()) {}
  bool next(std::string_view& label) {
    if (done_) return false;
    // With end_ at 0, end_ - 1 would wrap to the largest index and search the whole key again.
    // That state arises for a key with a leading dot, whose last label is empty.
    const std::size_t dot = end_ == 0 ? std::string_view::npos : key_.rfind('.', end_ - 1);
    if (dot == std::string_view::npos) {
      label = key_.substr(0, end_);
      done_ = true;
    } else {
      label = key_.substr(dot + 1, end_ - dot - 1);
      end_ = dot;
    }
    return true;
  }

 private:
  std::string_view key_;
  std::size_t end_;
  bool done_ = false;
};

// Counts label positions, from the right, where the keys differ or one has run out.
// "a.b.example.com" against "example.com" agrees on "com" and "example", then misses "b" and "a":
// 1000 - 2 = 998.
std::uint32_t default_score(std::string_view a, std::string_view b) {
  LabelsFromRight la(a), lb(b);
  std::string_view x, y;
  std::size_t differences = 0;
  while (true) {
    const bool has_a = la.next(x), has_b = lb.next(y);
    if (!has_a && !has_b) break;
    // An exhausted side leaves its label as it was, so the has_ flags are tested before x and y
    // are compared.
    differences += !has_a || !has_b || x != y;
  }
  // The subtraction is unsigned; without the clamp, more than 1000 differences would wrap to a
  // huge score.
  return differences > kFullScore ? 0 : kFullScore - static_cast<std::uint32_t>(differences);
}

// A URL's parts as the matcher compares them (the fields of ParsedUrl), as views: into the
// URL's own serialization (Parsed) or into a ParsedUrl.
struct Parts {
  std::string_view domain, host, protocol, path, full_url, origin_path;
  std::optional<std::string_view> subdomain_host;
  std::optional<std::uint16_t> port;
};

// The result only views `p`, so it must not be used after `p` is gone.
Parts parts_of(const ParsedUrl& p) {
  return {p.domain,   p.host,        p.protocol, p.path, p.full_url, p.origin_path,
          p.subdomain_host ? std::optional<std::string_view>(*p.subdomain_host) : std::nullopt, p.port};
}

// The same choice as match_key, made on views.
std::string_view key_of(const Parts& url) { return url.subdomain_host ? *url.subdomain_host : url.domain; }

// A page or candidate URL parsed for comparison. Its parts view its own storage, so it is
// filled where it stays (parse_into) and never copied or moved afterwards.
struct Parsed {
  url::Url url;
  std::string origin_path;  // built only for a URL with credentials (they come before the host)
  Parts parts;
};

// The URL of parse_url's rules, or nothing.
std::optional<url::Url> matcher_url(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string_view t = url::trim_unicode_whitespace(text);
  bool host_with_port = false;
  if (const std::size_t colon = t.find(':'); colon != std::string_view::npos) {
    const std::string_view head = t.substr(0, colon);
    std::string_view rest = t.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    host_with_port = (equals_ignore_ascii_case(head, "localhost") || head.find('.') != std::string_view::npos) &&
                     !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  if (host_with_port) return url_of(safe_parse(std::string("https://").append(t)));
  SafeParseResult first = safe_parse(text);
  // A rejection is final. Only a parse error, such as a bare "example.com" without a scheme, earns
  // the second attempt below.
  if (std::holds_alternative<Rejected>(first)) return std::nullopt;
  if (std::holds_alternative<url::ParseError>(first)) {
    if (text.starts_with("http://") || text.starts_with("https://")) return std::nullopt;
    // Uses the untrimmed text, so a leading blank ends up inside the new URL and safe_parse
    // rejects it, while a trailing blank is still trimmed.
    return url_of(safe_parse(std::string("https://").append(text)));
  }
  return url_of(std::move(first));
}

// Fills `out` and returns true, or returns false before touching it. After a failure `out` still
// holds whatever an earlier call left there, so callers read it only on true.
bool parse_into(std::string_view text, std::span<const std::string> private_domains, Parsed& out) {
  auto parsed = matcher_url(text);
  if (!parsed || parsed->hostname().empty()) return false;
  // The URL must reach its final place before a view is taken; views into `parsed` would not
  // survive this move.
  out.url = std::move(*parsed);
  const url::Url& u = out.url;
  Parts& p = out.parts;
  p = Parts{};
  // Every part is a view into the serialization: the domain and the subdomain are the trailing
  // and leading parts of the host, also after a private domain has moved the line between them.
  const std::string_view host = u.hostname();
  p.host = host;
  p.domain = host;
  std::optional<std::string_view> subdomain;
  const bool ip = u.host_kind() == url::HostKind::IPv4 || u.host_kind() == url::HostKind::IPv6;
  // An IP address has no registrable domain, so its domain stays the whole host and it gets no
  // subdomain. A name without a root domain, such as "localhost", ends up the same way.
  if (!ip) {
    if (const auto root = host::root_domain(host)) {
      p.domain = *root;
      std::size_t domain_start = host.size() - root->size();
      // The - 1 leaves out the dot. "login.example.co.uk" has 19 bytes and its root 13, so
      // domain_start is 6 and the subdomain is the first 5 bytes, "login".
      if (domain_start > 0) subdomain = host.substr(0, domain_start - 1);
      // A private domain acts as one more public suffix: the domain becomes it plus one label.
      // C grows leftwards from the root domain, one label of the subdomain at a time.
      if (!private_domains.empty()) {
        std::size_t c_start = domain_start;
        // Trace for "x.a.b.example.com" with "b.example.com" listed: c_start 6 gives
        // "example.com", not listed; c_start 4 gives "b.example.com", a hit. label_start is then
        // 2, so the domain becomes "a.b.example.com" and the subdomain "x". The first hit ends the
        // walk, so the shortest listed suffix wins, and an entry shorter than the root domain is
        // never reached.
        while (true) {
          const std::string_view c = host.substr(c_start);
          const bool label_left = c_start > 0;
          // c_start - 1 is the dot before C, so the search for the next dot begins one byte
          // further left.
          const std::size_t label_start = label_left ? host.rfind('.', c_start - 2) + 1 : 0;  // npos + 1 == 0
          if (std::find(private_domains.begin(), private_domains.end(), c) != private_domains.end()) {
            if (label_left) {
              p.domain = host.substr(label_start);
              subdomain = label_start > 0 ? std::optional(host.substr(0, label_start - 1)) : std::nullopt;
            } else {
              // The host is itself the private domain: there is no label to add, so the whole host
              // is the domain.
              p.domain = c;
              subdomain.reset();
            }
            break;
          }
          if (!label_left) break;
          c_start = label_start;
        }
      }
    }
  }
  if (subdomain && *subdomain != "www") p.subdomain_host = host;
  p.protocol = u.protocol();
  p.path = u.pathname();
  p.port = u.port_number();
  p.full_url = u.href();
  if (u.username().empty() && u.password().empty()) {
    // The serialization up to the end of the path is exactly scheme://host[:port]path.
    p.origin_path = p.full_url.substr(0, static_cast<std::size_t>(p.path.data() - p.full_url.data()) + p.path.size());
  } else {
    // `out` is reused from one candidate to the next, so the text of an earlier URL has to go
    // first.
    out.origin_path.clear();
    out.origin_path.append(u.scheme()).append("://").append(host);
    if (p.port) out.origin_path.append(":").append(std::to_string(*p.port));
    out.origin_path.append(p.path);
    p.origin_path = out.origin_path;
  }
  return true;
}

// Not symmetric. A page with an explicit port needs the same port in the candidate, while a page
// without one accepts any. An http candidate fits an https page, but an https candidate does not
// fit an http page.
bool compatible(const Parts& candidate, const Parts& page) {
  const bool port_ok = !page.port || (candidate.port && *candidate.port == *page.port);
  const bool scheme_ok =
      candidate.protocol == page.protocol || (page.protocol == "https:" && candidate.protocol == "http:");
  return port_ok && scheme_ok;
}

// Declared ahead because score needs it, while its definition further down uses pattern_to_regex.
bool pattern_matches_page(std::string_view pattern, const Parts& page);

// The search is unanchored over the whole serialization, query and fragment included. An
// expression that does not compile counts as no match here; url_matches_regex reports it instead.
bool regex_matches_page(std::string_view expression, const Parts& page) {
  const auto re = compiled_cache().get(expression, ExpressionKind::user);
  return re->ok() && RE2::PartialMatch(page.full_url, *re);
}

// `scratch` holds the candidate URL while it is compared.
std::optional<std::uint32_t> score(const AutofillUrl& candidate, const Parts& page,
                                   std::span<const std::string> private_domains, Parsed& scratch) {
  // The first switch settles the modes whose text must not be parsed as a URL. `never` gives no
  // score because match_urls applies it beforehand, and a number outside the enum matches nothing.
  switch (candidate.mode) {
    case AutofillUrlMode::never: return std::nullopt;
    case AutofillUrlMode::pattern:
      return pattern_matches_page(candidate.url, page) ? std::optional(kFullScore) : std::nullopt;
    case AutofillUrlMode::regularExpression:
      return regex_matches_page(candidate.url, page) ? std::optional(kFullScore) : std::nullopt;
    case AutofillUrlMode::default_:
    case AutofillUrlMode::exact:
    case AutofillUrlMode::startWith:
    case AutofillUrlMode::exactPath: break;
    default: return std::nullopt;
  }
  // Each of these modes needs the candidate's host to end with the page's domain.
  if (host_plainly_outside(candidate.url, page.domain)) return std::nullopt;
  // Overwrites `scratch`, so parts from an earlier candidate are invalid from here on.
  if (!parse_into(candidate.url, private_domains, scratch)) return std::nullopt;
  const Parts& c = scratch.parts;
  switch (candidate.mode) {
    case AutofillUrlMode::default_:
      if (!compatible(c, page)) return std::nullopt;
      // An equal registrable domain is enough, so sibling hosts match too: "a.example.com" and
      // "b.example.com" differ in one label and score 999.
      if (key_of(c) != key_of(page) && c.domain != page.domain) return std::nullopt;
      return default_score(key_of(c), key_of(page));
    case AutofillUrlMode::exact:
      return compatible(c, page) && key_of(c) == key_of(page) ? std::optional(kFullScore) : std::nullopt;
    case AutofillUrlMode::startWith:
      // Compares the full host, so "www" matters here, unlike in the modes that use the key. The
      // path test is a plain byte prefix: "/ac" fits "/account".
      return c.protocol == page.protocol && c.host == page.host && c.port == page.port && page.path.starts_with(c.path)
                 ? std::optional(kFullScore)
                 : std::nullopt;
    case AutofillUrlMode::exactPath:
      // origin_path has no query, fragment or credentials, so URLs differing only in those are
      // equal. A trailing slash still counts.
      return c.origin_path == page.origin_path ? std::optional(kFullScore) : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

std::string UrlMatchingError::message() const {
  return value == InvalidUrl ? "InvalidUrl" : base::case_message("InvalidRegex", text);
}

const re2::RE2& SCHEME_REGEX() {
  static const re2::RE2 regex(R"((?i)^[a-z][a-z\d+.-]*://)");
  return regex;
}

// Returns a view into `url`, which must outlive it.
std::string_view match_key(const ParsedUrl& url) { return url.subdomain_host ? *url.subdomain_host : url.domain; }

SafeParseResult safe_parse(std::string_view text) {
  const std::string_view trimmed = url::trim_unicode_whitespace(text);
  // Checked on the whole text before parsing, so a blank in the path or query is refused as well
  // as one in the host.
  if (url::contains_unicode_whitespace(trimmed)) return Rejected{};
  auto parsed = url::Url::parse(trimmed);
  if (!parsed) return parsed.error();
  const std::string_view scheme = parsed->scheme();
  if (scheme != "https" && scheme != "http" &&
      std::find(REJECTED_SCHEMES.begin(), REJECTED_SCHEMES.end(), scheme) != REJECTED_SCHEMES.end()) {
    return Rejected{};
  }
  if (parsed->hostname().size() >= 254) return Rejected{};
  return std::move(*parsed);
}

// Copies each part into its own string, since the views die with the local `parsed`.
std::optional<ParsedUrl> parse_url(std::string_view text, std::span<const std::string> private_domains) {
  Parsed parsed;
  if (!parse_into(text, private_domains, parsed)) return std::nullopt;
  const Parts& p = parsed.parts;
  return ParsedUrl{std::string(p.domain),
                   std::string(p.host),
                   std::string(p.protocol),
                   std::string(p.path),
                   std::string(p.full_url),
                   std::string(p.origin_path),
                   p.subdomain_host ? std::optional<std::string>(*p.subdomain_host) : std::nullopt,
                   p.port};
}

bool is_compatible(const ParsedUrl& candidate, const ParsedUrl& page) {
  return compatible(parts_of(candidate), parts_of(page));
}

namespace {

// A necessary condition for the wildcard expression to match: its literal pieces appear in the
// text in order, the first at the start and the last at the end unless a "*" stands there.
// Lets most candidates fail without compiling anything; RE2 decides every other case.
bool literal_pieces_fit(std::string_view pattern, std::string_view text) {
  // `at` is the end of the text already claimed by earlier pieces; `start` is the position in the
  // pattern.
  std::size_t at = 0;
  std::size_t start = 0;
  bool first = true;
  // `<=` lets a pattern ending in "*" produce a last, empty piece, which fits any ending.
  while (start <= pattern.size()) {
    const std::size_t star = pattern.find('*', start);
    const std::string_view piece = pattern.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start);
    if (star == std::string_view::npos) {
      // The last piece is anchored at the end.
      if (piece.size() > text.size() - at || text.substr(text.size() - piece.size()) != piece) return false;
      return !first || piece.size() == text.size();
    }
    if (first) {
      if (!text.substr(at).starts_with(piece)) return false;
      at += piece.size();
      first = false;
    } else if (!piece.empty()) {
      // Taking the leftmost occurrence leaves the most text for later pieces, so this never
      // refuses a text that could match.
      const std::size_t found = text.find(piece, at);
      if (found == std::string_view::npos) return false;
      at = found + piece.size();
    }
    start = star + 1;
  }
  return true;
}

}  // namespace

bool pattern_to_regex(std::string_view pattern, std::string_view text, char separator) {
  if (pattern.find('*') == std::string_view::npos) return pattern == text;  // the same as the escaped expression
  // Passing is not a match yet: "ex*le.com" passes for "ex.le.com", and the expression then
  // refuses it because the star would have to cover a dot.
  if (!literal_pieces_fit(pattern, text)) return false;
  std::string expression = "^";
  const std::string any_but_separator = std::string("[^") + (separator == '.' ? "\\." : "/") + "]*";
  std::size_t start = 0;
  while (true) {
    const std::size_t double_star = pattern.find("**", start);
    const std::string_view piece =
        pattern.substr(start, double_star == std::string_view::npos ? std::string_view::npos : double_star - start);
    for (std::size_t s = 0;;) {
      const std::size_t star = piece.find('*', s);
      expression += RE2::QuoteMeta(piece.substr(s, star == std::string_view::npos ? std::string_view::npos : star - s));
      if (star == std::string_view::npos) break;
      expression += any_but_separator;
      s = star + 1;
    }
    if (double_star == std::string_view::npos) break;
    expression += ".*";
    start = double_star + 2;
  }
  expression += "$";
  const auto re = compiled_cache().get(expression, ExpressionKind::wildcard);
  return re->ok() && RE2::FullMatch(text, *re);
}

bool pattern_matches(std::string_view pattern, const ParsedUrl& page) { return pattern_matches_page(pattern, parts_of(page)); }

namespace {

// Splits the pattern into scheme, host, port and path by hand, since a wildcard pattern need not
// parse as a URL. A scheme or path left out matches any; a port left out matches only a page
// without an explicit port.
bool pattern_matches_page(std::string_view pattern, const Parts& page) {
  std::string_view rest = pattern;
  const re2::StringPiece input(pattern.data(), pattern.size());
  re2::StringPiece whole;
  if (SCHEME_REGEX().Match(input, 0, input.size(), RE2::ANCHOR_START, &whole, 1)) {
    const std::string prefix = ascii_lower(std::string_view(whole.data(), whole.size()));
    if (!page.full_url.starts_with(prefix)) return false;
    rest = pattern.substr(whole.size());
  }
  const std::size_t slash = rest.find('/');
  const std::string_view host_port = rest.substr(0, slash);
  const std::optional<std::string_view> path_part =
      slash == std::string_view::npos ? std::nullopt : std::optional(rest.substr(slash));
  const std::size_t colon = host_port.find(':');
  const std::string_view host_pattern = host_port.substr(0, colon);
  // The page's host is serialized in lower case, so the pattern's host is lowered to meet it. The
  // path below keeps its case.
  if (!pattern_to_regex(ascii_lower(host_pattern), page.host, '.')) return false;
  if (page.port) {
    // Ports are compared as text, so "08080" does not equal "8080".
    if (colon == std::string_view::npos || host_port.substr(colon + 1) != std::to_string(*page.port)) return false;
  } else if (colon != std::string_view::npos) {
    // Any colon fails on a page without an explicit port, even with nothing after it.
    return false;
  }
  return !path_part || pattern_to_regex(*path_part, page.path, '/');
}

}  // namespace

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_user_regex(std::string_view text) {
  auto re = compile_expression(text, ExpressionKind::user);
  if (!re->ok()) return std::unexpected(re->error());
  return re;
}

std::vector<UrlMatchResult> match_urls(std::string_view url, std::span<const UrlMatchingCandidate> candidates,
                                       std::span<const std::string> private_domains) {
  std::vector<UrlMatchResult> results;
  Parsed page;
  if (!parse_into(url, private_domains, page)) return results;
  Parsed scratch;
  for (const UrlMatchingCandidate& candidate : candidates) {
    // Exclusion runs over all rules before any scoring, because a `never` rule may stand after one
    // that matches. It applies only to the same scheme, host, port and path, so a `never` for
    // "/other" leaves "/" alone.
    const bool excluded = std::any_of(candidate.urlMode.begin(), candidate.urlMode.end(), [&](const AutofillUrl& u) {
      return u.mode == AutofillUrlMode::never && !host_plainly_outside(u.url, page.parts.domain) &&
             parse_into(u.url, private_domains, scratch) && scratch.parts.origin_path == page.parts.origin_path;
    });
    if (excluded) continue;
    // Stays empty when no rule matches, which keeps the item out of the results, unlike a score of
    // 0.
    std::optional<std::uint32_t> best;
    for (const AutofillUrl& u : candidate.urlMode) {
      const auto s = score(u, page.parts, private_domains, scratch);
      if (s && (!best || *s >= *best)) best = s;
      // Nothing can beat the full score, so the remaining rules need no parsing or compiling.
      if (s == kFullScore) break;
    }
    if (best) results.push_back({candidate.itemId, candidate.shareId, *best});
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const UrlMatchResult& a, const UrlMatchResult& b) { return a.score > b.score; });
  return results;
}

std::expected<bool, UrlMatchingError> url_matches_pattern(std::string_view pattern, std::string_view url) {
  Parsed page;
  // Private domains are left out because pattern matching reads only the serialization, host, port
  // and path, which they do not change.
  if (!parse_into(url, {}, page)) return std::unexpected(UrlMatchingError{UrlMatchingError::InvalidUrl, {}});
  return pattern_matches_page(pattern, page.parts);
}

std::expected<bool, UrlMatchingError> url_matches_regex(std::string_view regex, std::string_view url) {
  Parsed page;
  // The URL is checked before the expression, so when both are bad the caller gets InvalidUrl.
  if (!parse_into(url, {}, page)) return std::unexpected(UrlMatchingError{UrlMatchingError::InvalidUrl, {}});
  const auto re = compiled_cache().get(regex, ExpressionKind::user);
  if (!re->ok()) return std::unexpected(UrlMatchingError{UrlMatchingError::InvalidRegex, re->error()});
  return RE2::PartialMatch(page.parts.full_url, *re);
}

}  // namespace url_matching
