#pragma once

// withTimeout: runs an async operation against a timer; the first to finish decides.
//
//   auto items = co_await Core::withTimeout<std::string>(3.0, [&] { return fetchItems(); });
//
// The result is the operation's value, or the operation's exception, or AsyncError::timedOut
// when the timer ends first. The loser is cancelled (Asio cancellation: its pending waits
// complete with operation_aborted) and withTimeout returns only after both have ended, so an
// operation that ignores cancellation delays the outcome until it ends. If the caller itself
// is cancelled, both children are cancelled and whichever then ends first decides (a
// cancelled timer throws std::system_error(operation_aborted)).

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <type_traits>

#include "platform/dispatch/clock.h"

namespace Core {

struct AsyncError : std::exception {
  enum Case { timedOut };
  AsyncError(Case c = timedOut) : value(c) {}  // NOLINT: implicit, as the case is written
  const char* what() const noexcept override { return "timedOut"; }
  friend bool operator==(const AsyncError& a, const AsyncError& b) { return a.value == b.value; }
  Case value;
};

template <class T, class Operation>
asio::awaitable<T> withTimeout(double seconds, Operation operation,
                               dispatch::Clock& clock = dispatch::system_clock()) {
  auto executor = co_await asio::this_coro::executor;
  auto timer = [&clock, seconds]() -> asio::awaitable<void> {
    co_await dispatch::async_sleep(clock, dispatch::seconds(seconds), asio::use_awaitable);
    throw AsyncError(AsyncError::timedOut);
  };
  if constexpr (std::is_void_v<T>) {
    auto [order, operation_error, timer_error] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, operation(), asio::experimental::deferred),
            asio::co_spawn(executor, timer(), asio::experimental::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
      if (operation_error) std::rethrow_exception(operation_error);
      co_return;
    }
    std::rethrow_exception(timer_error);
  } else {
    auto [order, operation_error, value, timer_error] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, operation(), asio::experimental::deferred),
            asio::co_spawn(executor, timer(), asio::experimental::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
      if (operation_error) std::rethrow_exception(operation_error);
      co_return std::move(value);
    }
    std::rethrow_exception(timer_error);
  }
}

}  // namespace Core

template <>
struct std::hash<Core::AsyncError> {
  std::size_t operator()(const Core::AsyncError& e) const noexcept { return std::hash<int>()(e.value); }
};
