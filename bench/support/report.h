#pragma once

// How every benchmark with a goal measures its two sides and prints the outcome, so that all
// report the same way:
//
//   <what>: ratio 1.23 (goal <= 1.5) met
//   <what>: speed 0.93x (goal >= 0.9x) MISSED
//   <what>: time 8.120 ms (goal < 10 ms) met
//
// The sides of a goal are timed in the same run, in alternation (`alternate`), and the figures
// are medians of the rounds, so that both sides see the same load on a shared machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace benchsupport {

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Element-wise a[i] / b[i]: the ratio of each round, whose median is steadier under changing
// load than the ratio of the two medians.
inline std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(b[i] > 0 ? a[i] / b[i] : 0);
  return out;
}

// Times each pass once per round, the passes one after the other in every round, each round
// starting with the next pass (so that no pass always follows the same one), `warmup` untimed
// rounds first. Returns, for each pass in the order given, its `rounds` times in seconds.
inline std::vector<std::vector<double>> alternate(std::initializer_list<std::function<void()>> passes, int rounds,
                                                  int warmup = 2) {
  const std::vector<std::function<void()>> list(passes);
  const std::size_t n = list.size();
  std::vector<std::vector<double>> times(n);
  for (int round = 0; round < warmup + rounds; ++round) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = (static_cast<std::size_t>(round) + i) % n;
      const auto start = std::chrono::steady_clock::now();
      list[k]();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (round >= warmup) times[k].push_back(seconds);
    }
  }
  return times;
}

// `pass` called `calls` times, as one pass of `alternate`.
inline std::function<void()> repeated(std::function<void()> pass, int calls) {
  return [pass = std::move(pass), calls] {
    for (int i = 0; i < calls; ++i) pass();
  };
}

// "ratio 1.23 (goal <= 1.5) met": a cost against its baseline, goal at most `at_most`.
inline std::string ratio_text(double ratio, double at_most) {
  char text[96];
  std::snprintf(text, sizeof text, "ratio %.2f (goal <= %g) %s", ratio, at_most, ratio <= at_most ? "met" : "MISSED");
  return text;
}

// "speed 0.93x (goal >= 0.9x) met": a speed relative to its baseline, goal at least `at_least`.
inline std::string speed_text(double speed, double at_least) {
  char text[96];
  std::snprintf(text, sizeof text, "speed %.2fx (goal >= %gx) %s", speed, at_least,
                speed >= at_least ? "met" : "MISSED");
  return text;
}

// "time 8.120 ms (goal < 10 ms) met": an absolute figure, goal strictly under `under`.
inline std::string time_text(double value, double under, std::string_view unit) {
  char text[128];
  std::snprintf(text, sizeof text, "time %.3f %.*s (goal < %g %.*s) %s", value, static_cast<int>(unit.size()),
                unit.data(), under, static_cast<int>(unit.size()), unit.data(), value < under ? "met" : "MISSED");
  return text;
}

inline void print_goal_line(std::string_view what, const std::string& text) {
  std::printf("%.*s: %s\n", static_cast<int>(what.size()), what.data(), text.c_str());
  std::fflush(stdout);
}

inline void report_ratio(std::string_view what, double ratio, double at_most) {
  print_goal_line(what, ratio_text(ratio, at_most));
}

// "ratio 1.23 (no goal)": a ratio shown beside the goals.
inline void report_ratio_without_goal(std::string_view what, double ratio) {
  char text[64];
  std::snprintf(text, sizeof text, "ratio %.2f (no goal)", ratio);
  print_goal_line(what, text);
}

inline void report_speed(std::string_view what, double speed, double at_least) {
  print_goal_line(what, speed_text(speed, at_least));
}

inline void report_time(std::string_view what, double value, double under, std::string_view unit) {
  print_goal_line(what, time_text(value, under, unit));
}

}  // namespace benchsupport
