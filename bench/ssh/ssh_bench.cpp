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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/alternating_rounds.h"
#include "bench/support/input_file.h"
#include "mobile/ssh/ssh_key_manager.h"

extern char** environ;

namespace {

const std::filesystem::path kTestdata = KELTO_SSH_TESTDATA_DIR;
const mobile::SshKeyManager kManager;

std::string read_file(const std::filesystem::path& path) { return benchsupport::read_input<std::string>(path); }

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

void decryption_summary(int passes) {
  const Scratch s;
  if (!ssh_keygen_y(s.plain, "") || !ssh_keygen_y(s.encrypted, s.passphrase)) {
    std::printf("\ndecryption: ssh-keygen not found or failed; not compared\n");
    return;
  }
  const auto times = benchsupport::alternate(
      {[&] { decrypt_ours(s); }, [&] { ssh_keygen_y(s.encrypted, s.passphrase); }, [&] { ssh_keygen_y(s.plain, ""); }},
      passes, 0);
  const double ours = benchsupport::median(times[0]) * 1e3, encrypted = benchsupport::median(times[1]) * 1e3,
               plain = benchsupport::median(times[2]) * 1e3;
  const double keygen = encrypted - plain;
  std::printf("\ndecryption of the 16-round aes256-ctr Ed25519 key, medians of %d runs each, in ms\n", passes);
  std::printf("  decrypt_private_key:                 %8.2f\n", ours);
  std::printf("  ssh-keygen -y -P, encrypted file:    %8.2f\n", encrypted);
  std::printf("  ssh-keygen -y, unencrypted twin:     %8.2f\n", plain);
  std::printf("  ssh-keygen's decryption (difference):%8.2f\n", keygen);
  benchsupport::report_ratio("decryption, ours / ssh-keygen", ours / keygen, 1.1);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  decryption_summary(30);
  benchsupport::report({"Ed25519 generation without pass phrase, ours / bare OpenSSL", "generate_ssh_key",
                        generate_ours, "OpenSSL keygen and raw export", generate_bare_openssl, 2000, 1.3});
  return 0;
}
