#pragma once

// A goal's two sides measured in the same run: rounds that alternate the sides (and which goes
// first), medians of the rounds, and the one-line report "ratio 1.23 (goal <= 1.5)".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace benchsupport {

// Microseconds per call of `pass`, over `calls` calls.
inline double time_us(const std::function<void()>& pass, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) pass();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Goal {
  const char* name;
  const char* ours_name;
  std::function<void()> ours;
  const char* bare_name;
  std::function<void()> bare;
  int calls;     // per side and round
  double limit;  // the goal: ours / bare at most this (0: reported without a goal)
  int rounds = 21;
};

// Prints both sides' medians and the median ratio; returns that ratio.
inline double report(const Goal& goal) {
  constexpr int kWarmUp = 3;
  std::vector<double> ours, bare, ratio;
  for (int round = 0; round < kWarmUp + goal.rounds; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = time_us(goal.ours, goal.calls);
      b = time_us(goal.bare, goal.calls);
    } else {
      b = time_us(goal.bare, goal.calls);
      a = time_us(goal.ours, goal.calls);
    }
    if (round < kWarmUp) continue;
    ours.push_back(a);
    bare.push_back(b);
    ratio.push_back(a / b);
  }
  const double r = median(ratio);
  std::printf("\n%s (medians of %d alternating rounds of %d calls)\n", goal.name, goal.rounds, goal.calls);
  std::printf("  %-60s %12.3f us\n", goal.ours_name, median(ours));
  std::printf("  %-60s %12.3f us\n", goal.bare_name, median(bare));
  if (goal.limit > 0) {
    std::printf("  ratio %.2f (goal <= %.1f)\n", r, goal.limit);
  } else {
    std::printf("  ratio %.2f (no goal)\n", r);
  }
  std::fflush(stdout);
  return r;
}

}  // namespace benchsupport
