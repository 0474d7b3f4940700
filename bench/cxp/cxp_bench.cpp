// Speed goals of the credential exchange, each side timed in the same run in alternating passes:
//
// 1. hpke::open of an 8 MiB ciphertext (KEM, key schedule, AEAD, the plaintext in wiped memory)
//    against a bare EVP AEAD decryption of the same bytes with the same key and nonce into a
//    plain buffer. Goal per AEAD: at most 1.2 times. The same decryption into wiped memory is
//    shown beside them: the difference to it is what HPKE itself costs (KEM, key schedule).
// 2. A whole exchange of the seeded 10,000-item input (request, response, processing) against
//    export_payload + deflate_raw + the capped inflater + import_payload of the same input alone.
//    Goal: at most 1.1 times.
//
// The machine may be shared: the medians of the passes are reported, each with its ratio line.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/cxf/seeded_items.h"
#include "bench/support/alternating_rounds.h"
#include "common/compression/deflate.h"
#include "common/compression/inflate.h"
#include "common/cxf/cxp.h"
#include "common/cxf/export.h"
#include "common/cxf/import.h"
#include "common/hpke/hpke.h"
#include "common/hpke/internal/context.h"
#include "common/hpke/internal/x25519_kem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Never returns, so callers can dereference a result right after the check that calls it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
  std::exit(1);
}

// ---- 1. HPKE open against a bare AEAD decryption ----

constexpr std::size_t kPayloadSize = 8 << 20;

// Fixture for one AEAD. The constructor seals the plaintext once, then replays the recipient's
// side to recover the key and nonce, so open_ours and open_bare decrypt the same ciphertext. Both
// are const and leave it unchanged between passes.
struct Sealed8MiB {
  hpke::Aead aead;
  hpke::KeyPair recipient;
  hpke::Sealed sealed;
  Bytes info, aad;
  base::SecretBytes key, nonce;  // of the sender's context, for the bare side

  explicit Sealed8MiB(hpke::Aead a) : aead(a) {
    auto r = hpke::generate_key_pair();
    if (!r) fail("key pair");
    recipient = std::move(*r);
    Bytes plaintext(kPayloadSize);
    // The shift keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 512 is
    // 512 * 131 + 1, which truncates to 1.
    for (std::size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    info.assign({'i', 'm', 'p', 'o', 'r', 't', 'e', 'r'});
    aad.assign(400, '{');
    auto s = hpke::seal(aead, recipient.public_key, info, aad, plaintext);
    if (!s) fail("seal");
    sealed = std::move(*s);
    // Decapsulating enc with the recipient's key pair gives the secret the sender derived. The key
    // schedule must then get the same info as seal, or it yields another key and the tag check in
    // open_bare fails.
    const auto shared = hpke::internal::decap(sealed.enc, recipient);
    if (!shared) fail("decap");
    const auto context = hpke::internal::Context::base_mode(aead, *shared, info);
    if (!context) fail("key schedule");
    key = context->key();
    // HPKE XORs the message's sequence number into the base nonce. This is the context's first
    // message, number 0, so the base nonce serves unchanged.
    nonce = context->base_nonce();
  }

  void open_ours() const {
    auto pt = hpke::open(aead, recipient, sealed.enc, info, aad, sealed.ciphertext);
    if (!pt) fail("open");
    benchmark::DoNotOptimize(pt->data());
  }

  // Buffer decides only where the plaintext lands. It is allocated inside the call, so its cost,
  // including any wiping, counts in the measured time.
  template <class Buffer = Bytes>
  void open_bare() const {
    const EVP_CIPHER* cipher = aead == hpke::Aead::Aes128Gcm   ? EVP_aes_128_gcm()
                               : aead == hpke::Aead::Aes256Gcm ? EVP_aes_256_gcm()
                                                               : EVP_chacha20_poly1305();
    // The tag sits behind the encrypted bytes, so n is both the plaintext length and the tag's
    // offset.
    const std::size_t n = sealed.ciphertext.size() - hpke::kTagSize;
    Buffer out(n);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The order matters: key and nonce, then the AAD (null output), the ciphertext, the expected
    // tag, and last the final call, which returns 1 only if the tag matches. The second update
    // overwrites the AAD length in len, so out.data() + len is the end of the plaintext. The first
    // failing step skips the rest.
    bool ok = EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), nonce.data()) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(ctx, out.data(), &len, sealed.ciphertext.data(), static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<std::uint8_t*>(sealed.ciphertext.data() + n)) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) fail("bare decryption");
    benchmark::DoNotOptimize(out.data());
  }
};

const char* name_of(hpke::Aead aead) {
  switch (aead) {
    case hpke::Aead::Aes128Gcm: return "AES-128-GCM";
    case hpke::Aead::Aes256Gcm: return "AES-256-GCM";
    case hpke::Aead::ChaCha20Poly1305: return "ChaCha20-Poly1305";
  }
  return "?";
}

// The position here is the benchmark argument and the index into the cases of sealed_for, which
// needs entry i to have the enum value i + 1.
constexpr hpke::Aead kAeads[] = {hpke::Aead::Aes128Gcm, hpke::Aead::Aes256Gcm, hpke::Aead::ChaCha20Poly1305};

const Sealed8MiB& sealed_for(hpke::Aead aead) {
  // The first call builds all three fixtures and they live until exit. Callers fetch theirs before
  // timing starts, which keeps key generation and sealing out of the figures.
  static const Sealed8MiB cases[] = {Sealed8MiB(kAeads[0]), Sealed8MiB(kAeads[1]), Sealed8MiB(kAeads[2])};
  // The enum value 3, for example, selects cases[2].
  return cases[static_cast<int>(aead) - 1];
}

void BM_HpkeOpen8MiB(benchmark::State& state) {
  const Sealed8MiB& s = sealed_for(kAeads[state.range(0)]);
  for (auto _ : state) s.open_ours();
  state.SetLabel(name_of(s.aead));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadSize));
}
// The range includes both ends, so arguments 0, 1 and 2 cover kAeads; a longer array needs a
// larger upper bound.
BENCHMARK(BM_HpkeOpen8MiB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BareAeadDecrypt8MiB(benchmark::State& state) {
  const Sealed8MiB& s = sealed_for(kAeads[state.range(0)]);
  for (auto _ : state) s.open_bare();
  state.SetLabel(name_of(s.aead));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadSize));
}
BENCHMARK(BM_BareAeadDecrypt8MiB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void open_summary(int passes) {
  std::printf("\nHPKE open of 8 MiB against a bare AEAD decryption, medians of %d passes, in ms\n", passes);
  for (const hpke::Aead aead : kAeads) {
    const Sealed8MiB& s = sealed_for(aead);
    // times[k] holds the passes of the k-th lambda, in seconds, hence the factor 1e3 below.
    const auto times = benchsupport::alternate(
        {[&] { s.open_ours(); }, [&] { s.open_bare(); }, [&] { s.open_bare<base::SecretBytes>(); }}, passes, 0);
    const double ours = benchsupport::median(times[0]) * 1e3, bare = benchsupport::median(times[1]) * 1e3;
    std::printf("  %-18s hpke::open %6.2f   bare EVP %6.2f   bare EVP into wiped memory %6.2f\n", name_of(aead), ours,
                bare, benchsupport::median(times[2]) * 1e3);
    // This is a ratio of two medians: 6.0 ms against 5.0 ms gives 1.2, just at the limit. The
    // wiped-memory variant has no limit of its own.
    benchsupport::report_ratio(std::string("open, ours / bare, ") + name_of(aead), ours / bare, 1.2);
  }
}

// ---- 2. a whole exchange against its parts alone ----

const cxf::CxfExportInput& seeded() {
  static const cxf::CxfExportInput input = benchcxf::seeded_input();
  return input;
}

// The request is a pair: its second half goes to the exporter, its first is moved into the
// processing step. It is therefore used up, and each call creates a new one.
std::size_t exchange_whole() {
  auto request = cxp::create_export_request({"Importer", {}});
  if (!request) fail("request");
  const auto response = cxp::create_export_response(request->second, seeded());
  if (!response) fail(response.error().text.c_str());
  const auto imported = cxp::process_export_response(std::move(request->first), response->response);
  if (!imported) fail(imported.error().text.c_str());
  return response->response.size();
}

// Each stage consumes the previous one's output, passed as views with casts between char and byte
// pointers, so the earlier results must stay alive until the next stage is done.
std::size_t exchange_parts() {
  const auto exported = cxf::exporting::export_payload(seeded());
  if (!exported) fail("export");
  const auto& text = exported->payload;
  const auto deflated =
      compression::deflate_raw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!deflated) fail("deflate");
  // The framing must match deflate_raw, whose output has no zlib or gzip header.
  const auto inflated = compression::inflate_capped_secret(*deflated, compression::Framing::raw_deflate, cxp::kMaxPayloadSize);
  if (!inflated) fail("inflate");
  const auto imported =
      cxf::importing::import_payload({reinterpret_cast<const char*>(inflated->data()), inflated->size()});
  if (!imported) fail("import");
  return deflated->size();
}

void BM_WholeExchange10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(exchange_whole());
}
BENCHMARK(BM_WholeExchange10k)->Unit(benchmark::kMillisecond);

void BM_ExchangeParts10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(exchange_parts());
}
BENCHMARK(BM_ExchangeParts10k)->Unit(benchmark::kMillisecond);

void exchange_summary(int passes) {
  std::size_t response_size = 0, deflated_size = 0;
  // One call per pass, with a limit of 1.1. The lambdas store the sizes by reference, so these are
  // set only once report has run, and the printf must follow it.
  benchsupport::report({"whole exchange of the seeded 10,000 items, whole / parts", "request + response + processing",
                        [&] { response_size = exchange_whole(); }, "export + deflate + inflate + import",
                        [&] { deflated_size = exchange_parts(); }, 1, 1.1, passes});
  // Exported once more, outside the timing, just for the payload's size; a failure here prints 0
  // instead of ending the run.
  const auto payload = cxf::exporting::export_payload(seeded());
  std::printf("  payload %zu bytes, deflated %zu bytes, response %zu bytes\n", payload ? payload->payload.size() : 0,
              deflated_size, response_size);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both pass counts are odd, so a median is the time of one actual pass.
  open_summary(41);
  exchange_summary(15);
  return 0;
}
