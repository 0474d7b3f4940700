#pragma once

// A goal's two sides measured in the same run, in alternating rounds (report.h's `alternate`):
// both sides' medians, a third figure for scale where one is given, and the goal's one line with
// the median of the rounds' ratios, "<name>: ratio 1.23 (goal <= 1.5) met".

#include <cstdio>
#include <functional>

#include "bench/support/report.h"

namespace benchsupport {

struct Goal {
  const char* name;
  const char* ours_name;
  std::function<void()> ours;
  const char* bare_name;
  std::function<void()> bare;
  int calls;     // per side and round
  double limit;  // the goal: ours / bare at most this (0: reported without a goal)
  int rounds = 21;
  const char* scale_name = nullptr;  // shown beside the two sides, timed in the same rounds
  std::function<void()> scale = nullptr;
};

// Prints the sides' medians per call and the goal's line; returns the median ratio.
inline double report(const Goal& goal) {
  constexpr int kWarmUp = 3;
  const auto times = goal.scale ? alternate({repeated(goal.ours, goal.calls), repeated(goal.bare, goal.calls),
                                             repeated(goal.scale, goal.calls)},
                                            goal.rounds, kWarmUp)
                                : alternate({repeated(goal.ours, goal.calls), repeated(goal.bare, goal.calls)},
                                            goal.rounds, kWarmUp);
  const double ours = median(times[0]) / goal.calls, bare = median(times[1]) / goal.calls;
  // Milliseconds once our side takes one, so that long passes stay readable.
  const bool ms = ours >= 1e-3;
  const double scale = ms ? 1e3 : 1e6;
  const char* unit = ms ? "ms" : "us";
  std::printf("\n%s (medians of %d alternating rounds of %d calls)\n", goal.name, goal.rounds, goal.calls);
  std::printf("  %-60s %12.3f %s\n", goal.ours_name, ours * scale, unit);
  std::printf("  %-60s %12.3f %s\n", goal.bare_name, bare * scale, unit);
  if (goal.scale) {
    std::printf("  %-60s %12.3f %s (for scale)\n", goal.scale_name, median(times[2]) / goal.calls * scale, unit);
  }
  const double r = median(ratios(times[0], times[1]));
  if (goal.limit > 0) {
    report_ratio(goal.name, r, goal.limit);
  } else {
    report_ratio_without_goal(goal.name, r);
  }
  return r;
}

}  // namespace benchsupport
