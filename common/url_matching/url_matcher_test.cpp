/*
 * Pins down the matching rules through the public functions, mostly with tables of inputs and
 * expected results. The cases start with parsing, since each matching mode builds on the parts it
 * yields, and go on to scores, result order, wildcard patterns and regular expressions with their
 * error texts. The last groups hold the host shortcut to what the parser says and check the shared
 * scheme regex. score_of reduces a ranking to a single score so that a mode can be tested alone.
 */
#include "common/url_matching/url_matcher.h"

#include <re2/re2.h>
#include <gtest/gtest.h>

#include "common/url_matching/host_shortcut.h"

namespace url_matching {
namespace {

using Mode = AutofillUrlMode;

// Runs the whole of match_urls with one item holding one rule. No result becomes nullopt, which
// keeps "no match" distinct from a score of 0.
std::optional<std::uint32_t> score_of(std::string_view page, std::string_view candidate, Mode mode,
                                      std::vector<std::string> private_domains = {}) {
  const UrlMatchingCandidate c{"item", "share", {{std::string(candidate), mode}}};
  // The span points at the local `c`; that is enough because the results own their strings.
  auto results = match_urls(page, std::span(&c, 1), private_domains);
  if (results.empty()) return std::nullopt;
  return results[0].score;
}

TEST(ParseUrl, Forms) {
  // `text` is an owning string because one row is built at run time; the expected values can be
  // views since they point at literals.
  struct Case {
    std::string text;
    std::optional<std::string_view> full_url;
  };
  const Case kCases[] = {
      {"example.com", "https://example.com/"},
      {"localhost:8080/x", "https://localhost:8080/x"},  // a host with a port, not a scheme
      {"LOCALHOST:8080", "https://localhost:8080/"},
      {"example.com:8443", "https://example.com:8443/"},
      {"example.com:8443?q", "https://example.com:8443/?q"},
      {"example.com ", "https://example.com/"},
      {" example.com", std::nullopt},  // the retry keeps the blank, which is then inside
      {"https://exa mple.com", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"about:blank", std::nullopt},
      {"mailto:someone", std::nullopt},  // no host
      {"https://" + std::string(250, 'a') + ".com/", std::nullopt},  // host of 254 bytes
  };
  for (const Case& c : kCases) {
    auto p = parse_url(c.text);
    // Once both sides agree on having a value, the dereference of c.full_url below is valid. A
    // mismatch ends the test here, while a wrong full_url lets the other rows run.
    ASSERT_EQ(p.has_value(), c.full_url.has_value()) << c.text;
    if (p) {
      EXPECT_EQ(p->full_url, *c.full_url) << c.text;
    }
  }
}

// Covers how a host splits into domain and subdomain. "co.uk" is a public suffix, so the domain
// takes one more label, "example.co.uk", and "login" makes the full host the key.
TEST(ParseUrl, Fields) {
  auto p = parse_url("https://Login.Example.co.uk:8443/a/b?q#f");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, (ParsedUrl{"example.co.uk", "login.example.co.uk", "https:", "/a/b",
                           "https://login.example.co.uk:8443/a/b?q#f", "https://login.example.co.uk:8443/a/b",
                           "login.example.co.uk", 8443}));
  EXPECT_EQ(match_key(*p), "login.example.co.uk");
  auto www = parse_url("http://www.example.com:80/");
  EXPECT_EQ(www->subdomain_host, std::nullopt);
  EXPECT_EQ(www->port, std::nullopt);  // the default port is dropped
  EXPECT_EQ(match_key(*www), "example.com");
  auto ip = parse_url("http://[::1]:3000/x");
  // An IPv6 host keeps its brackets and serves as its own domain.
  EXPECT_EQ(ip->domain, "[::1]");
  EXPECT_EQ(ip->origin_path, "http://[::1]:3000/x");
  auto localhost = parse_url("http://localhost/");
  EXPECT_EQ(localhost->domain, "localhost");
  EXPECT_EQ(localhost->subdomain_host, std::nullopt);
}

// Listing "example.com" makes it act like a public suffix, so the domain gains one label.
TEST(ParseUrl, PrivateDomains) {
  const std::vector<std::string> pd = {"example.com"};
  auto p = parse_url("https://a.b.example.com", pd);
  EXPECT_EQ(p->domain, "b.example.com");
  EXPECT_EQ(match_key(*p), "a.b.example.com");
  // The host equals the private domain, so there is no further label to take and the domain stays
  // as it is.
  auto bare = parse_url("https://example.com", pd);
  EXPECT_EQ(bare->domain, "example.com");
  EXPECT_EQ(bare->subdomain_host, std::nullopt);
  // The one label left of the private domain becomes part of the domain, so nothing remains as a
  // subdomain.
  auto one = parse_url("https://c.example.com", pd);
  EXPECT_EQ(one->domain, "c.example.com");
  EXPECT_EQ(one->subdomain_host, std::nullopt);
  // The listed entry is longer than the root domain "example.com", so the walk has to move one
  // label left before it finds it.
  const std::vector<std::string> deeper = {"b.example.com"};
  auto d = parse_url("https://x.a.b.example.com", deeper);
  EXPECT_EQ(d->domain, "a.b.example.com");
  EXPECT_EQ(d->subdomain_host, "x.a.b.example.com");
}

TEST(MatchUrls, ModesAndScores) {
  struct Case {
    std::string_view page, candidate;
    Mode mode;
    std::optional<std::uint32_t> score;
  };
  // In default mode each label position that differs costs one point: "a.b.example.com" against
  // "example.com" misses two labels and scores 998, while siblings "a" and "b" differ in one and
  // score 999. The scheme and port rows come in pairs with page and candidate swapped, because the
  // rule is not symmetric. The last row uses a number outside the enum, which must match nothing.
  const Case kCases[] = {
      {"https://www.example.com", "https://example.com", Mode::default_, 1000},
      {"https://www.example.com", "https://example.com", Mode::exact, 1000},
      {"https://www.example.com", "https://example.com", Mode::startWith, std::nullopt},  // hosts differ
      {"https://accounts.example.com", "https://example.com", Mode::default_, 999},
      {"https://a.example.com", "https://b.example.com", Mode::default_, 999},
      {"https://a.b.example.com", "https://example.com", Mode::default_, 998},
      {"https://www.example.com/login", "http://example.com", Mode::default_, 1000},
      {"http://example.com", "https://example.com", Mode::default_, std::nullopt},
      {"https://example.com", "http://example.com", Mode::default_, 1000},
      {"https://example.com:8443", "https://example.com", Mode::default_, std::nullopt},
      {"https://example.com", "https://example.com:8443", Mode::default_, 1000},
      {"https://example.com:8443", "https://example.com:8443", Mode::default_, 1000},
      {"https://example.com", "https://example.org", Mode::default_, std::nullopt},
      {"https://example.com/b", "https://example.com/a", Mode::exact, 1000},  // the path plays no part
      {"https://mail.example.com", "https://example.com", Mode::exact, std::nullopt},
      {"https://example.com/account", "https://example.com/ac", Mode::startWith, 1000},  // byte prefix
      {"https://example.com/account", "http://example.com/ac", Mode::startWith, std::nullopt},
      {"https://example.com:1/account", "https://example.com/ac", Mode::startWith, std::nullopt},
      {"https://example.com/a?x", "https://example.com/a?y", Mode::exactPath, 1000},
      {"https://example.com/a", "https://example.com/a/", Mode::exactPath, std::nullopt},
      {"https://example.com/", "EXAMPLE\\.COM", Mode::regularExpression, 1000},
      {"https://example.com/", "(", Mode::regularExpression, std::nullopt},
      {"https://example.com/", "^https://example\\.org", Mode::regularExpression, std::nullopt},
      {"https://a.b.example.com/c/d", "**.example.com/**", Mode::pattern, 1000},
      {"https://www.example.com", "*.example.com", Mode::pattern, 1000},
      {"https://example.com", "*.example.com", Mode::pattern, std::nullopt},
      {"https://a.b.example.com", "*.example.com", Mode::pattern, std::nullopt},
      {"https://example.com", "https://example.com", Mode::never, std::nullopt},
      {"https://example.com", "not a url", Mode::default_, std::nullopt},
      {"https://example.com", "https://example.com", static_cast<Mode>(42), std::nullopt},
  };
  for (const Case& c : kCases) {
    // The mode is printed as a number because a scoped enum does not convert to one by itself.
    EXPECT_EQ(score_of(c.page, c.candidate, c.mode), c.score) << c.page << " vs " << c.candidate << " mode "
                                                               << static_cast<int>(c.mode);
  }
  // With "example.com" private, the domains are "b.example.com" and "c.example.com", so the two
  // hosts are no longer related. Without the list they would share "example.com" and score 998.
  EXPECT_EQ(score_of("https://a.b.example.com", "https://c.example.com", Mode::default_, {"example.com"}), std::nullopt);
  // Both domains are "b.example.com" here, so only the leftmost label differs.
  EXPECT_EQ(score_of("https://a.b.example.com", "https://x.b.example.com", Mode::default_, {"example.com"}), 999);
}

TEST(MatchUrls, CandidatesAndOrder) {
  // "only-never" names another path, so it is not excluded, yet a `never` rule gives no score and
  // the item stays out. In "never-here" the exclusion stands after a matching rule and must still
  // win. "best-kept" has two rules scoring 999 and must appear once.
  const std::vector<UrlMatchingCandidate> candidates = {
      {"a", "s", {{"https://accounts.example.com", Mode::default_}}},  // 999
      {"b", "s", {{"https://example.com", Mode::default_}}},           // 1000
      {"c", "s", {{"https://mail.example.com", Mode::default_}}},      // 999
      {"none", "s", {}},
      {"only-never", "s", {{"https://example.com/other", Mode::never}}},
      {"never-here", "s", {{"https://example.com", Mode::default_}, {"https://example.com/", Mode::never}}},
      {"never-elsewhere", "s", {{"https://example.com/other", Mode::never}, {"https://example.com", Mode::exact}}},
      {"best-kept", "s", {{"https://x.example.com", Mode::default_}, {"https://y.example.com", Mode::default_}}},
  };
  const auto results = match_urls("https://example.com/", candidates);
  // Equal scores keep the order of the input: "b" before "never-elsewhere", then "a", "c" and
  // "best-kept".
  const std::vector<UrlMatchResult> want = {
      {"b", "s", 1000}, {"never-elsewhere", "s", 1000}, {"a", "s", 999}, {"c", "s", 999}, {"best-kept", "s", 999}};
  EXPECT_EQ(results, want);
  // A page that gives no usable URL yields an empty list, whatever the candidates are.
  EXPECT_TRUE(match_urls("javascript:void(0)", candidates).empty());
  EXPECT_TRUE(match_urls("http://", candidates).empty());
  EXPECT_TRUE(match_urls(" example.com", candidates).empty());
  EXPECT_EQ(match_urls("example.com ", candidates).size(), want.size());
}

TEST(Patterns, Cases) {
  struct Case {
    std::string_view pattern, url;
    bool matches;
  };
  const Case kCases[] = {
      {"example.com:8080", "https://example.com:8080/x", true},
      {"example.com:8080", "https://example.com/x", false},
      {"example.com", "https://example.com:8443", false},
      {"example.com:", "https://example.com", false},
      {"example.com:08080", "https://example.com:8080", false},  // no leading zeros
      {"HTTPS://Example.COM/x", "https://example.com/x", true},
      {"http://example.com", "https://example.com", false},       // the scheme must lead full_url
      {"*://example.com", "https://example.com", false},          // no scheme prefix: "*:" is the host
      {"example.com/a/*", "https://example.com/a/b", true},
      {"example.com/a/*", "https://example.com/a/b/c", false},
      {"example.com/a/**", "https://example.com/a/b/c", true},
      {"example.com/A", "https://example.com/a", false},          // the path is case-sensitive
      {"exa(m|x)ple.com", "https://example.com", false},          // meta characters are literal
      {"e.ample.com", "https://example.com", false},
      {"ex*le.com", "https://example.com", true},
      {"ex*le.com", "https://ex.le.com", false},
      {"example.com/a+b", "https://example.com/a+b", true},
      {"example.com/\\d", "https://example.com/1", false},
      {"[::1]", "http://[::1]/", false},  // the host part ends at the first ":"
  };
  // The result is an std::expected, which equals a bool only when it holds a value. A row
  // expecting false therefore cannot pass because of an error.
  for (const Case& c : kCases) EXPECT_EQ(url_matches_pattern(c.pattern, c.url), c.matches) << c.pattern << " on " << c.url;
  // An unusable URL is an error here, whereas match_urls answers it with an empty list.
  EXPECT_EQ(url_matches_pattern("x", "javascript:x"), std::unexpected(UrlMatchingError{UrlMatchingError::InvalidUrl, {}}));
}

TEST(Regex, MatchesAndErrors) {
  // Matching ignores case and may start anywhere in the full URL unless the expression anchors
  // itself.
  EXPECT_EQ(url_matches_regex("EXAMPLE\\.COM", "https://example.com/"), true);
  EXPECT_EQ(url_matches_regex("/login$", "https://example.com/login"), true);
  // The colon matters: "^http" alone would match an https URL as well.
  EXPECT_EQ(url_matches_regex("^http:", "https://example.com/"), false);
  auto invalid = url_matches_regex("(", "https://example.com/");
  // A failed assertion stops the test before error() is called on a result that has none.
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().value, UrlMatchingError::InvalidRegex);
  // The message wraps the engine's own text in quotes, so this also depends on RE2's wording.
  EXPECT_EQ(invalid.error().message(), "InvalidRegex(\"missing ): (\")");
  // The URL is checked first.
  EXPECT_EQ(url_matches_regex("(", "about:blank").error().message(), "InvalidUrl");
  // Nested repetitions beyond RE2's own bound are refused whatever the size limit.
  auto nested = url_matches_regex("((((a{100}){100}){100}){100})", "https://example.com/");
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().message(), "InvalidRegex(\"invalid repetition size: {100}\")");
  // The compiled program is limited to 1 MiB: twenty runs of a thousand letters compile with
  // RE2's default 8 MiB but not within the limit; sixteen still fit.
  std::string twenty, sixteen;
  for (int i = 0; i < 20; ++i) twenty += "[a-z]{1000}";
  for (int i = 0; i < 16; ++i) sixteen += "[a-z]{1000}";
  // Shows that the expression itself is valid, so the refusal below comes from the tighter memory
  // limit and not from the syntax.
  EXPECT_TRUE(RE2(twenty).ok());
  auto too_large = url_matches_regex(twenty, "https://example.com/");
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().message(), "InvalidRegex(\"pattern too large - compile failed\")");
  // False rather than an error: the expression compiles, but the URL has no run of 16000 letters.
  EXPECT_EQ(url_matches_regex(sixteen, "https://example.com/"), false);
  // Backtracking bombs run in linear time.
  EXPECT_EQ(url_matches_regex("(a+)+$", "https://example.com/" + std::string(5000, 'a') + "!"), false);
}

// The shortcut that leaves candidates unparsed: true only where the parser would agree.
TEST(HostShortcut, PlainHostsOnly) {
  struct Case {
    std::string_view text, domain;
    bool outside;
  };
  // The false rows are not all hosts inside the domain. Many, such as the one with credentials or
  // the one without a scheme, are merely forms the shortcut leaves to the parser. A false costs
  // one parse, while a wrong true would lose a match.
  const Case kCases[] = {
      {"https://other.org/login", "example.com", true},
      {"http://Accounts.EXAMPLE.com:8443/x", "example.com", false},  // lower-cased by the parser
      {"https://notexample.com", "example.com", false},  // ends with the domain (no label boundary needed)
      {"https://example.co", "example.com", true},
      {"https://other.org?q#f", "example.com", true},
      {"https://other.org:/x", "example.com", false},    // an empty port: the parser decides
      {"https://user@other.org/", "example.com", false},  // credentials
      {"https://other.org\\x", "example.com", false},   // a backslash ends a special URL's host
      {"https://%65xample.com/", "example.com", false},  // percent-decoded by the parser
      {"https://b\xc3\xbc" "cher.de/", "example.com", false},
      {"https://10.0.0.1/", "example.com", false},  // an IPv4 address
      {"https://1.0x10/", "example.com", false},
      {"https://other.org./", "example.com", false},
      {"HTTPS://other.org/", "example.com", false},
      {"other.org", "example.com", false},  // no scheme
      {" https://other.org", "example.com", false},
      {"https://other.org /", "example.com", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(host_plainly_outside(c.text, c.domain), c.outside) << c.text;
    if (c.outside) {
      const auto parsed = parse_url(c.text);
      // Checks each true against the real parser: either the text gives no URL, or its host does
      // not end with the domain.
      EXPECT_TRUE(!parsed || !parsed->host.ends_with(c.domain)) << c.text;
    }
  }
}

// The expression carries its own "^", so PartialMatch still ties it to the start of the text.
TEST(SchemeRegex, SharedAndCaseInsensitive) {
  EXPECT_TRUE(RE2::PartialMatch("HTTPS://x", SCHEME_REGEX()));
  // After the first letter, digits, "+", "." and "-" are allowed too; the next line shows that a
  // digit cannot come first.
  EXPECT_TRUE(RE2::PartialMatch("web+demo.v2-x://x", SCHEME_REGEX()));
  EXPECT_FALSE(RE2::PartialMatch("1http://x", SCHEME_REGEX()));
  // Equal addresses show that both calls return the same object and nothing is compiled again.
  EXPECT_EQ(&SCHEME_REGEX(), &SCHEME_REGEX());
}

}  // namespace
}  // namespace url_matching
