/*
 * Keeps one replaceable clock function behind a mutex; `now` copies it under the lock and calls
 * the copy once the lock is released.
 */
#include "AutoFillEngine/wall_clock.h"

#include <mutex>

namespace AutoFillEngine {
namespace {

std::mutex& clockMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::function<Date()>& clock() {
  static auto* c = new std::function<Date()>;
  return *c;
}

}  // namespace

Date now() {
  std::function<Date()> c;
  {
    std::lock_guard lock(clockMutex());
    c = clock();
  }
  // Called outside the lock, so a clock that itself calls `setWallClock` doesn't deadlock on the
  // non-recursive mutex.
  if (c) return c();
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

void setWallClock(std::function<Date()> c) {
  std::lock_guard lock(clockMutex());
  clock() = std::move(c);
}

ScopedFixedNow::ScopedFixedNow(Date date) {
  std::lock_guard lock(clockMutex());
  previous_ = std::move(clock());
  clock() = [date] { return date; };
}

ScopedFixedNow::~ScopedFixedNow() {
  std::lock_guard lock(clockMutex());
  clock() = std::move(previous_);
}

}  // namespace AutoFillEngine
