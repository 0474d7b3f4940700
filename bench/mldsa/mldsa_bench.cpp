// ML-DSA per parameter set: key generation, hedged signing from the expanded key and from the
// stored seed (reading the 32 bytes, expanding, signing: what an assertion does), and
// verification, each over 1,000 distinct messages (and seeds); the median of the single
// operations is reported. @noble/post-quantum 0.8.0 is timed the same way in the same run
// (noble_bench.mjs), and each of our medians is set against noble's.
//
// Counters: median_us (ours), noble_us, noble_over_ours (above 1: ours is faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/crypto/digest.h"
#include "common/mldsa/mldsa.h"
#include "common/mldsa/oracle_client.h"

namespace {

using mldsa::ParameterSet;
using Bytes = std::vector<std::uint8_t>;

constexpr int kCount = 1000;
constexpr std::size_t kMessageSize = 69;  // authenticator data (37) and client-data hash (32)

struct Set {
  ParameterSet set;
  const char* name;
};
const Set kSets[] = {
    {ParameterSet::MlDsa44, "44"}, {ParameterSet::MlDsa65, "65"}, {ParameterSet::MlDsa87, "87"}};

const char* const kOperations[] = {"keygen", "sign", "sign_from_seed", "verify"};

// noble's medians in microseconds by set and operation; empty when noble could not run.
std::map<std::string, std::map<std::string, double>> g_noble;
// Our medians, for the summary.
std::map<std::string, std::map<std::string, double>> g_ours;

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  crypto::random_bytes(out);
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void run_operation(benchmark::State& state, const Set& set, const std::string& operation) {
  std::vector<Bytes> seeds, messages, signatures;
  for (int i = 0; i < kCount; ++i) {
    seeds.push_back(random_bytes(mldsa::kSeedSize));
    messages.push_back(random_bytes(kMessageSize));
  }
  const auto key = mldsa::PrivateKey::generate(set.set);
  const auto public_key = key.public_key();
  const Bytes public_bytes(public_key.bytes().begin(), public_key.bytes().end());
  if (operation == "verify") {
    for (const auto& m : messages) signatures.push_back(key.sign(m));
  }

  const std::function<void(int)> op = [&]() -> std::function<void(int)> {
    if (operation == "keygen") {
      return [&](int i) {
        auto k =
            mldsa::PrivateKey::from_seed(set.set, std::span<const std::uint8_t, 32>(seeds[i].data(), 32));
        benchmark::DoNotOptimize(k);
      };
    }
    if (operation == "sign") {
      return [&](int i) { benchmark::DoNotOptimize(key.sign(messages[i])); };
    }
    if (operation == "sign_from_seed") {
      return [&](int i) {
        const auto k = mldsa::PrivateKey::from_bytes(set.set, seeds[i]);
        benchmark::DoNotOptimize(k->sign(messages[i]));
      };
    }
    return [&](int i) {
      const bool ok = mldsa::PublicKey::from_bytes(set.set, public_bytes)->verify(messages[i], signatures[i]);
      if (!ok) std::abort();
    };
  }();

  for (int i = 0; i < 20; ++i) op(i);  // warm the caches
  std::vector<double> times;
  int i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    op(i);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    ++i;
  }
  const double ours = median(times);
  g_ours[set.name][operation] = ours;
  state.counters["median_us"] = ours;
  if (const auto it = g_noble.find(set.name); it != g_noble.end()) {
    const double noble = it->second.at(operation);
    state.counters["noble_us"] = noble;
    state.counters["noble_over_ours"] = noble / ours;
  }
}

void time_noble() {
  const auto modules = mldsa::testing::noble_modules();
  if (!modules) {
    std::fprintf(stderr, "noble not timed: %s\n", modules.error().c_str());
    return;
  }
  const auto output =
      mldsa::testing::command_output("node " + mldsa::testing::shell_quoted(KELTO_MLDSA_NOBLE_BENCH) + " " +
                                     mldsa::testing::shell_quoted(*modules) + " " + std::to_string(kCount));
  if (!output) {
    std::fprintf(stderr, "noble not timed: %s\n", output.error().c_str());
    return;
  }
  const auto medians = nlohmann::json::parse(*output);
  for (auto set = medians.begin(); set != medians.end(); ++set) {
    for (auto op = set->begin(); op != set->end(); ++op) g_noble[set.key()][op.key()] = op->get<double>();
  }
}

void print_summary() {
  std::printf("\nmedians in microseconds over %d operations (hedged signing)\n", kCount);
  std::printf("%-10s %-15s %10s %10s %16s\n", "set", "operation", "ours", "noble", "noble/ours");
  for (const auto& set : kSets) {
    for (const char* operation : kOperations) {
      const double ours = g_ours[set.name][operation];
      const auto noble = g_noble.count(set.name) ? g_noble[set.name][operation] : 0.0;
      if (noble > 0) {
        std::printf("ML-DSA-%-3s %-15s %10.1f %10.1f %16.2f\n", set.name, operation, ours, noble,
                    noble / ours);
      } else {
        std::printf("ML-DSA-%-3s %-15s %10.1f %10s %16s\n", set.name, operation, ours, "-", "-");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  time_noble();
  for (const auto& set : kSets) {
    for (const char* operation : kOperations) {
      benchmark::RegisterBenchmark(
          (std::string("MlDsa") + set.name + "/" + operation).c_str(),
          [&set, operation](benchmark::State& state) { run_operation(state, set, operation); })
          ->Iterations(kCount)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
