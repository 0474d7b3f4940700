// Stand-in for libFuzzer's driver in ordinary builds: replays every file of the corpus folders
// given on the command line, then a fixed run of pseudo-random inputs, through the target's
// LLVMFuzzerTestOneInput. A crash or sanitizer report fails the test that runs it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const std::vector<uint8_t>& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg = argv[i];
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) seeds.push_back(read_all(entry.path()));
      }
    } else if (std::filesystem::is_regular_file(arg, ec)) {
      seeds.push_back(read_all(arg));
    }
  }
  run({});
  for (const auto& seed : seeds) run(seed);

  // Cheap mutations of the seeds and plain random bytes; fixed seed so a failure repeats.
  std::mt19937_64 rng(0x4b656c746fULL);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> input;
    if (!seeds.empty() && round % 2 == 0) {
      input = seeds[rng() % seeds.size()];
      for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0 && !input.empty(); --flips) {
        input[rng() % input.size()] = static_cast<uint8_t>(rng());
      }
      if (rng() % 4 == 0 && !input.empty()) input.resize(rng() % input.size());
    } else {
      input.resize(rng() % 256);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    run(input);
  }
  std::printf("replayed %zu seed(s) and 2000 generated inputs\n", seeds.size());
  return 0;
}
