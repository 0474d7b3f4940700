/*
 * Checks the rejection sampling with scripted raw values, then the real per-thread source by its
 * observable behaviour: range, even spread, and separate streams after a fork and in another
 * thread. The real draws cannot be predicted, so those tests compare streams or use wide
 * statistical margins.
 */
#include "common/csprng/random_source.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace csprng {
namespace {

TEST(UniformBelow, RejectsTheBiasedLowRangeAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::uint32_t bound;
    std::vector<std::uint32_t> raw;
    std::uint32_t expected;
    std::size_t used;
  };
  // 2^32 mod 3 = 1, so raw 0 is rejected; 2^32 mod 10 = 6, so raw 0..5 are rejected.
  const Case kCases[] = {
      {"bound 1 takes any raw value", 1, {0xFFFFFFFFu}, 0, 1},
      {"bound 3 rejects 0", 3, {0, 7}, 1, 2},
      {"bound 3 keeps 1", 3, {1}, 1, 1},
      {"bound 3 keeps the top value", 3, {0xFFFFFFFFu}, 0, 1},
      {"bound 10 rejects 0..5", 10, {5, 3, 0, 6}, 6, 4},
      {"bound 2^31 never rejects", 0x80000000u, {0}, 0, 1},
      {"bound 2^31+1 rejects below 2^31-1", 0x80000001u, {0x7FFFFFFEu, 0x7FFFFFFFu}, 0x7FFFFFFFu, 2},
  };
  for (const auto& c : kCases) {
    std::size_t used = 0;
    // at() throws when more raw values are asked for than the case lists, so a wrong rejection
    // fails the test instead of reading past the vector.
    const auto value = uniform_below(c.bound, [&] { return c.raw.at(used++); });
    EXPECT_EQ(value, c.expected) << c.name;
    EXPECT_EQ(used, c.used) << c.name;
  }
  EXPECT_THROW(uniform_below(0, [] { return 0u; }), std::invalid_argument);
}

TEST(ThreadSource, StaysBelowTheBoundAndSpreadsEvenly) {
  auto& source = thread_source();
  std::array<int, 6> counts{};
  constexpr int kDraws = 60000;
  for (int i = 0; i < kDraws; ++i) {
    const auto v = source.below(6);
    ASSERT_LT(v, 6u);
    ++counts[v];
  }
  // Expected 10000 each, standard deviation about 91; 600 is more than six deviations.
  for (std::size_t v = 0; v < counts.size(); ++v) {
    EXPECT_NEAR(counts[v], kDraws / 6, 600) << "value " << v;
  }
  // Bound 1 still uses up a draw: 1000 draws of 4 bytes cross the 512-byte pool's refill several
  // times.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(source.below(1), 0u);
}

// This bound rejects only raw 0, so the 16 results carry nearly all their raw bits and two
// independent lists practically never match.
std::vector<std::uint32_t> draw_many(RandomSource& source) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < 16; ++i) out.push_back(source.below(0xFFFFFFFFu));
  return out;
}

TEST(ThreadSource, ForkedChildDoesNotRepeatTheParentsStream) {
  auto& source = thread_source();
  source.below(10);  // the pool now holds unused bytes that a careless child would reuse

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto child = draw_many(thread_source());
    const auto written = write(fds[1], child.data(), child.size() * sizeof(std::uint32_t));
    // _exit ends the child here, so it neither runs the remaining tests nor flushes output buffers
    // copied from the parent.
    _exit(written == static_cast<ssize_t>(child.size() * sizeof(std::uint32_t)) ? 0 : 1);
  }
  // With the parent's write end closed, the read below sees end of file, not an endless wait, if
  // the child dies before writing.
  close(fds[1]);
  const auto parent = draw_many(source);
  std::vector<std::uint32_t> child(parent.size());
  // The 64 bytes fit in one atomic pipe write, so a single read gets them whole.
  ASSERT_EQ(read(fds[0], child.data(), child.size() * sizeof(std::uint32_t)),
            static_cast<ssize_t>(child.size() * sizeof(std::uint32_t)));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(parent, child);
  EXPECT_NE(parent.front(), child.front());
}

TEST(ThreadSource, EachThreadHasItsOwnGenerator) {
  RandomSource* const mine = &thread_source();
  bool same_object = true;
  std::vector<std::uint32_t> other_draws;
  // The join comes before the captured locals are read, and both sources are alive when their
  // addresses are compared.
  std::thread([&] {
    same_object = &thread_source() == mine;
    other_draws = draw_many(thread_source());
  }).join();
  EXPECT_FALSE(same_object);
  EXPECT_NE(other_draws, draw_many(*mine));
}

}  // namespace
}  // namespace csprng
