// Creation and assertion per algorithm through the manager's operations, each against the bare
// signature in the same run: OpenSSL EVP_DigestSign with a key built once over 69 bytes (the
// size of authenticator data and a client-data hash) for P-256 and Ed25519, and for ML-DSA our
// sign from the stored seed. Also the parts of an assertion on their own: reading the stored
// record, and building the OpenSSL key from its bytes.
//
// Goal: the Android web assertion (request JSON in, response JSON out) at most 1.3 times the
// bare signature for every algorithm; the closing lines give the median, over 20 rounds, of
// each round's ratio, the two sides timed in alternating passes. The iOS assertion is reported
// beside it.
#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "common/mldsa/mldsa.h"
#include "common/passkey/authenticator/authenticator.h"
#include "common/passkey/authenticator/stored_record.h"
#include "common/passkey/keys/keys.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "mobile/passkey/passkey_manager.h"

namespace {

using passkey::Bytes;

const std::shared_ptr<mobile::PasskeyManager>& manager() {
  static const auto m = *mobile::PasskeyManager::create();
  return m;
}

mobile::CreatePasskeyIosRequest creation_request(std::int64_t alg) {
  return {"example.com", "Example", "ann@example.com", Bytes(16, 7), Bytes(32, 0x44), {alg}, std::nullopt};
}

Bytes stored_passkey(std::int64_t alg) {
  auto created = manager()->generate_ios_passkey(creation_request(alg));
  if (!created) throw std::runtime_error("creation failed");
  return created->passkey;
}

passkey::RawKeyPair stored_key(const Bytes& stored) {
  auto record = *passkey::murvanepasskey::deserialize_stored_passkey(stored);
  return *passkey::key_pair_from_cose_key(passkey::passkey_from_stored_record(std::move(record)).key);
}

void BM_CreateIos(benchmark::State& state) {
  const auto request = creation_request(state.range(0));
  for (auto _ : state) {
    auto created = manager()->generate_ios_passkey(request);
    if (!created) state.SkipWithError("creation failed");
    benchmark::DoNotOptimize(created);
  }
}

void BM_AssertIos(benchmark::State& state) {
  const mobile::AuthenticateWithPasskeyIosRequest request{"example.com", stored_passkey(state.range(0)), Bytes(32, 0x55),
                                                         std::nullopt};
  for (auto _ : state) {
    auto response = manager()->resolve_challenge_for_ios(request);
    if (!response) state.SkipWithError("assertion failed");
    benchmark::DoNotOptimize(response);
  }
}

void BM_AssertAndroid(benchmark::State& state) {
  const mobile::AuthenticateWithPasskeyAndroidRequest request{
      "https://example.com", R"({"challenge":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","rpId":"example.com"})",
      stored_passkey(state.range(0)), std::nullopt};
  for (auto _ : state) {
    auto response = manager()->resolve_challenge_for_android(request);
    if (!response) state.SkipWithError("assertion failed");
    benchmark::DoNotOptimize(response);
  }
}

// An EVP key from the stored key's bytes, the way OpenSSL 3.0 builds one from parameters.
EVP_PKEY* evp_key(const passkey::RawKeyPair& raw) {
  std::vector<OSSL_PARAM> params;
  char group[] = "P-256";
  Bytes point;
  base::SecretBytes d_native(raw.d.rbegin(), raw.d.rend());
  Bytes pub = raw.x;
  base::SecretBytes priv = raw.d;
  EVP_PKEY_CTX* ctx = nullptr;
  if (raw.kind == passkey::KeyKind::P256) {
    point = {0x04};
    point.insert(point.end(), raw.x.begin(), raw.x.end());
    point.insert(point.end(), raw.y.begin(), raw.y.end());
    params = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
              OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
              OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, d_native.data(), d_native.size()), OSSL_PARAM_construct_end()};
    ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
  } else {
    params = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
              OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data(), priv.size()),
              OSSL_PARAM_construct_end()};
    ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  }
  EVP_PKEY* pkey = nullptr;
  if (EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params.data()) != 1) {
    pkey = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  return pkey;
}

Bytes evp_sign(EVP_PKEY* pkey, bool p256, const Bytes& message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t size = static_cast<std::size_t>(EVP_PKEY_get_size(pkey));
  Bytes signature(size);
  if (EVP_DigestSignInit(ctx, nullptr, p256 ? EVP_sha256() : nullptr, nullptr, pkey) != 1 ||
      EVP_DigestSign(ctx, signature.data(), &size, message.data(), message.size()) != 1) {
    signature.clear();
  }
  EVP_MD_CTX_free(ctx);
  signature.resize(size);
  return signature;
}

// The bare signature over 69 bytes. P-256 and Ed25519: OpenSSL's EVP_DigestSign with a key built
// once, outside the loop. ML-DSA: our signature from the stored seed (expanded each time, as an
// assertion does).
void BM_BareSignature(benchmark::State& state) {
  const passkey::RawKeyPair raw = stored_key(stored_passkey(state.range(0)));
  const Bytes message(69, 0xA5);
  const auto kind = *passkey::key_kind(raw.alg);
  if (kind == passkey::KeyKind::P256 || kind == passkey::KeyKind::Ed25519) {
    EVP_PKEY* pkey = evp_key(raw);
    if (pkey == nullptr) state.SkipWithError("no key");
    for (auto _ : state) benchmark::DoNotOptimize(evp_sign(pkey, kind == passkey::KeyKind::P256, message));
    EVP_PKEY_free(pkey);
    return;
  }
  const auto set = kind == passkey::KeyKind::MlDsa44   ? mldsa::ParameterSet::MlDsa44
                   : kind == passkey::KeyKind::MlDsa65 ? mldsa::ParameterSet::MlDsa65
                                                       : mldsa::ParameterSet::MlDsa87;
  const auto seed = std::span<const std::uint8_t, mldsa::kSeedSize>(raw.d.data(), mldsa::kSeedSize);
  for (auto _ : state) benchmark::DoNotOptimize(mldsa::PrivateKey::from_seed(set, seed).sign(message));
}

// An assertion and the bare signature, alternated within each iteration so that both see the same
// machine state (frequency, other load); the counters give the mean time of each and their ratio.
template <class Assert>
void paired(benchmark::State& state, Assert&& assert_once) {
  const passkey::RawKeyPair raw = stored_key(stored_passkey(state.range(0)));
  const Bytes message(69, 0xA5);
  const bool p256 = raw.kind == passkey::KeyKind::P256;
  EVP_PKEY* pkey = evp_key(raw);
  if (pkey == nullptr) state.SkipWithError("no key");
  using Clock = std::chrono::steady_clock;
  Clock::duration asserting{};
  Clock::duration signing{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    assert_once();
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(evp_sign(pkey, p256, message));
    const auto t2 = Clock::now();
    asserting += t1 - t0;
    signing += t2 - t1;
  }
  EVP_PKEY_free(pkey);
  const double n = static_cast<double>(state.iterations());
  state.counters["assert_us"] = std::chrono::duration<double, std::micro>(asserting).count() / n;
  state.counters["bare_us"] = std::chrono::duration<double, std::micro>(signing).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(asserting) / std::chrono::duration<double>(signing);
}

void BM_PairedIos(benchmark::State& state) {
  const mobile::AuthenticateWithPasskeyIosRequest request{"example.com", stored_passkey(state.range(0)), Bytes(32, 0x55),
                                                         std::nullopt};
  paired(state, [&] {
    auto response = manager()->resolve_challenge_for_ios(request);
    if (!response) state.SkipWithError("assertion failed");
    benchmark::DoNotOptimize(response);
  });
}

void BM_PairedAndroid(benchmark::State& state) {
  const mobile::AuthenticateWithPasskeyAndroidRequest request{
      "https://example.com", R"({"challenge":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","rpId":"example.com"})",
      stored_passkey(state.range(0)), std::nullopt};
  paired(state, [&] {
    auto response = manager()->resolve_challenge_for_android(request);
    if (!response) state.SkipWithError("assertion failed");
    benchmark::DoNotOptimize(response);
  });
}

// OpenSSL's own way to build the key from the stored bytes (EVP_PKEY_fromdata), for comparison
// with ours (BM_BuildKeyFromStoredBytes).
void BM_BuildEvpKeyFromStoredBytes(benchmark::State& state) {
  const passkey::RawKeyPair raw = stored_key(stored_passkey(state.range(0)));
  for (auto _ : state) {
    EVP_PKEY* pkey = evp_key(raw);
    benchmark::DoNotOptimize(pkey);
    EVP_PKEY_free(pkey);
  }
}

// Our signing with the key built once: ECDSA through EC_KEY, Ed25519 through EVP, ML-DSA with the
// key expanded once.
void BM_SigningKeySign(benchmark::State& state) {
  const passkey::RawKeyPair raw = stored_key(stored_passkey(state.range(0)));
  const auto signer = *passkey::SigningKey::from_raw(raw);
  const Bytes message(69, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(signer.sign(message));
}

// The key built from the stored bytes and then signing once, as an assertion does.
void BM_BuildKeyAndSign(benchmark::State& state) {
  const passkey::RawKeyPair raw = stored_key(stored_passkey(state.range(0)));
  const Bytes message(69, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(passkey::SigningKey::from_raw(raw)->sign(message));
}

void BM_ReadStoredRecord(benchmark::State& state) {
  const Bytes stored = stored_passkey(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(passkey::murvanepasskey::deserialize_stored_passkey(stored));
}

// The OpenSSL key (or the expanded ML-DSA key) from the stored key's bytes, on its own.
void BM_BuildKeyFromStoredBytes(benchmark::State& state) {
  const passkey::RawKeyPair raw = stored_key(stored_passkey(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(passkey::SigningKey::from_raw(raw));
}

#define PER_ALGORITHM(bm) BENCHMARK(bm)->ArgName("alg")->Arg(-7)->Arg(-9)->Arg(-8)->Arg(-19)->Arg(-48)->Arg(-49)->Arg(-50)
#define CLASSIC(bm) BENCHMARK(bm)->ArgName("alg")->Arg(-7)->Arg(-9)->Arg(-8)->Arg(-19)
#define MLDSA(bm) BENCHMARK(bm)->ArgName("alg")->Arg(-48)->Arg(-49)->Arg(-50)

PER_ALGORITHM(BM_CreateIos);
PER_ALGORITHM(BM_AssertIos);
PER_ALGORITHM(BM_AssertAndroid);
PER_ALGORITHM(BM_BareSignature);
PER_ALGORITHM(BM_SigningKeySign);
PER_ALGORITHM(BM_BuildKeyAndSign);
PER_ALGORITHM(BM_ReadStoredRecord);
PER_ALGORITHM(BM_BuildKeyFromStoredBytes);
CLASSIC(BM_BuildEvpKeyFromStoredBytes);
CLASSIC(BM_PairedIos);
CLASSIC(BM_PairedAndroid);

constexpr const char* kAndroidRequest = R"({"challenge":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8","rpId":"example.com"})";

// The bare signature of one algorithm as a callable: EVP with a key built once, or ML-DSA from the
// stored seed.
std::function<void()> bare_signature(const passkey::RawKeyPair& raw, const Bytes& message) {
  const auto kind = *passkey::key_kind(raw.alg);
  if (kind == passkey::KeyKind::P256 || kind == passkey::KeyKind::Ed25519) {
    std::shared_ptr<EVP_PKEY> pkey(evp_key(raw), EVP_PKEY_free);
    const bool p256 = kind == passkey::KeyKind::P256;
    return [pkey, p256, &message] { benchmark::DoNotOptimize(evp_sign(pkey.get(), p256, message)); };
  }
  const auto set = kind == passkey::KeyKind::MlDsa44   ? mldsa::ParameterSet::MlDsa44
                   : kind == passkey::KeyKind::MlDsa65 ? mldsa::ParameterSet::MlDsa65
                                                       : mldsa::ParameterSet::MlDsa87;
  return [set, seed = raw.d, &message] {
    benchmark::DoNotOptimize(
        mldsa::PrivateKey::from_seed(set, std::span<const std::uint8_t, mldsa::kSeedSize>(seed.data(), mldsa::kSeedSize))
            .sign(message));
  };
}

void report_goals() {
  std::printf("\nassertion against the bare signature, median over 20 rounds of each round's ratio\n");
  const Bytes message(69, 0xA5);
  for (const std::int64_t alg : passkey::kAuthenticatorAlgorithms) {
    const Bytes stored = stored_passkey(alg);
    const auto bare = bare_signature(stored_key(stored), message);
    const mobile::AuthenticateWithPasskeyAndroidRequest android{"https://example.com", kAndroidRequest, stored, std::nullopt};
    const mobile::AuthenticateWithPasskeyIosRequest ios{"example.com", stored, Bytes(32, 0x55), std::nullopt};
    // Passes of a few milliseconds; ML-DSA signing takes a varying number of tries, so more of them.
    const int calls = alg <= -48 ? 40 : 200;
    auto repeat = [calls](auto&& once) {
      return [calls, once] {
        for (int i = 0; i < calls; ++i) once();
      };
    };
    const auto times = benchsupport::alternate(
        {repeat([&] { benchmark::DoNotOptimize(manager()->resolve_challenge_for_android(android)); }), repeat(bare),
         repeat([&] { benchmark::DoNotOptimize(manager()->resolve_challenge_for_ios(ios)); })},
        20, 2);
    const double us = 1e6 / calls;
    const std::string name = "alg " + std::to_string(alg);
    std::printf("%s: Android web %.1f us, iOS %.1f us, bare signature %.1f us\n", name.c_str(),
                benchsupport::median(times[0]) * us, benchsupport::median(times[2]) * us, benchsupport::median(times[1]) * us);
    benchsupport::report_ratio(name + " Android web assertion / bare signature",
                               benchsupport::median(benchsupport::ratios(times[0], times[1])), 1.3);
    benchsupport::report_ratio_without_goal(name + " iOS assertion / bare signature",
                                            benchsupport::median(benchsupport::ratios(times[2], times[1])));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report_goals();
  return 0;
}
