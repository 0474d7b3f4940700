/*
 * Drives coroutines through Runtime::block_on and checks that they run on the calling thread, that
 * a completion posted from another thread still ends the call, and that one runtime serves call
 * after call, also after a throw. The awaitables below are the workloads. Each test makes its own
 * runtime and hands them to it.
 */
#include "mobile/passkey/runtime.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <thread>

namespace mobile {
namespace {

asio::awaitable<std::thread::id> where_am_i() { co_return std::this_thread::get_id(); }

// Waits for a completion that another thread posts to the awaiting coroutine's executor.
asio::awaitable<int> value_from_another_thread(std::thread& helper) {
  auto executor = co_await asio::this_coro::executor;
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(int)>(
      [&helper, executor](auto handler) {
        // Keeps the executor's work counted while the helper sleeps, when no handler is queued
        // yet.
        auto work = asio::make_work_guard(executor);
        helper = std::thread([handler = std::move(handler), work = std::move(work)]() mutable {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          auto ex = work.get_executor();
          asio::post(ex, [handler = std::move(handler)]() mutable { std::move(handler)(42); });
        });
      },
      asio::use_awaitable);
}

// The co_return makes this a coroutine, so the exception is raised when it is driven, not when
// throws() is called.
asio::awaitable<int> throws() {
  throw std::runtime_error("broken invariant");
  co_return 0;
}

TEST(Runtime, DrivesWorkOnTheCallingThreadAndIsReused) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*runtime)->block_on(where_am_i()), std::this_thread::get_id());
  std::thread helper;
  EXPECT_EQ((*runtime)->block_on(value_from_another_thread(helper)), 42);
  // The helper was assigned during the call above; destroying a std::thread that is still joinable
  // would end the process.
  helper.join();
  EXPECT_FALSE(Runtime::driving_on_this_thread());
}

TEST(Runtime, RethrowsAndRefusesNestedCalls) {
  auto runtime = std::move(*Runtime::create());
  EXPECT_THROW(runtime->block_on(throws()), std::runtime_error);
  // Named, because the coroutine reads its capture through this closure object, which must outlive
  // the outer block_on.
  auto nested = [&runtime]() -> asio::awaitable<bool> {
    try {
      runtime->block_on(where_am_i());
    } catch (const ReentrantRuntimeCall&) {
      co_return true;
    }
    co_return false;
  };
  EXPECT_TRUE(runtime->block_on(nested()));
  EXPECT_EQ(runtime->block_on(where_am_i()), std::this_thread::get_id()) << "usable after both";
}

}  // namespace
}  // namespace mobile
