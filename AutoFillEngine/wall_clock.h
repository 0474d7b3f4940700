#pragma once

// The engine's one "now": the wall-clock time that date texts are relative to, that one-time
// codes are computed for, and that the screens read for their current dates. Tests and the
// preview tool fix it.

#include <chrono>
#include <functional>

namespace AutoFillEngine {

using Date = std::chrono::sys_seconds;

// The current time, in whole seconds: the system's unless a clock is set.
Date now();

// Sets the clock `now` reads (an empty function: the system's time again). Thread-safe.
void setWallClock(std::function<Date()> clock);

// Fixes `now` for the life of the object and puts the previous clock back afterwards.
class ScopedFixedNow {
 public:
  explicit ScopedFixedNow(Date date);
  ~ScopedFixedNow();
  ScopedFixedNow(const ScopedFixedNow&) = delete;
  ScopedFixedNow& operator=(const ScopedFixedNow&) = delete;

 private:
  std::function<Date()> previous_;
};

}  // namespace AutoFillEngine
