/*
 * Drives timers and sleeps through both clocks and checks what ran, in which order and with which
 * result. With the manual clock nothing happens by itself: `advance` or a cancellation signal only
 * queues handlers on the io_context, and `run_ready` must follow before the captured variables
 * change. The real-clock tests call `io.run()` instead, which blocks until no timer or sleep is
 * outstanding.
 */
#include "platform/dispatch/clock.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/bind_executor.hpp>

#include <future>
#include <vector>

namespace dispatch {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, RunsDueWorkInDeadlineOrderAndHonoursCancel) {
  asio::io_context io;
  ManualClock clock;
  std::vector<std::string> fired;
  auto ex = io.get_executor();
  after(clock, 3s, ex, [&] { fired.push_back("3s"); });
  after(clock, 1s, ex, [&] { fired.push_back("1s"); });
  auto cancelled = after(clock, 2s, ex, [&] { fired.push_back("2s"); });
  after(clock, 1s, ex, [&] { fired.push_back("1s-second"); });
  auto start = clock.now();
  EXPECT_EQ(clock.nextDeadline(), start + 1s);
  cancelled.cancel();
  // Four were scheduled and one cancelled, which leaves three.
  EXPECT_EQ(clock.pendingCount(), 3u);

  clock.advance(999ms);
  run_ready(io);
  EXPECT_TRUE(fired.empty());
  // 999 ms + 1 ms lands exactly on the 1 s deadline, which already counts as due. Both entries for
  // 1 s run, in the order they were scheduled.
  clock.advance(1ms);
  run_ready(io);
  EXPECT_EQ(fired, (std::vector<std::string>{"1s", "1s-second"}));
  EXPECT_EQ(clock.nextDeadline(), start + 3s);  // the cancelled 2 s entry does not count
  // The clock jumps from 1 s to 11 s, past the cancelled entry at 2 s and the live one at 3 s, so
  // this also shows that the cancelled work stays silent.
  clock.advance(10s);
  run_ready(io);
  EXPECT_EQ(fired, (std::vector<std::string>{"1s", "1s-second", "3s"}));
  EXPECT_EQ(clock.pendingCount(), 0u);
  EXPECT_EQ(clock.nextDeadline(), std::nullopt);
}

TEST(SystemClock, FiresAfterTheDelayAndNotWhenCancelled) {
  asio::io_context io;
  bool fired = false, cancelled_fired = false;
  auto start = std::chrono::steady_clock::now();
  after(system_clock(), 20ms, io.get_executor(), [&] { fired = true; });
  auto t = after(system_clock(), 10ms, io.get_executor(), [&] { cancelled_fired = true; });
  t.cancel();
  io.run();
  EXPECT_TRUE(fired);
  EXPECT_FALSE(cancelled_fired);
  // Only a lower bound is checked, since a loaded machine may fire late but never early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(AsyncSleep, CompletesAtDeadlineOrAbortsOnCancellation) {
  asio::io_context io;
  ManualClock clock;
  std::optional<std::error_code> plain, cancelled;
  // Binding to `io` makes the callback run inside `run_ready` on this thread; without it the sleep
  // would fall back to the system executor and its threads.
  async_sleep(clock, 5s, asio::bind_executor(io, [&](std::error_code ec) { plain = ec; }));
  asio::cancellation_signal signal;
  async_sleep(clock, 5s, asio::bind_cancellation_slot(signal.slot(), asio::bind_executor(io, [&](std::error_code ec) { cancelled = ec; })));
  run_ready(io);
  EXPECT_FALSE(plain);
  // Emitting cancels the timer at once, but the completion is queued on `io` and needs the next
  // `run_ready`.
  signal.emit(asio::cancellation_type::terminal);
  run_ready(io);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, asio::error::operation_aborted);
  // Both sleeps had this deadline; the cancelled one must not complete again.
  clock.advance(5s);
  run_ready(io);
  ASSERT_TRUE(plain);
  // The optional holds an error code, and that code is false, meaning success.
  EXPECT_FALSE(*plain);
  EXPECT_EQ(*cancelled, asio::error::operation_aborted);  // not completed twice
}

TEST(AsyncSleep, AwaitableKeepsTheContextRunning) {
  asio::io_context io;
  bool woke = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await async_sleep(system_clock(), 5ms);
    woke = true;
  }, asio::detached);
  io.run();  // returns only once the sleep is over
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace dispatch
