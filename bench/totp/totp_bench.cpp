// generate_token of a full otpauth URI (label, issuer, 32-character base32 secret, SHA-1)
// against OpenSSL's one-shot HMAC(EVP_sha1(), ...) of the same 8 counter bytes under the
// decoded 20-byte key.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/encoding/base32.h"
#include "totp/token/token.h"

namespace {

constexpr std::string_view kUri =
    "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Example"
    "&algorithm=SHA1&digits=6&period=30";
constexpr std::uint64_t kTime = 1700000000;

const base::SecretBytes& key() {
  static const auto k = *encoding::base32_decode("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP", encoding::Base32Padding::Forbidden);
  return k;
}

std::array<std::uint8_t, 8> counter_bytes() {
  std::array<std::uint8_t, 8> c{};
  std::uint64_t counter = kTime / 30;
  for (int i = 7; i >= 0; --i, counter >>= 8) c[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter);
  return c;
}

void generate() { benchmark::DoNotOptimize(totp::generate_token(kUri, kTime)); }

void one_shot_hmac() {
  static const auto message = counter_bytes();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  benchmark::DoNotOptimize(HMAC(EVP_sha1(), key().data(), static_cast<int>(key().size()), message.data(), message.size(),
                                out, &len));
  benchmark::DoNotOptimize(out);
}

void BM_GenerateToken(benchmark::State& state) {
  for (auto _ : state) generate();
}
BENCHMARK(BM_GenerateToken);

void BM_OpenSslOneShotHmac(benchmark::State& state) {
  for (auto _ : state) one_shot_hmac();
}
BENCHMARK(BM_OpenSslOneShotHmac);

// Per call in microseconds, the two timed in alternating passes so that both see the same load.
struct Timings {
  double ours, hmac, ratio;
};

Timings median_timings() {
  constexpr int kCalls = 20000;
  auto time_us = [](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) call();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kCalls;
  };
  std::vector<double> ours, hmac, ratio;
  for (int pass = 0; pass < 25; ++pass) {
    const double a = time_us(generate), b = time_us(one_shot_hmac);
    if (pass < 5) continue;  // warm-up
    ours.push_back(a);
    hmac.push_back(b);
    ratio.push_back(a / b);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return (v[9] + v[10]) / 2;
  };
  return {median(ours), median(hmac), median(ratio)};
}

}  // namespace

int main(int argc, char** argv) {
  if (key().size() != 20) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Timings t = median_timings();
  std::printf("\nper call, median of 20 alternating passes of 20000 calls each\n");
  std::printf("  generate_token:         %7.3f us\n  OpenSSL one-shot HMAC:  %7.3f us\n", t.ours, t.hmac);
  std::printf("  ratio (median of the passes): %5.3f (goal: within 2)\n", t.ratio);
  return 0;
}
