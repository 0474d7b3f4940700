// Speed of the scorer and the generators as the extension calls them: the scorer on every
// change of the password field, the generators on every press of "generate".
#include <benchmark/benchmark.h>

#include <string>

#include "common/csprng/random_source.h"
#include "common/password/passphrase_generator.h"
#include "common/password/password_generator.h"
#include "common/password/password_scorer.h"

namespace {

// Mixed-class text with no common password and no long runs, of the given length.
std::string password_of_length(std::size_t length) {
  const std::string pattern = "Xq7#mZ2kWpRvJd9!hT4$bN8^cG3&fK6*yV";
  std::string out;
  while (out.size() < length) out += pattern;
  out.resize(length);
  return out;
}

void BM_ScorePassword(benchmark::State& state) {
  const std::string password = password_of_length(static_cast<std::size_t>(state.range(0)));
  password_scorer::score(password);  // the automaton is built once, on first use
  for (auto _ : state) benchmark::DoNotOptimize(password_scorer::score(password));
  state.SetItemsProcessed(state.iterations() * state.range(0));  // items = characters
}
BENCHMARK(BM_ScorePassword)->Arg(16)->Arg(128)->Arg(4096);

void BM_ScorePasswordNonAscii(benchmark::State& state) {
  std::string password;
  while (password.size() < 128) password += "Gr\xc3\xbc\xc3\x9f" "e-\xc4\xb0stanbul7";
  password_scorer::score(password);
  for (auto _ : state) benchmark::DoNotOptimize(password_scorer::score(password));
}
BENCHMARK(BM_ScorePasswordNonAscii);

void BM_GeneratePassword20(benchmark::State& state) {
  auto& random = csprng::thread_source();
  const password_generator::RandomPasswordConfig config{20, true, true, true};
  for (auto _ : state) benchmark::DoNotOptimize(password_generator::generate(random, config));
}
BENCHMARK(BM_GeneratePassword20);

void BM_GeneratePassphrase5(benchmark::State& state) {
  auto& random = csprng::thread_source();
  const passphrase_generator::PassphraseConfig config{string_modifiers::WordSeparator::numbersAndSymbols, true,
                                                       true, 5};
  for (auto _ : state) benchmark::DoNotOptimize(passphrase_generator::generate_random_passphrase(random, config));
}
BENCHMARK(BM_GeneratePassphrase5);

}  // namespace

BENCHMARK_MAIN();
