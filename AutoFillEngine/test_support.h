#pragma once

// What the engine's tests share: a fixed locale and time zone for date texts (en_US, UTC), a
// fixed "now", and running a coroutine on a test io_context.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "AutoFillEngine/date_texts.h"
#include "AutoFillEngine/wall_clock.h"
#include "platform/dispatch/clock.h"

namespace AutoFillEngine::testing {

// 2023-11-14 22:13:20 UTC.
inline constexpr Date kNow{std::chrono::seconds(1700000000)};

inline Date at(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

// Date texts in en_US and UTC, and now() at kNow, for every test of the program.
class EngineTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setDateFormattingLocale("en_US", "UTC");
    now_.emplace(kNow);
  }
  void TearDown() override { now_.reset(); }

 private:
  std::optional<ScopedFixedNow> now_;
};

// The outcome of a coroutine spawned on a test io_context: its value or its error, once done.
template <class T>
struct Outcome {
  bool done = false;
  std::exception_ptr error;
  std::optional<T> value;

  // Rethrows the error (for EXPECT_THROW) or gives the value.
  T get() {
    if (error) std::rethrow_exception(error);
    return *value;
  }
};

template <>
struct Outcome<void> {
  bool done = false;
  std::exception_ptr error;
  void get() {
    if (error) std::rethrow_exception(error);
  }
};

// The error `error` holds, as E; any other error fails the test.
template <class E>
E errorOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another error: " << e.what();
  }
  throw std::logic_error("no such error");
}

template <class T>
void spawn(asio::io_context& io, asio::awaitable<T> work, Outcome<T>& out) {
  // Two handlers: clang checks a generic lambda's use of Outcome<void>::value even where an
  // `if constexpr` on the lambda's own pack would discard it.
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(io, std::move(work), [&out](std::exception_ptr e) {
      out.done = true;
      out.error = e;
    });
  } else {
    asio::co_spawn(io, std::move(work), [&out](std::exception_ptr e, T v) {
      out.done = true;
      out.error = e;
      if (!e) out.value.emplace(std::move(v));
    });
  }
}

// Runs `work` to its end on a fresh io_context (only what becomes ready: a wait that nothing
// ends leaves it not done).
template <class T>
Outcome<T> runToEnd(asio::awaitable<T> work) {
  asio::io_context io;
  Outcome<T> out;
  spawn(io, std::move(work), out);
  io.run();
  return out;
}

}  // namespace AutoFillEngine::testing
