// ML-DSA per parameter set: key generation, hedged signing from the expanded key and from the
// stored seed (reading the 32 bytes, expanding, signing: what an assertion does), and
// verification, each over distinct messages (and seeds); the median of the single operations
// is a pass's figure. @noble/post-quantum 0.8.0 is timed the same way (noble_bench.mjs).
//
// The closing summary alternates the two sides: five rounds, each timing noble and then ours,
// 200 operations of each kind per round; it reports the median over the rounds of each side's
// figure and of each round's noble/ours (above 1: ours is faster). The registered benchmarks
// time ours alone, 1,000 operations per repetition (counter median_us).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "common/crypto/digest.h"
#include "common/mldsa/mldsa.h"
#include "common/mldsa/oracle_client.h"

namespace {

using mldsa::ParameterSet;
using Bytes = std::vector<std::uint8_t>;

constexpr int kCount = 1000;        // operations of one registered benchmark run
constexpr int kRoundCount = 200;    // operations of each kind per side in one summary round
constexpr int kRounds = 5;
constexpr std::size_t kMessageSize = 69;  // authenticator data (37) and client-data hash (32)

struct Set {
  ParameterSet set;
  const char* name;
};
const Set kSets[] = {
    {ParameterSet::MlDsa44, "44"}, {ParameterSet::MlDsa65, "65"}, {ParameterSet::MlDsa87, "87"}};

const char* const kOperations[] = {"keygen", "sign", "sign_from_seed", "verify"};

// Medians in microseconds by set and operation.
using Figures = std::map<std::string, std::map<std::string, double>>;

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  crypto::random_bytes(out);
  return out;
}

// One operation of one set over `count` distinct inputs, prepared once; call(i) runs the i-th.
struct Operation {
  Operation(const Set& s, std::string op, int count)
      : set(s.set), operation(std::move(op)), key(mldsa::PrivateKey::generate(set)) {
    for (int i = 0; i < count; ++i) {
      seeds.push_back(random_bytes(mldsa::kSeedSize));
      messages.push_back(random_bytes(kMessageSize));
    }
    const auto public_key = key.public_key();
    public_bytes.assign(public_key.bytes().begin(), public_key.bytes().end());
    if (operation == "verify") {
      for (const auto& m : messages) signatures.push_back(key.sign(m));
    }
  }

  void call(int i) const {
    if (operation == "keygen") {
      benchmark::DoNotOptimize(mldsa::PrivateKey::from_seed(set, std::span<const std::uint8_t, 32>(seeds[i].data(), 32)));
    } else if (operation == "sign") {
      benchmark::DoNotOptimize(key.sign(messages[i]));
    } else if (operation == "sign_from_seed") {
      benchmark::DoNotOptimize(mldsa::PrivateKey::from_bytes(set, seeds[i])->sign(messages[i]));
    } else if (!mldsa::PublicKey::from_bytes(set, public_bytes)->verify(messages[i], signatures[i])) {
      std::abort();
    }
  }

  ParameterSet set;
  std::string operation;
  mldsa::PrivateKey key;
  Bytes public_bytes;
  std::vector<Bytes> seeds, messages, signatures;
};

// The median in microseconds of `count` single runs of the operation (after 20 to warm up).
double median_us(const Operation& op, int count) {
  for (int i = 0; i < 20 && i < count; ++i) op.call(i);  // warm the caches
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    op.call(i);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return benchsupport::median(std::move(times));
}

void run_operation(benchmark::State& state, const Set& set, const std::string& operation) {
  const Operation op(set, operation, kCount);
  double median = 0;
  for (auto _ : state) median = median_us(op, kCount);
  state.counters["median_us"] = median;
}

// noble's figures for one round, or why it could not run.
std::expected<Figures, std::string> time_noble(const std::string& modules) {
  const auto output =
      mldsa::testing::command_output("node " + mldsa::testing::shell_quoted(KELTO_MLDSA_NOBLE_BENCH) + " " +
                                     mldsa::testing::shell_quoted(modules) + " " + std::to_string(kRoundCount));
  if (!output) return std::unexpected(output.error());
  Figures out;
  const auto medians = nlohmann::json::parse(*output);
  for (auto set = medians.begin(); set != medians.end(); ++set) {
    for (auto op = set->begin(); op != set->end(); ++op) out[set.key()][op.key()] = op->get<double>();
  }
  return out;
}

void print_summary() {
  const auto modules = mldsa::testing::noble_modules();
  if (!modules) std::fprintf(stderr, "noble not timed: %s\n", modules.error().c_str());
  // Per set and operation: each round's figure of ours and of noble, and their ratio.
  std::map<std::string, std::map<std::string, std::vector<double>>> ours, noble, ratio;
  for (int round = 0; round < kRounds; ++round) {
    std::optional<Figures> theirs;
    if (modules) {
      auto timed = time_noble(*modules);
      if (timed) {
        theirs = std::move(*timed);
      } else {
        std::fprintf(stderr, "noble not timed: %s\n", timed.error().c_str());
      }
    }
    for (const auto& set : kSets) {
      for (const char* operation : kOperations) {
        const double mine = median_us(Operation(set, operation, kRoundCount), kRoundCount);
        ours[set.name][operation].push_back(mine);
        if (theirs) {
          const double other = (*theirs)[set.name][operation];
          noble[set.name][operation].push_back(other);
          ratio[set.name][operation].push_back(other / mine);
        }
      }
    }
  }
  std::printf("\nmicroseconds, medians over %d alternating rounds (noble, then ours) of %d operations each"
              " (hedged signing)\n", kRounds, kRoundCount);
  std::printf("%-10s %-15s %10s %10s %16s\n", "set", "operation", "ours", "noble", "noble/ours");
  for (const auto& set : kSets) {
    for (const char* operation : kOperations) {
      const double mine = benchsupport::median(ours[set.name][operation]);
      if (!noble[set.name][operation].empty()) {
        std::printf("ML-DSA-%-3s %-15s %10.1f %10.1f %16.2f\n", set.name, operation, mine,
                    benchsupport::median(noble[set.name][operation]), benchsupport::median(ratio[set.name][operation]));
      } else {
        std::printf("ML-DSA-%-3s %-15s %10.1f %10s %16s\n", set.name, operation, mine, "-", "-");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const auto& set : kSets) {
    for (const char* operation : kOperations) {
      benchmark::RegisterBenchmark(
          (std::string("MlDsa") + set.name + "/" + operation).c_str(),
          [&set, operation](benchmark::State& state) { run_operation(state, set, operation); })
          ->Iterations(1)  // one pass of kCount operations per repetition
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
