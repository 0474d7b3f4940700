// Parsing the fixed 10,000-URL corpus: parse only (compared with Node's new URL() of the same
// file, timed the same way: 5 warm-up passes, median of 20), and parse plus root domain.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/host/public_suffix.h"
#include "common/url/url.h"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::ifstream in(KELTO_URL_CORPUS);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }();
  return lines;
}

void parse_all() {
  for (const std::string& line : corpus()) {
    auto u = url::Url::parse(line);
    benchmark::DoNotOptimize(u);
  }
}

void parse_and_root_domain_all() {
  for (const std::string& line : corpus()) {
    auto u = url::Url::parse(line);
    if (u && u->host_kind() == url::HostKind::Domain) {
      auto root = host::root_domain(u->hostname());
      benchmark::DoNotOptimize(root);
    }
    benchmark::DoNotOptimize(u);
  }
}

void BM_ParseCorpus(benchmark::State& state) {
  for (auto _ : state) parse_all();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus().size()));
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseAndRootDomainCorpus(benchmark::State& state) {
  for (auto _ : state) parse_and_root_domain_all();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus().size()));
}
BENCHMARK(BM_ParseAndRootDomainCorpus)->Unit(benchmark::kMillisecond);

template <class F>
double median_ms(F&& pass) {
  for (int i = 0; i < 5; ++i) pass();
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return (times[9] + times[10]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (corpus().size() != 10000) {
    std::fprintf(stderr, "corpus %s has %zu lines, expected 10000\n", KELTO_URL_CORPUS, corpus().size());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double ours = median_ms(parse_all);
  const double with_root = median_ms(parse_and_root_domain_all);
  std::printf("\nmedian of 20 passes over %zu URLs (after 5 warm-up passes)\n", corpus().size());
  std::printf("  parse:               %8.3f ms\n", ours);
  std::printf("  parse + root domain: %8.3f ms (goal: under 25 ms)\n", with_root);
  const std::string command = std::string("node ") + KELTO_NODE_SCRIPT + " " + KELTO_URL_CORPUS + " 2>/dev/null";
  double node = 0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &node) != 1) node = 0;
    pclose(pipe);
  }
  if (node > 0) {
    std::printf("  node new URL():      %8.3f ms\n  ratio ours/node:     %8.3f (goal: at most 1)\n", node, ours / node);
  } else {
    std::printf("  node new URL():      not measured (node not found on PATH)\n");
  }
  return 0;
}
