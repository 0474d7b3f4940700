#pragma once

// Time for the async model. Everything that waits for a deadline takes a `Clock&`, so a test
// can drive it with a `ManualClock` instead of sleeping:
//
//   dispatch::ManualClock clock;
//   auto timer = dispatch::after(clock, 5s, io.get_executor(), [&] { fired = true; });
//   clock.advance(5s);   // posts the due work to its executor
//   dispatch::run_ready(io);  // runs it
//
// `SystemClock` is the monotonic (steady) clock with Asio timers.

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/prefer.hpp>
#include <asio/system_executor.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace dispatch {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Seconds as a double, as the system's timeouts are written (5.0, 3.0), to a Duration.
Duration seconds(double value);

// A scheduled piece of work. `cancel()` keeps it from running if it has not started yet;
// destroying the handle does not cancel.
class Timer {
 public:
  Timer() = default;
  void cancel();
  bool valid() const { return static_cast<bool>(state_); }

  struct State {
    std::atomic<bool> done{false};  // ran or cancelled
    std::function<void()> on_cancel;
    std::mutex mutex;
  };
  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Posts `work` to `executor` when `deadline` is reached, unless cancelled first.
  virtual Timer schedule(TimePoint deadline, asio::any_io_executor executor, std::function<void()> work) = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  Timer schedule(TimePoint deadline, asio::any_io_executor executor, std::function<void()> work) override;
};

// The process's real clock.
SystemClock& system_clock();

// A clock that moves only when told. Work that falls due is posted to its executor by
// `advance`, in deadline order (ties in scheduling order).
class ManualClock final : public Clock {
 public:
  TimePoint now() const override;
  Timer schedule(TimePoint deadline, asio::any_io_executor executor, std::function<void()> work) override;
  void advance(Duration by);
  // Work scheduled and neither run nor cancelled.
  std::size_t pendingCount() const;
  // The earliest deadline of such work, so a runner can move from one due timer to the next.
  std::optional<TimePoint> nextDeadline() const;

 private:
  struct Entry {
    asio::any_io_executor executor;
    std::function<void()> work;
    std::shared_ptr<Timer::State> state;
  };
  mutable std::mutex mutex_;
  TimePoint now_{};
  std::multimap<TimePoint, Entry> entries_;
};

// Runs the handlers of `io` that are ready now and returns their count. Unlike a bare poll()
// it also works after an earlier run or poll has stopped the context for lack of work.
inline std::size_t run_ready(asio::io_context& io) {
  io.restart();
  return io.poll();
}

// Runs `work` on `executor` `delay` from now on `clock`.
inline Timer after(Clock& clock, Duration delay, asio::any_io_executor executor, std::function<void()> work) {
  return clock.schedule(clock.now() + delay, std::move(executor), std::move(work));
}

// Waits `delay` on `clock`; completes with operation_aborted when the operation's cancellation
// slot is emitted first. Works with any completion token (use_awaitable, deferred, callbacks).
template <class CompletionToken = asio::use_awaitable_t<>>
auto async_sleep(Clock& clock, Duration delay, CompletionToken&& token = {}) {
  return asio::async_initiate<CompletionToken, void(std::error_code)>(
      [&clock, delay](auto handler) {
        using Handler = decltype(handler);
        struct Op {
          explicit Op(Handler h)
              : handler(std::move(h)),
                work(asio::prefer(asio::get_associated_executor(handler, asio::any_io_executor(asio::system_executor())),
                                  asio::execution::outstanding_work.tracked)) {}
          Handler handler;
          // Keeps the waiter's io_context running until the sleep ends.
          asio::any_io_executor work;
          std::atomic<bool> completed{false};
          Timer timer;
          std::mutex mutex;
        };
        auto op = std::make_shared<Op>(std::move(handler));
        auto complete = [op](std::error_code ec) {
          if (op->completed.exchange(true)) return;
          auto ex = asio::get_associated_executor(op->handler, op->work);
          asio::dispatch(ex, [op, ec]() mutable {
            asio::get_associated_cancellation_slot(op->handler).clear();
            auto handler = std::move(op->handler);
            op->work = asio::any_io_executor();
            std::move(handler)(ec);
          });
        };
        auto slot = asio::get_associated_cancellation_slot(op->handler);
        if (slot.is_connected()) {
          slot.assign([op, complete](asio::cancellation_type) {
            {
              std::lock_guard lock(op->mutex);
              op->timer.cancel();
            }
            complete(asio::error::operation_aborted);
          });
        }
        std::lock_guard lock(op->mutex);
        op->timer = after(clock, delay, op->work, [complete] { complete({}); });
      },
      token);
}

}  // namespace dispatch
