/*
 * Runs withTimeout on an io_context that the test drives by hand, mostly against a ManualClock, so
 * time moves only when a test advances it. spawn starts a call and puts its ending into an
 * Outcome, which the test then inspects. The usual step is run_ready, so that the coroutines reach
 * their waits, then advance, then run_ready again so that due or cancelled waits complete. The
 * last test uses the system clock and io.run() instead.
 */
#include "Core/with_timeout.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "platform/dispatch/continuation.h"

namespace Core {
namespace {

using namespace std::chrono_literals;

// How one spawned call ended. While done is false the call is still running; afterwards either
// value is set or error holds the exception's text.
struct Outcome {
  bool done = false;
  std::optional<int> value;
  std::string error;
};

// The completion handler keeps a reference to out, so out must outlive the run of io. The default
// slot is unconnected; binding a signal's slot lets emit reach the whole coroutine.
void spawn(asio::io_context& io, asio::awaitable<int> a, Outcome& out, asio::cancellation_slot slot = {}) {
  asio::co_spawn(io, std::move(a), asio::bind_cancellation_slot(slot, [&out](std::exception_ptr e, int v) {
    out.done = true;
    if (!e) {
      out.value = v;
      return;
    }
    try {
      // Rethrowing is how the type is recovered. AsyncError derives from std::exception, so its
      // handler has to come first.
      std::rethrow_exception(e);
    } catch (const AsyncError& a) {
      out.error = a == AsyncError::timedOut ? "timedOut" : "?";
    } catch (const std::exception& ex) {
      out.error = ex.what();
    }
  }));
}

// An operation that sleeps `d` on `clock` (cooperatively: cancellation ends it) then returns 7.
auto sleeper(dispatch::Clock& clock, dispatch::Duration d) {
  return [&clock, d]() -> asio::awaitable<int> {
    co_await dispatch::async_sleep(clock, d, asio::use_awaitable);
    co_return 7;
  };
}

TEST(WithTimeout, FirstToFinishDecidesAndBothEndBeforeItReturns) {
  asio::io_context io;
  dispatch::ManualClock clock;

  Outcome immediate;
  spawn(io, withTimeout<int>(5.0, []() -> asio::awaitable<int> { co_return 42; }, clock), immediate);
  dispatch::run_ready(io);
  EXPECT_EQ(immediate.value, 42);
  EXPECT_EQ(clock.pendingCount(), 0u);  // the timer was cancelled

  Outcome failing;
  // The unreached co_return makes the lambda a coroutine, so the throw happens inside the
  // awaitable and arrives as the operation's error, not out of the call operation().
  spawn(io, withTimeout<int>(5.0, []() -> asio::awaitable<int> { throw std::runtime_error("operation failed"); co_return 0; }, clock),
        failing);
  dispatch::run_ready(io);
  EXPECT_EQ(failing.error, "operation failed");

  Outcome slow;
  spawn(io, withTimeout<int>(3.0, sleeper(clock, 10s), clock), slow);
  dispatch::run_ready(io);
  // 1 ms short of the 3.0 s limit, so neither the timer nor the 10 s sleep is due; the next
  // advance reaches exactly 3000 ms.
  clock.advance(2999ms);
  dispatch::run_ready(io);
  EXPECT_FALSE(slow.done);
  clock.advance(1ms);
  dispatch::run_ready(io);
  EXPECT_EQ(slow.error, "timedOut");
  EXPECT_EQ(clock.pendingCount(), 0u);  // the operation's own sleep was cancelled too
}

TEST(WithTimeout, AnOperationThatIgnoresCancellationDelaysTheOutcome) {
  asio::io_context io;
  dispatch::ManualClock clock;
  std::optional<dispatch::Continuation<int>> pending;
  // Resumed only from outside; cancellation of the waiter is not passed to the holder.
  auto stubborn = [&]() -> asio::awaitable<int> {
    // The coroutine stays suspended until the test calls resume on the copy kept in pending.
    int v = co_await dispatch::withContinuation<int>([&](dispatch::Continuation<int> c) { pending = c; });
    co_return v;
  };
  Outcome out;
  spawn(io, withTimeout<int>(1.0, [&] {
    // A wrapper that shields the continuation from cancellation.
    return [](auto inner) -> asio::awaitable<int> {
      // Resets this coroutine's cancellation filter, so the request sent when the timer wins does
      // not reach inner.
      co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
      co_return co_await inner();
    }(stubborn);
  }, clock), out);
  dispatch::run_ready(io);
  clock.advance(1s);
  dispatch::run_ready(io);
  EXPECT_FALSE(out.done) << "returned before the operation ended";
  ASSERT_TRUE(pending);
  // The operation now yields 1, but the timer was first in the completion order, so the result is
  // still timedOut.
  pending->resume(1);
  dispatch::run_ready(io);
  EXPECT_EQ(out.error, "timedOut");
}

TEST(WithTimeout, CancellingTheCallerCancelsBothChildren) {
  asio::io_context io;
  dispatch::ManualClock clock;
  asio::cancellation_signal signal;
  Outcome out;
  spawn(io, withTimeout<int>(5.0, sleeper(clock, 10s), clock), out, signal.slot());
  dispatch::run_ready(io);
  // Both sleeps must already be pending, hence the run_ready before this; the signal then passes
  // through the parallel group to both.
  signal.emit(asio::cancellation_type::terminal);
  dispatch::run_ready(io);
  EXPECT_TRUE(out.done);
  EXPECT_FALSE(out.value);
  // Either child may end first, and both end with a cancellation error, so the exact text is left
  // open.
  EXPECT_NE(out.error, "timedOut");
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(WithTimeout, RealClockTimesOutShortlyAfterTheLimit) {
  asio::io_context io;
  Outcome out;
  auto start = std::chrono::steady_clock::now();
  spawn(io, withTimeout<int>(0.05, sleeper(dispatch::system_clock(), 10s)), out);
  // Returns once no work is left. Had the losing 10 s sleep not been cancelled, this would run
  // past the 2 s bound below.
  io.run();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.error, "timedOut");
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace Core
