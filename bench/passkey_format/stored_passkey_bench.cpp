// Round trip (write + read) of the stored form of the ES256 passkey that creation makes: an
// EC2 key with -1 curve, -2 x, -3 y, -4 d, a 16-byte credential id, a 32-byte user handle,
// names of about 15 characters and one 32-byte PRF secret (816 stored bytes). Goal: under
// 2.5 microseconds, the median of the timed passes.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/support/report.h"

#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "common/passkey/murvanepasskey/testing/es256_passkey.h"

namespace {

using namespace passkey::murvanepasskey;
using testing::es256_passkey;

void BM_StoredPassKeyRoundTrip(benchmark::State& state) {
  const MurvanePassKey passkey = es256_passkey();
  std::size_t envelope_bytes = 0;
  for (auto _ : state) {
    auto stored = serialize_stored_passkey(passkey);
    auto back = deserialize_stored_passkey(*stored);
    benchmark::DoNotOptimize(back);
    envelope_bytes = stored->size();
  }
  state.counters["envelope_bytes"] = static_cast<double>(envelope_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * envelope_bytes));
}
BENCHMARK(BM_StoredPassKeyRoundTrip);

void BM_StoredPassKeySerialize(benchmark::State& state) {
  const MurvanePassKey passkey = es256_passkey();
  for (auto _ : state) benchmark::DoNotOptimize(serialize_stored_passkey(passkey));
}
BENCHMARK(BM_StoredPassKeySerialize);

void BM_StoredPassKeyDeserialize(benchmark::State& state) {
  const auto stored = *serialize_stored_passkey(es256_passkey());
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_stored_passkey(stored));
}
BENCHMARK(BM_StoredPassKeyDeserialize);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const MurvanePassKey passkey = es256_passkey();
  const std::size_t bytes = serialize_stored_passkey(passkey)->size();
  constexpr int kCalls = 20000;
  const auto times = benchsupport::alternate({[&] {
                                                for (int i = 0; i < kCalls; ++i) {
                                                  auto stored = serialize_stored_passkey(passkey);
                                                  benchmark::DoNotOptimize(deserialize_stored_passkey(*stored));
                                                }
                                              }},
                                             20, 5);
  const double us = benchsupport::median(times[0]) * 1e6 / kCalls;
  std::printf("\nserialize + deserialize, median of 20 passes of %d calls (%zu stored bytes, %.2f ns per byte)\n", kCalls,
              bytes, us * 1000 / static_cast<double>(bytes));
  benchsupport::report_time("stored passkey round trip", us, 2.5, "us");
  return 0;
}
