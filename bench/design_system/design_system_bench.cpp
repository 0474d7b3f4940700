// HighlightText of an item title while the user searches: a 200-character title in which a
// 3-letter term occurs five times, against bare ICU doing the matching alone in the same run
// (compiling the literal, case-insensitive pattern and finding every match in the UTF-8 text).
// Goal: at most 1.5 times the bare work.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DesignSystem/catalogue.h"
#include "DesignSystem/highlight_text.h"
#include "bench/support/alternating_rounds.h"

namespace {

// 200 characters, "Ada" (in some case) five times.
std::string title() {
  std::string t =
      "Team vault: ada's work login for the build farm, shared with ADA from ops and the ada group; "
      "rotated yearly, see the runbook for Ada and the notes kept beside it, and ask adA before ";
  while (t.size() < 200) t += ".";
  return t;
}

const std::string kTitle = title();
const std::string kTerm = "ada";

std::size_t bareMatches(const std::string& text, const std::string& term) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  UText* pattern = utext_openUTF8(nullptr, term.data(), static_cast<int64_t>(term.size()), &status);
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(pattern, UREGEX_LITERAL | UREGEX_CASE_INSENSITIVE, parseError, status));
  utext_close(pattern);
  UText* subject = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
  matcher->reset(subject);
  std::vector<std::pair<int64_t, int64_t>> found;
  while (matcher->find(status)) found.emplace_back(matcher->start64(status), matcher->end64(status));
  utext_close(subject);
  return found.size();
}

void ours() {
  DesignSystem::HighlightText highlight(kTitle, kTerm, 1);
  benchmark::DoNotOptimize(highlight.texts.data());
}

void bare() { benchmark::DoNotOptimize(bareMatches(kTitle, kTerm)); }

void BM_HighlightText(benchmark::State& state) {
  for (auto _ : state) ours();
}
BENCHMARK(BM_HighlightText)->Unit(benchmark::kMicrosecond);

void BM_BareIcuMatches(benchmark::State& state) {
  for (auto _ : state) bare();
}
BENCHMARK(BM_BareIcuMatches)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (kTitle.size() != 200 || bareMatches(kTitle, kTerm) != 5 || DesignSystem::HighlightText(kTitle, kTerm, 1).texts.size() != 11) {
    std::fprintf(stderr, "the benchmark's title is not what it should be\n");
    return 1;
  }
  (void)DesignSystem::KeltoColor::interactionNormMajor2();  // the catalogue made before timing
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchsupport::report({.name = "HighlightText of a 200-character title, a 3-letter term found five times",
                        .ours_name = "HighlightText(text:highlight:lineLimit:)",
                        .ours = ours,
                        .bare_name = "bare ICU: compile the literal pattern, find every match",
                        .bare = bare,
                        .calls = 2000,
                        .limit = 1.5});
  return 0;
}
