// Two speed goals of SshKeyManager, each side timed in the same run in alternating passes:
//
// 1. decrypt_private_key of the committed Ed25519 key under aes256-ctr with ssh-keygen's default
//    16 bcrypt rounds, against `ssh-keygen -y -P` on the same file; the tool's start-up and
//    reading are taken off by timing it on the unencrypted twin. Goal: at most 1.1 times.
// 2. generate_ssh_key of an Ed25519 key without pass phrase, against a bare OpenSSL Ed25519 key
//    generation with raw-key export. Goal: at most 1.3 times.
//
// The machine may be shared: the medians of the passes are reported, each with its ratio line.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mobile/ssh/ssh_key_manager.h"

extern char** environ;

namespace {

const std::filesystem::path kTestdata = KELTO_SSH_TESTDATA_DIR;
const mobile::SshKeyManager kManager;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
double time_ms(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The fixtures copied into a private scratch folder (ssh-keygen reads no key others may read).
struct Scratch {
  std::filesystem::path dir, encrypted, plain;
  std::string encrypted_text, passphrase;

  Scratch() {
    char name[] = "/tmp/ssh-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    dir = name;
    encrypted = dir / "encrypted";
    plain = dir / "plain";
    std::filesystem::copy_file(kTestdata / "bench-ed25519-aes256-ctr.key", encrypted);
    std::filesystem::copy_file(kTestdata / "bench-ed25519-none.key", plain);
    chmod(encrypted.c_str(), 0600);
    chmod(plain.c_str(), 0600);
    encrypted_text = read_file(encrypted);
    passphrase = read_file(kTestdata / "passphrase.txt");
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

// Runs ssh-keygen -y on `key` (with -P) and waits for it; false when it fails.
bool ssh_keygen_y(const std::filesystem::path& key, const std::string& passphrase) {
  std::vector<std::string> args = {"ssh-keygen", "-y", "-f", key.string(), "-P", passphrase};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ssh-keygen", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void decrypt_ours(const Scratch& s) {
  auto text = kManager.decrypt_private_key(s.encrypted_text, s.passphrase);
  if (!text) std::abort();
  benchmark::DoNotOptimize(text);
}

void generate_ours() {
  auto pair = kManager.generate_ssh_key("benchmark key", mobile::SshKeyType::Ed25519, std::nullopt);
  if (!pair) std::abort();
  benchmark::DoNotOptimize(pair);
}

void generate_bare_openssl() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  std::uint8_t raw[32], pub[32];
  std::size_t n = sizeof raw, m = sizeof pub;
  if (key == nullptr || EVP_PKEY_get_raw_private_key(key, raw, &n) != 1 || EVP_PKEY_get_raw_public_key(key, pub, &m) != 1) {
    std::abort();
  }
  benchmark::DoNotOptimize(raw);
  benchmark::DoNotOptimize(pub);
  EVP_PKEY_free(key);
}

void BM_DecryptPrivateKey16Rounds(benchmark::State& state) {
  const Scratch s;
  for (auto _ : state) decrypt_ours(s);
}
BENCHMARK(BM_DecryptPrivateKey16Rounds)->Unit(benchmark::kMillisecond);

void BM_GenerateEd25519(benchmark::State& state) {
  for (auto _ : state) generate_ours();
}
BENCHMARK(BM_GenerateEd25519)->Unit(benchmark::kMicrosecond);

void BM_BareOpenSslEd25519(benchmark::State& state) {
  for (auto _ : state) generate_bare_openssl();
}
BENCHMARK(BM_BareOpenSslEd25519)->Unit(benchmark::kMicrosecond);

void ratio_line(const char* what, double ours, double theirs, double goal) {
  std::printf("%s: ratio %.2f (goal <= %.1f)\n", what, ours / theirs, goal);
}

void decryption_summary(int passes) {
  const Scratch s;
  if (!ssh_keygen_y(s.plain, "") || !ssh_keygen_y(s.encrypted, s.passphrase)) {
    std::printf("\ndecryption: ssh-keygen not found or failed; not compared\n");
    return;
  }
  std::vector<double> ours, encrypted, plain;
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass times the three in another order, so that neither side always goes first.
    const double a = time_ms([&] { decrypt_ours(s); });
    const double b = time_ms([&] { ssh_keygen_y(s.encrypted, s.passphrase); });
    const double c = time_ms([&] { ssh_keygen_y(s.plain, ""); });
    const double c2 = time_ms([&] { ssh_keygen_y(s.plain, ""); });
    const double b2 = time_ms([&] { ssh_keygen_y(s.encrypted, s.passphrase); });
    const double a2 = time_ms([&] { decrypt_ours(s); });
    ours.insert(ours.end(), {a, a2});
    encrypted.insert(encrypted.end(), {b, b2});
    plain.insert(plain.end(), {c, c2});
  }
  const double keygen = median(encrypted) - median(plain);
  std::printf("\ndecryption of the 16-round aes256-ctr Ed25519 key, medians of %d runs each, in ms\n",
              2 * passes);
  std::printf("  decrypt_private_key:                 %8.2f\n", median(ours));
  std::printf("  ssh-keygen -y -P, encrypted file:    %8.2f\n", median(encrypted));
  std::printf("  ssh-keygen -y, unencrypted twin:     %8.2f\n", median(plain));
  std::printf("  ssh-keygen's decryption (difference):%8.2f\n", keygen);
  ratio_line("decryption, ours / ssh-keygen", median(ours), keygen, 1.1);
}

void generation_summary(int passes) {
  constexpr int kCalls = 2000;
  const auto per_call_us = [](auto&& f) { return time_ms([&] { for (int i = 0; i < kCalls; ++i) f(); }) * 1000 / kCalls; };
  std::vector<double> ours, bare;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass % 2 == 0) {
      ours.push_back(per_call_us(generate_ours));
      bare.push_back(per_call_us(generate_bare_openssl));
    } else {
      bare.push_back(per_call_us(generate_bare_openssl));
      ours.push_back(per_call_us(generate_ours));
    }
  }
  std::printf("\nEd25519 generation without pass phrase, medians of %d passes of %d calls, in us per call\n", passes,
              kCalls);
  std::printf("  generate_ssh_key:                    %8.2f\n", median(ours));
  std::printf("  OpenSSL keygen and raw export:       %8.2f\n", median(bare));
  ratio_line("generation, ours / bare OpenSSL", median(ours), median(bare), 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  decryption_summary(15);
  generation_summary(21);
  return 0;
}
