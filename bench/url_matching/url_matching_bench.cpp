// match_urls of one page URL against a fixed seeded corpus of 10,000 candidates with 1-3 URLs
// each (per URL: 80% default, 5% each exact, startWith and exactPath, 3% pattern, 2% never; 5%
// of candidates also carry one regularExpression URL). Goal: under 10 ms with the compiled
// patterns and expressions in the cache from an earlier call (warm). Reported apart: the first
// call on an empty cache (cold), and the corpus without patterns and expressions against
// parse_url of the same candidate URLs alone.

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "common/twofa/twofa_domains.h"
#include "common/url_matching/compiled_cache.h"
#include "common/url_matching/url_matcher.h"

namespace {

using url_matching::AutofillUrlMode;
using url_matching::UrlMatchingCandidate;

constexpr std::string_view kPage = "https://accounts.example.com/login?next=/home";

std::vector<UrlMatchingCandidate> make_corpus(bool with_patterns_and_regexes) {
  std::mt19937_64 rng(0x6d61746368);
  std::vector<std::string> domains(twofa::twofa_domains().begin(), twofa::twofa_domains().end());
  if (domains.empty()) domains = {"example.org", "example.net"};
  const std::vector<std::string> subdomains = {"", "", "www.", "login.", "accounts.", "app."};
  const std::vector<std::string> paths = {"/", "/login", "/account/settings", "/a/b/c", "/signin?x=1"};
  auto pick = [&rng](const auto& list) -> const auto& { return list[rng() % list.size()]; };
  std::vector<UrlMatchingCandidate> corpus;
  corpus.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    UrlMatchingCandidate c{"item" + std::to_string(i), "share" + std::to_string(i % 37), {}};
    const int count = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < count; ++k) {
      // One in twenty URLs is on the page's own site, so that results are not empty.
      const std::string domain = rng() % 20 == 0 ? "example.com" : pick(domains);
      const std::string host = pick(subdomains) + domain;
      const int roll = static_cast<int>(rng() % 100);
      AutofillUrlMode mode = roll < 80 ? AutofillUrlMode::default_
                           : roll < 85 ? AutofillUrlMode::exact
                           : roll < 90 ? AutofillUrlMode::startWith
                           : roll < 95 ? AutofillUrlMode::exactPath
                           : roll < 98 ? AutofillUrlMode::pattern
                                       : AutofillUrlMode::never;
      if (mode == AutofillUrlMode::pattern) {
        if (!with_patterns_and_regexes) continue;
        c.urlMode.push_back({"*." + domain + "/**", mode});
      } else {
        c.urlMode.push_back({(rng() % 5 ? "https://" : "http://") + host + pick(paths), mode});
      }
    }
    if (with_patterns_and_regexes && rng() % 20 == 0) {
      c.urlMode.push_back({"^https://[a-z]+\\." + RE2::QuoteMeta(pick(domains)) + "/(login|signin)", AutofillUrlMode::regularExpression});
    }
    corpus.push_back(std::move(c));
  }
  return corpus;
}

const std::vector<UrlMatchingCandidate>& full_corpus() {
  static const auto corpus = make_corpus(true);
  return corpus;
}

const std::vector<UrlMatchingCandidate>& plain_corpus() {
  static const auto corpus = make_corpus(false);
  return corpus;
}

void match_full() { benchmark::DoNotOptimize(url_matching::match_urls(kPage, full_corpus())); }
void match_full_cold() {
  url_matching::compiled_cache().clear();
  match_full();
}
void match_plain() { benchmark::DoNotOptimize(url_matching::match_urls(kPage, plain_corpus())); }

void parse_plain() {
  for (const auto& c : plain_corpus()) {
    for (const auto& u : c.urlMode) benchmark::DoNotOptimize(url_matching::parse_url(u.url));
  }
}

void BM_MatchUrls(benchmark::State& state) {
  match_full();  // fills the cache
  for (auto _ : state) match_full();
}
BENCHMARK(BM_MatchUrls)->Unit(benchmark::kMillisecond);

void BM_MatchUrlsCold(benchmark::State& state) {
  for (auto _ : state) match_full_cold();
}
BENCHMARK(BM_MatchUrlsCold)->Unit(benchmark::kMillisecond);

void BM_MatchUrlsWithoutPatterns(benchmark::State& state) {
  for (auto _ : state) match_plain();
}
BENCHMARK(BM_MatchUrlsWithoutPatterns)->Unit(benchmark::kMillisecond);

void BM_ParseUrlSameCandidates(benchmark::State& state) {
  for (auto _ : state) parse_plain();
}
BENCHMARK(BM_ParseUrlSameCandidates)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::size_t urls = 0, patterns = 0, regexes = 0;
  for (const auto& c : full_corpus()) {
    for (const auto& u : c.urlMode) {
      ++urls;
      patterns += u.mode == AutofillUrlMode::pattern;
      regexes += u.mode == AutofillUrlMode::regularExpression;
    }
  }
  // The four passes alternate, so each sees the same machine load; 5 warm-up rounds, then 20.
  // The warm pass follows the cold one, whose call filled the cache.
  const auto times = benchsupport::alternate({match_full_cold, match_full, match_plain, parse_plain}, 20, 5);
  const double ms = 1000;
  const double cold = benchsupport::median(times[0]) * ms, warm = benchsupport::median(times[1]) * ms;
  const double plain = benchsupport::median(times[2]) * ms, parse = benchsupport::median(times[3]) * ms;
  std::printf("\ncorpus: 10000 candidates, %zu URLs (%zu patterns, %zu expressions); medians of 20 alternating rounds\n", urls,
              patterns, regexes);
  benchsupport::report_time("match_urls, warm cache", warm, 10, "ms");
  std::printf("match_urls, cold cache (compiles every pattern and expression): %.3f ms\n", cold);
  std::printf("match_urls without patterns and expressions: %.3f ms; parse_url of the same URLs: %.3f ms\n", plain, parse);
  benchsupport::report_ratio("match_urls without patterns and expressions / parse_url of their URLs",
                             benchsupport::median(benchsupport::ratios(times[2], times[3])), 1.5);
  std::printf("results for the page: %zu\n", url_matching::match_urls(kPage, full_corpus()).size());
  return 0;
}
