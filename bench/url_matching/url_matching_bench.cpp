// match_urls of one page URL against a fixed seeded corpus of 10,000 candidates with 1-3 URLs
// each (per URL: 80% default, 5% each exact, startWith and exactPath, 3% pattern, 2% never; 5%
// of candidates also carry one regularExpression URL). Reported apart: the time spent compiling
// the corpus's patterns and expressions, and parse_url of the same candidate URLs alone for the
// corpus without patterns and expressions.

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/twofa/twofa_domains.h"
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
void match_plain() { benchmark::DoNotOptimize(url_matching::match_urls(kPage, plain_corpus())); }

void parse_plain() {
  for (const auto& c : plain_corpus()) {
    for (const auto& u : c.urlMode) benchmark::DoNotOptimize(url_matching::parse_url(u.url));
  }
}

// What match_urls spends on patterns and expressions: each compiled (and tried) once, as
// match_urls does when it reaches them.
void compile_patterns_and_regexes() {
  static const auto page = url_matching::parse_url(kPage);
  for (const auto& c : full_corpus()) {
    for (const auto& u : c.urlMode) {
      if (u.mode == AutofillUrlMode::pattern) benchmark::DoNotOptimize(url_matching::pattern_matches(u.url, *page));
      if (u.mode == AutofillUrlMode::regularExpression) benchmark::DoNotOptimize(url_matching::compile_user_regex(u.url));
    }
  }
}

void BM_MatchUrls(benchmark::State& state) {
  for (auto _ : state) match_full();
}
BENCHMARK(BM_MatchUrls)->Unit(benchmark::kMillisecond);

void BM_CompilePatternsAndRegexes(benchmark::State& state) {
  for (auto _ : state) compile_patterns_and_regexes();
}
BENCHMARK(BM_CompilePatternsAndRegexes)->Unit(benchmark::kMillisecond);

void BM_MatchUrlsWithoutPatterns(benchmark::State& state) {
  for (auto _ : state) match_plain();
}
BENCHMARK(BM_MatchUrlsWithoutPatterns)->Unit(benchmark::kMillisecond);

void BM_ParseUrlSameCandidates(benchmark::State& state) {
  for (auto _ : state) parse_plain();
}
BENCHMARK(BM_ParseUrlSameCandidates)->Unit(benchmark::kMillisecond);

double time_ms(void (*pass)()) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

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
  std::vector<double> full_t, compile_t, plain_t, parse_t, ratio_t;
  for (int round = 0; round < 25; ++round) {
    const double a = time_ms(match_full), b = time_ms(compile_patterns_and_regexes);
    const double c = time_ms(match_plain), d = time_ms(parse_plain);
    if (round < 5) continue;
    full_t.push_back(a);
    compile_t.push_back(b);
    plain_t.push_back(c);
    parse_t.push_back(d);
    ratio_t.push_back(c / d);
  }
  const double full = median(full_t), compile = median(compile_t), plain = median(plain_t), parse = median(parse_t);
  std::printf("\ncorpus: 10000 candidates, %zu URLs (%zu patterns, %zu expressions); medians of 20 alternating rounds\n", urls,
              patterns, regexes);
  std::printf("  match_urls:                          %8.3f ms (goal: under 30 ms)\n", full);
  std::printf("    of which patterns and expressions: %8.3f ms\n", compile);
  std::printf("  match_urls without them:             %8.3f ms\n", plain);
  std::printf("  parse_url of the same URLs:          %8.3f ms\n", parse);
  std::printf("  ratio match/parse:                   %8.3f (median of the rounds; goal: within 1.5)\n", median(ratio_t));
  std::printf("  results for the page:                %zu\n", url_matching::match_urls(kPage, full_corpus()).size());
  return 0;
}
