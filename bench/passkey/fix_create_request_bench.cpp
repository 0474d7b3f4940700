// fix_create_request on a committed creation request of about 1 KB: the strict path (the request
// reads as it is) and a fix-up path (its challenge as a byte object, on the identity provider's
// site, so the fix-ups and the normalisation run and the request is read three times).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/input_file.h"
#include "common/passkey/request/create_request.h"
#include "common/passkey/request/listed_sites.h"

namespace {

std::string fixture(const char* name) {
  return benchsupport::read_input<std::string>(std::string(KELTO_PASSKEY_BENCH_DATA) + "/" + name);
}

void BM_FixCreateRequestStrict(benchmark::State& state) {
  const std::string request = fixture("creation_request.json");
  const std::string site = "https://accounts.example.com/signup";
  for (auto _ : state) {
    auto options = passkey::fix_create_request(request, site);
    if (!options) state.SkipWithError(options.error().text.c_str());
    benchmark::DoNotOptimize(options);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_FixCreateRequestStrict);

void BM_FixCreateRequestFixUp(benchmark::State& state) {
  const std::string request = fixture("creation_request_byte_object.json");
  const std::string site = "https://login." + std::string(passkey::kListedSites.identity_provider) + "/";
  for (auto _ : state) {
    auto options = passkey::fix_create_request(request, site);
    if (!options) state.SkipWithError(options.error().text.c_str());
    benchmark::DoNotOptimize(options);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_FixCreateRequestFixUp);

}  // namespace

BENCHMARK_MAIN();
