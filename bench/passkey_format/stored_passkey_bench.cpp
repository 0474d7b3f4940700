// Round trip (write + read) of the stored form of the ES256 passkey that creation makes: an
// EC2 key with -1 curve, -2 x, -3 y, -4 d, a 16-byte credential id, a 32-byte user handle,
// names of about 15 characters and one 32-byte PRF secret (816 stored bytes). Goal: under
// 2.5 microseconds, the median of the timed passes.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/support/report.h"

#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"

namespace {

using namespace passkey::murvanepasskey;

base::SecretBytes filled(std::size_t n, std::uint8_t seed) {
  base::SecretBytes out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>(seed + k * 37);  // half above 0x7f
  return out;
}

MurvanePassKey es256_passkey() {
  MurvanePassKey p;
  p.key.key_type = MurvaneKeyType::EC2;
  p.key.algorithm = MurvaneAlgorithm::ES256;
  p.key.params = {{-1, MurvaneInteger{integer_bytes(1)}},
                  {-2, filled(32, 3)},
                  {-3, filled(32, 5)},
                  {-4, filled(32, 7)}};
  auto cid = filled(16, 11);
  p.credential_id.assign(cid.begin(), cid.end());
  p.rp_id = "example.com";
  auto uhd = filled(32, 13);
  p.user_handle = std::vector<std::uint8_t>(uhd.begin(), uhd.end());
  p.counter = 0;
  p.extensions.hmac_secret = MurvaneKeltoStoredHmacSecret{filled(32, 17), std::nullopt};
  p.user_display_name = "Example User 01";
  p.user_name = "user01@example1";
  return p;
}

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
