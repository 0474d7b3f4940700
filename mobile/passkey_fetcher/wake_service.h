#pragma once

// How a completion that arrives on another thread wakes the thread driving a runtime's work.
//
// The runtime never waits inside its io_context: it polls it and then waits on the Waker of the
// context's WakeService. A completion posts its handler to the context (which then has no
// waiting thread to signal) and notifies the Waker, which it holds by shared reference. So the
// completing thread touches nothing of the context after posting, and the caller may free the
// context (with its manager) as soon as its work has finished.

#include <asio/execution_context.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace mobile {

class Waker {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    changed_.notify_one();
  }

  // Waits until a notification that no earlier wait consumed.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ > 0; });
    pending_ = 0;
  }

  // Drops notifications left over from earlier work.
  void reset() {
    std::lock_guard lock(mutex_);
    pending_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned pending_ = 0;
};

class WakeService final : public asio::execution_context::service {
 public:
  using key_type = WakeService;
  static inline asio::execution_context::id id;

  explicit WakeService(asio::execution_context& context)
      : asio::execution_context::service(context), waker_(std::make_shared<Waker>()) {}

  const std::shared_ptr<Waker>& waker() const { return waker_; }

 private:
  void shutdown() override {}
  std::shared_ptr<Waker> waker_;
};

}  // namespace mobile
