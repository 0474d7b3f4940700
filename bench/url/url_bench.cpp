// Parsing the fixed 10,000-URL corpus: parse only, against Node's new URL() of the same file
// (goal: at most 1; Node times itself the same way, 5 warm-up passes and the median of 20, and
// the two sides alternate over 5 rounds), and parse plus root domain (goal: under 25 ms).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/report.h"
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

// Node's median of its own passes in milliseconds, or 0 when node cannot run.
double node_ms() {
  const std::string command = std::string("node ") + KELTO_NODE_SCRIPT + " " + KELTO_URL_CORPUS + " 2>/dev/null";
  double node = 0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &node) != 1) node = 0;
    pclose(pipe);
  }
  return node;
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

  const auto passes = benchsupport::alternate({parse_all, parse_and_root_domain_all}, 20, 5);
  const double ours = benchsupport::median(passes[0]) * 1000, with_root = benchsupport::median(passes[1]) * 1000;
  std::printf("\nmedian of 20 passes over %zu URLs (after 5 warm-up passes)\n", corpus().size());
  std::printf("parse: %.3f ms\n", ours);
  benchsupport::report_time("parse + root domain", with_root, 25, "ms");
  // Five rounds, each Node's own median, then ours the same way.
  std::vector<double> node, mine, ratio;
  for (int round = 0; round < 5; ++round) {
    const double n = node_ms();
    if (n <= 0) break;
    const double m = benchsupport::median(benchsupport::alternate({parse_all}, 20, 5)[0]) * 1000;
    node.push_back(n);
    mine.push_back(m);
    ratio.push_back(m / n);
  }
  if (!ratio.empty()) {
    std::printf("parse: ours %.3f ms, node new URL() %.3f ms (medians of %zu alternating rounds)\n",
                benchsupport::median(mine), benchsupport::median(node), ratio.size());
    benchsupport::report_ratio("parse, ours / node", benchsupport::median(ratio), 1);
  } else {
    std::printf("node new URL(): not measured (node not found on PATH)\n");
  }
  return 0;
}
