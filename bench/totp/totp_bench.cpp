// generate_token of a full otpauth URI (label, issuer, 32-character base32 secret, SHA-1)
// against OpenSSL's one-shot HMAC(EVP_sha1(), ...) of the same 8 counter bytes under the
// decoded 20-byte key. Goal: at most 2 times the HMAC, timed in alternating passes.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdio>
#include <vector>

#include "bench/support/report.h"

#include "common/encoding/base32.h"
#include "totp/token/token.h"

namespace {

// The secret must stay the same text as the literal in key(), and period the same as the divisor
// in counter_bytes(), or the two sides would authenticate different inputs.
constexpr std::string_view kUri =
    "otpauth://totp/Example:alice@example.com?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=Example"
    "&algorithm=SHA1&digits=6&period=30";
constexpr std::uint64_t kTime = 1700000000;

// Decoded on the first call and kept, so the HMAC side is not charged for base32. The result is
// dereferenced unchecked, so the literal must be valid without padding.
const base::SecretBytes& key() {
  static const auto k = *encoding::base32_decode("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI", encoding::Base32Padding::Forbidden);
  return k;
}

std::array<std::uint8_t, 8> counter_bytes() {
  std::array<std::uint8_t, 8> c{};
  std::uint64_t counter = kTime / 30;
  // Fills from the last byte backwards, giving big-endian order: 1700000000 / 30 = 56666666 =
  // 0x0360AA2A, stored as 00 00 00 00 03 60 AA 2A.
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

}  // namespace

int main(int argc, char** argv) {
  // 32 base32 characters of 5 bits make 160 bits, or 20 bytes. This call also does the decoding
  // before anything is timed.
  if (key().size() != 20) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  constexpr int kCalls = 20000;
  // Both sides go through the same function pointer and loop, so that overhead weighs on each call
  // equally.
  auto pass = [](void (*call)()) {
    return [call] {
      for (int i = 0; i < kCalls; ++i) call();
    };
  };
  const auto times = benchsupport::alternate({pass(generate), pass(one_shot_hmac)}, 20, 5);
  std::printf("\nper call, medians of 20 alternating passes of %d calls each\n", kCalls);
  std::printf("generate_token: %.3f us; OpenSSL one-shot HMAC: %.3f us\n", benchsupport::median(times[0]) * 1e6 / kCalls,
              benchsupport::median(times[1]) * 1e6 / kCalls);
  // The median of per-round ratios can differ slightly from the quotient of the two medians
  // printed above.
  benchsupport::report_ratio("generate_token / one-shot HMAC", benchsupport::median(benchsupport::ratios(times[0], times[1])),
                             2);
  return 0;
}
