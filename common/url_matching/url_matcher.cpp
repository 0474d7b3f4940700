#include "common/url_matching/url_matcher.h"

#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "common/base/error.h"
#include "common/host/public_suffix.h"
#include "common/url/unicode.h"

namespace url_matching {
namespace {

constexpr std::uint32_t kFullScore = 1000;

// RE2 gives two thirds of max_mem to the compiled (forward) program.
constexpr std::int64_t kUserRegexProgramLimit = 1048576;
constexpr std::int64_t kUserRegexMaxMem = kUserRegexProgramLimit * 3 / 2;

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

std::optional<url::Url> url_of(SafeParseResult&& result) {
  if (auto* u = std::get_if<url::Url>(&result)) return std::move(*u);
  return std::nullopt;
}

// Labels from right to left.
std::vector<std::string_view> labels_reversed(std::string_view key) {
  std::vector<std::string_view> labels;
  std::size_t end = key.size();
  while (true) {
    const std::size_t dot = key.rfind('.', end == 0 ? 0 : end - 1);
    if (end == 0 || dot == std::string_view::npos) {
      labels.push_back(key.substr(0, end));
      break;
    }
    labels.push_back(key.substr(dot + 1, end - dot - 1));
    end = dot;
  }
  return labels;
}

std::uint32_t default_score(std::string_view a, std::string_view b) {
  const auto la = labels_reversed(a), lb = labels_reversed(b);
  const std::size_t common = std::min(la.size(), lb.size());
  std::size_t differences = std::max(la.size(), lb.size()) - common;
  for (std::size_t i = 0; i < common; ++i) differences += la[i] != lb[i];
  return differences > kFullScore ? 0 : kFullScore - static_cast<std::uint32_t>(differences);
}

// Expressions compiled within one match_urls call, by text (nullptr for one that does not
// compile); nothing is kept across calls.
using RegexCache = std::unordered_map<std::string_view, std::unique_ptr<RE2>>;

bool regex_matches_page(std::string_view expression, const ParsedUrl& page, RegexCache& cache) {
  auto [it, inserted] = cache.try_emplace(expression);
  if (inserted) {
    auto re = compile_user_regex(expression);
    if (re) it->second = std::move(*re);
  }
  return it->second && RE2::PartialMatch(page.full_url, *it->second);
}

std::optional<std::uint32_t> score(const AutofillUrl& candidate, const ParsedUrl& page,
                                   std::span<const std::string> private_domains, RegexCache& cache) {
  switch (candidate.mode) {
    case AutofillUrlMode::never: return std::nullopt;
    case AutofillUrlMode::pattern:
      return pattern_matches(candidate.url, page) ? std::optional(kFullScore) : std::nullopt;
    case AutofillUrlMode::regularExpression:
      return regex_matches_page(candidate.url, page, cache) ? std::optional(kFullScore) : std::nullopt;
    case AutofillUrlMode::default_:
    case AutofillUrlMode::exact:
    case AutofillUrlMode::startWith:
    case AutofillUrlMode::exactPath: break;
    default: return std::nullopt;
  }
  const auto parsed = parse_url(candidate.url, private_domains);
  if (!parsed) return std::nullopt;
  const ParsedUrl& c = *parsed;
  switch (candidate.mode) {
    case AutofillUrlMode::default_:
      if (!is_compatible(c, page)) return std::nullopt;
      if (match_key(c) != match_key(page) && c.domain != page.domain) return std::nullopt;
      return default_score(match_key(c), match_key(page));
    case AutofillUrlMode::exact:
      return is_compatible(c, page) && match_key(c) == match_key(page) ? std::optional(kFullScore) : std::nullopt;
    case AutofillUrlMode::startWith:
      return c.protocol == page.protocol && c.host == page.host && c.port == page.port && page.path.starts_with(c.path)
                 ? std::optional(kFullScore)
                 : std::nullopt;
    case AutofillUrlMode::exactPath:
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

std::string_view match_key(const ParsedUrl& url) { return url.subdomain_host ? *url.subdomain_host : url.domain; }

SafeParseResult safe_parse(std::string_view text) {
  const std::string_view trimmed = url::trim_unicode_whitespace(text);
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

std::optional<ParsedUrl> parse_url(std::string_view text, std::span<const std::string> private_domains) {
  if (text.empty()) return std::nullopt;
  std::optional<url::Url> parsed;
  const std::string_view t = url::trim_unicode_whitespace(text);
  bool host_with_port = false;
  if (const std::size_t colon = t.find(':'); colon != std::string_view::npos) {
    const std::string_view head = t.substr(0, colon);
    std::string_view rest = t.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    host_with_port = (equals_ignore_ascii_case(head, "localhost") || head.find('.') != std::string_view::npos) &&
                     !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  if (host_with_port) {
    parsed = url_of(safe_parse(std::string("https://").append(t)));
  } else {
    SafeParseResult first = safe_parse(text);
    if (std::holds_alternative<Rejected>(first)) return std::nullopt;
    if (std::holds_alternative<url::ParseError>(first)) {
      if (text.starts_with("http://") || text.starts_with("https://")) return std::nullopt;
      parsed = url_of(safe_parse(std::string("https://").append(text)));
    } else {
      parsed = url_of(std::move(first));
    }
  }
  if (!parsed || parsed->hostname().empty()) return std::nullopt;
  url::Url& u = *parsed;

  ParsedUrl out;
  out.host = std::string(u.hostname());
  const bool ip = u.host_kind() == url::HostKind::IPv4 || u.host_kind() == url::HostKind::IPv6;
  std::optional<std::string> subdomain;
  std::optional<std::string_view> subdomain_view;
  if (ip) {
    out.domain = out.host;
  } else if (auto root = host::root_domain(out.host); !root) {
    out.domain = out.host;
  } else {
    out.domain = std::string(*root);
    const std::string_view before = std::string_view(out.host).substr(0, out.host.size() - root->size());
    // Kept as a view while no private domain rewrites it.
    if (!before.empty()) subdomain_view = before.substr(0, before.size() - 1);

    // A private domain acts as one more public suffix: the domain becomes it plus one label.
    if (!private_domains.empty()) {
      if (subdomain_view) subdomain = std::string(*subdomain_view);
      subdomain_view.reset();
      const auto labels = subdomain ? labels_reversed(*subdomain) : std::vector<std::string_view>{};
      std::string c = out.domain;
      for (std::size_t next = 0;; ) {
        if (std::find(private_domains.begin(), private_domains.end(), c) != private_domains.end()) {
          if (next < labels.size()) {
            out.domain = std::string(labels[next]) + "." + c;
            ++next;
            if (next < labels.size()) {
              std::string rest;
              for (std::size_t i = labels.size(); i-- > next;) {
                rest += labels[i];
                if (i > next) rest += '.';
              }
              subdomain = std::move(rest);
            } else {
              subdomain.reset();
            }
          } else {
            out.domain = c;
            subdomain.reset();
          }
          break;
        }
        if (next >= labels.size()) break;
        c = std::string(labels[next++]) + "." + c;
      }
    }
  }
  const bool other_subdomain = subdomain_view ? *subdomain_view != "www" : subdomain && *subdomain != "www";
  if (other_subdomain) out.subdomain_host = out.host;
  out.protocol = std::string(u.protocol());
  out.path = std::string(u.pathname());
  out.port = u.port_number();
  if (u.username().empty() && u.password().empty()) {
    // The serialization up to the end of the path is exactly scheme://host[:port]path.
    out.origin_path = u.href().substr(0, static_cast<std::size_t>(u.pathname().data() - u.href().data()) + u.pathname().size());
  } else {
    out.origin_path.reserve(u.scheme().size() + 3 + out.host.size() + 6 + out.path.size());
    out.origin_path.append(u.scheme()).append("://").append(out.host);
    if (out.port) out.origin_path.append(":").append(std::to_string(*out.port));
    out.origin_path.append(out.path);
  }
  out.full_url = std::move(u).take_href();
  return out;
}

bool is_compatible(const ParsedUrl& candidate, const ParsedUrl& page) {
  const bool port_ok = !page.port || (candidate.port && *candidate.port == *page.port);
  const bool scheme_ok =
      candidate.protocol == page.protocol || (page.protocol == "https:" && candidate.protocol == "http:");
  return port_ok && scheme_ok;
}

namespace {

// A necessary condition for the wildcard expression to match: its literal pieces appear in the
// text in order, the first at the start and the last at the end unless a "*" stands there.
// Lets most candidates fail without compiling anything; RE2 decides every other case.
bool literal_pieces_fit(std::string_view pattern, std::string_view text) {
  std::size_t at = 0;
  std::size_t start = 0;
  bool first = true;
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
  RE2::Options options;
  options.set_log_errors(false);  // user text stays out of the log
  const RE2 re(expression, options);
  return re.ok() && RE2::FullMatch(text, re);
}

bool pattern_matches(std::string_view pattern, const ParsedUrl& page) {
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
  if (!pattern_to_regex(ascii_lower(host_pattern), page.host, '.')) return false;
  if (page.port) {
    if (colon == std::string_view::npos || host_port.substr(colon + 1) != std::to_string(*page.port)) return false;
  } else if (colon != std::string_view::npos) {
    return false;
  }
  return !path_part || pattern_to_regex(*path_part, page.path, '/');
}

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_user_regex(std::string_view text) {
  RE2::Options options;
  options.set_case_sensitive(false);
  options.set_max_mem(kUserRegexMaxMem);
  options.set_log_errors(false);  // user text stays out of the log
  auto re = std::make_unique<RE2>(re2::StringPiece(text.data(), text.size()), options);
  if (!re->ok()) return std::unexpected(re->error());
  return re;
}

std::vector<UrlMatchResult> match_urls(std::string_view url, std::span<const UrlMatchingCandidate> candidates,
                                       std::span<const std::string> private_domains) {
  std::vector<UrlMatchResult> results;
  const auto page = parse_url(url, private_domains);
  if (!page) return results;
  RegexCache cache;
  for (const UrlMatchingCandidate& candidate : candidates) {
    const bool excluded = std::any_of(candidate.urlMode.begin(), candidate.urlMode.end(), [&](const AutofillUrl& u) {
      if (u.mode != AutofillUrlMode::never) return false;
      const auto parsed = parse_url(u.url, private_domains);
      return parsed && parsed->origin_path == page->origin_path;
    });
    if (excluded) continue;
    std::optional<std::uint32_t> best;
    for (const AutofillUrl& u : candidate.urlMode) {
      const auto s = score(u, *page, private_domains, cache);
      if (s && (!best || *s >= *best)) best = s;
      if (s == kFullScore) break;
    }
    if (best) results.push_back({candidate.itemId, candidate.shareId, *best});
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const UrlMatchResult& a, const UrlMatchResult& b) { return a.score > b.score; });
  return results;
}

std::expected<bool, UrlMatchingError> url_matches_pattern(std::string_view pattern, std::string_view url) {
  const auto page = parse_url(url);
  if (!page) return std::unexpected(UrlMatchingError{UrlMatchingError::InvalidUrl, {}});
  return pattern_matches(pattern, *page);
}

std::expected<bool, UrlMatchingError> url_matches_regex(std::string_view regex, std::string_view url) {
  const auto page = parse_url(url);
  if (!page) return std::unexpected(UrlMatchingError{UrlMatchingError::InvalidUrl, {}});
  auto re = compile_user_regex(regex);
  if (!re) return std::unexpected(UrlMatchingError{UrlMatchingError::InvalidRegex, std::move(re.error())});
  return RE2::PartialMatch(page->full_url, **re);
}

}  // namespace url_matching
