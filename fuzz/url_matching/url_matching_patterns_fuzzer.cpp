// The matcher's user-supplied inputs: wildcard patterns and regular expressions on arbitrary
// bytes (pattern, then "\n", then the URL), alone and inside match_urls. None may crash or hang.
// The same text as a candidate URL: when the host shortcut calls it plainly outside the page's
// domain, the parser must agree (no host, or one that does not end with that domain).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/url_matching/host_shortcut.h"
#include "common/url_matching/url_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view pattern = input.substr(0, newline);
  const std::string_view page = newline == std::string_view::npos ? "https://www.example.com/a/b?q" : input.substr(newline + 1);

  (void)url_matching::url_matches_pattern(pattern, page);
  (void)url_matching::url_matches_regex(pattern, page);
  (void)url_matching::pattern_to_regex(pattern, page, '.');
  (void)url_matching::pattern_to_regex(pattern, page, '/');

  if (const auto parsed_page = url_matching::parse_url(page)) {
    if (url_matching::host_plainly_outside(pattern, parsed_page->domain)) {
      const auto candidate = url_matching::parse_url(pattern);
      if (candidate && candidate->host.ends_with(parsed_page->domain)) std::abort();
    }
  }

  using Mode = url_matching::AutofillUrlMode;
  const std::string p(pattern);
  const std::vector<url_matching::UrlMatchingCandidate> candidates = {
      {"1", "s", {{p, Mode::pattern}, {p, Mode::regularExpression}}},
      {"2", "s", {{p, Mode::default_}, {p, Mode::exact}, {p, Mode::startWith}, {p, Mode::exactPath}, {p, Mode::never}}},
  };
  const std::vector<std::string> private_domains = {p, "example.com"};
  (void)url_matching::match_urls(page, candidates, private_domains);
  return 0;
}
