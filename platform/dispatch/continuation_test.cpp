/*
 * Checks that a waiting coroutine ends exactly once, whether its continuation is resumed, given an
 * error, dropped or cancelled. `spawn` starts the coroutine and writes its ending into an
 * `Outcome`. The first `run_ready` carries it to the point where the body hands out the
 * continuation; the test then acts on the saved copy, and a second `run_ready` delivers the
 * result. Attempts after the first must return false.
 */
#include "platform/dispatch/continuation.h"
#include "platform/dispatch/clock.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

#include <thread>

namespace dispatch {
namespace {

// Spawns `body` on `io` and records how it ended.
struct Outcome {
  std::optional<int> value;
  std::string error;
  bool done = false;
};

// `out` is captured by reference, so it must outlive the coroutine. The default slot is not
// connected, which leaves the coroutine without a way to be cancelled.
template <class Awaitable>
void spawn(asio::io_context& io, Awaitable a, Outcome& out, asio::cancellation_slot slot = {}) {
  asio::co_spawn(io, std::move(a), asio::bind_cancellation_slot(slot, [&out](std::exception_ptr e, int v) {
    // When `e` is set, `v` carries no result, so it is stored only on success and `value` stays
    // empty after an error.
    out.done = true;
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        out.error = ex.what();
      }
    } else {
      out.value = v;
    }
  }));
}

TEST(Continuation, FirstCompletionWinsAndLaterOnesAreIgnored) {
  asio::io_context io;
  std::optional<Continuation<int>> saved;
  Outcome out;
  // The saved copy keeps the continuation alive after the body returns; without it the waiter
  // would end at once with ContinuationDropped.
  spawn(io, withContinuation<int>([&](Continuation<int> c) { saved = c; }), out);
  run_ready(io);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(out.done);
  bool first = false, second = false, third = false;
  std::thread other([&] { first = saved->resume(7); });
  // Joining first means `first` is read without a race and that 7 has surely won before 8 is
  // tried.
  other.join();
  second = saved->resume(8);
  third = saved->resumeThrowing(std::runtime_error("late"));
  run_ready(io);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(third);
  EXPECT_EQ(out.value, 7);
}

TEST(Continuation, ErrorDropAndCancellationEachCompleteOnce) {
  struct Case {
    const char* name;
    std::function<void(std::optional<Continuation<int>>&, asio::cancellation_signal&)> act;
    std::string error;
  };
  const Case kCases[] = {
      {"resume throwing", [](auto& c, auto&) { c->resumeThrowing(std::runtime_error("boom")); }, "boom"},
      {"dropped", [](auto& c, auto&) { c.reset(); }, "continuation dropped without being resumed"},
      {"cancelled", [](auto&, auto& s) { s.emit(asio::cancellation_type::terminal); }, "Operation aborted"},
  };
  for (const auto& c : kCases) {
    asio::io_context io;
    asio::cancellation_signal signal;
    std::optional<Continuation<int>> saved;
    Outcome out;
    // The signal's slot travels through the spawned coroutine to the wait inside it; coroutines
    // accept terminal cancellation by default.
    spawn(io, withContinuation<int>([&](Continuation<int> k) { saved = k; }), out, signal.slot());
    run_ready(io);
    // In the dropped case `saved` holds the last copy, because the body's parameter is already
    // gone, so resetting it ends the wait.
    c.act(saved, signal);
    run_ready(io);
    EXPECT_TRUE(out.done) << c.name;
    EXPECT_FALSE(out.value) << c.name;
    EXPECT_NE(out.error.find(c.error), std::string::npos) << c.name << ": " << out.error;
    // Empty only in the dropped case; in the other two a late resume must be refused.
    if (saved) {
      EXPECT_FALSE(saved->resume(1)) << c.name;
    }
  }
}

TEST(Continuation, ResumedInsideTheBodyStillResumesTheWaiterOnce) {
  asio::io_context io;
  Outcome out;
  // The waiter is completed before the body has even returned. The last copy then dies already
  // claimed, so its drop adds no second completion.
  spawn(io, withContinuation<int>([](Continuation<int> c) { c.resume(42); }), out);
  io.run();
  EXPECT_EQ(out.value, 42);
}

}  // namespace
}  // namespace dispatch
