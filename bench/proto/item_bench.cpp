// A login item with two passkeys (about 600-byte stored keys), five URLs and four extra fields.
// Decode is the check, the parse and (only when a group was met) the group removal; the bare
// runs are libprotobuf's own ParseFromString and SerializeToString of the same bytes. The goal
// is a decode within 1.5 times the bare parse; the closing lines give the median of 20
// alternating rounds' ratios (the encode's ratio has no goal).
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/report.h"
#include "bench/support/input_file.h"

#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/message.h"

namespace {

// The file is read on the first call and held in a function-local static, so later passes do no
// file access and every reference or span into the bytes stays valid until the program exits.
const std::string& fixture() {
  static const std::string bytes = benchsupport::read_input<std::string>(KELTO_LOGIN_ITEM_FIXTURE);
  return bytes;
}

// Borrows the static string's storage without copying it, viewing its chars as the unsigned bytes
// the checked parse is given.
std::span<const std::uint8_t> fixture_span() {
  return {reinterpret_cast<const std::uint8_t*>(fixture().data()), fixture().size()};
}

void BM_DecodeChecked(benchmark::State& state) {
  for (auto _ : state) {
    auto item = protos::parse<item_v1::Item>(fixture_span());
    if (!item) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(item);
  }
  // Iterations times the encoded size; all four benchmarks count the same fixture bytes, so their
  // throughput figures can be compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().size()));
}

void BM_DecodeBare(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop so that no pass reuses memory a previous parse allocated; its
    // construction and destruction are therefore part of the timed work.
    item_v1::Item item;
    if (!item.ParseFromString(fixture())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(item);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().size()));
}

void BM_EncodeChecked(benchmark::State& state) {
  // Decoded once before the loop, so only the encoding is timed.
  const auto item = protos::parse<item_v1::Item>(fixture_span()).value();
  for (auto _ : state) {
    auto bytes = item_v1::write_item_bytes(item);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().size()));
}

void BM_EncodeBare(benchmark::State& state) {
  const auto item = protos::parse<item_v1::Item>(fixture_span()).value();
  for (auto _ : state) {
    // A new string each pass makes the encoder pay for its output buffer every time, rather than
    // reuse the last one's capacity.
    std::string bytes;
    item.SerializeToString(&bytes);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().size()));
}

BENCHMARK(BM_DecodeChecked);
BENCHMARK(BM_DecodeBare);
BENCHMARK(BM_EncodeChecked);
BENCHMARK(BM_EncodeBare);

void report_goals() {
  constexpr int kCalls = 5000;
  const auto item = protos::parse<item_v1::Item>(fixture_span()).value();
  // Turns one call into a pass of kCalls calls. The inner lambda copies the callable, since the
  // temporary passed in is gone by the time the pass runs; the encode callables still refer to
  // item, which must outlive the rounds.
  auto pass = [](auto&& call) {
    return [call] {
      for (int i = 0; i < kCalls; ++i) call();
    };
  };
  // The order of the passes fixes the indices used below: 0 checked decode, 1 bare parse, 2
  // checked encode, 3 bare serialize.
  const auto times = benchsupport::alternate(
      {pass([] { benchmark::DoNotOptimize(protos::parse<item_v1::Item>(fixture_span())); }),
       pass([] {
         item_v1::Item bare;
         benchmark::DoNotOptimize(bare.ParseFromString(fixture()));
       }),
       pass([&item] { benchmark::DoNotOptimize(item_v1::write_item_bytes(item)); }),
       pass([&item] {
         std::string bytes;
         item.SerializeToString(&bytes);
         benchmark::DoNotOptimize(bytes);
       })},
      20, 3);
  // Converts the seconds of a whole pass to microseconds per call: 1e6 / 5000 = 200, so a pass of
  // 0.01 s prints as 2.00 us.
  const double us = 1e6 / kCalls;
  std::printf("\nper call, medians of 20 alternating passes of %d calls (%zu-byte item)\n", kCalls, fixture().size());
  std::printf("decode: %.2f us checked, %.2f us bare; encode: %.2f us checked, %.2f us bare\n",
              benchsupport::median(times[0]) * us, benchsupport::median(times[1]) * us,
              benchsupport::median(times[2]) * us, benchsupport::median(times[3]) * us);
  // The ratio is taken within each round before the median, so a slowdown that hits both sides of
  // a round cancels out: 12/10 and 24/20 both give 1.2. It can differ slightly from the quotient
  // of the medians printed above.
  benchsupport::report_ratio("decode, checked / bare parse", benchsupport::median(benchsupport::ratios(times[0], times[1])),
                             1.5);
  benchsupport::report_ratio_without_goal("encode, checked / bare serialize",
                                          benchsupport::median(benchsupport::ratios(times[2], times[3])));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report_goals();
  return 0;
}
