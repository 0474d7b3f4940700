#pragma once

// Continuations: how a coroutine waits for a callback that some other code calls later.
//
//   std::string text = co_await dispatch::withContinuation<std::string>(
//       [&](dispatch::Continuation<std::string> c) {
//         proxy.requestItems([c](std::optional<std::string> t) mutable { c.resume(t.value_or("")); });
//       });
//
// A continuation completes its waiter exactly once: the first of `resume`, `resumeThrowing`, the
// waiter's cancellation (operation_aborted) or the drop of the last copy without a resume
// (ContinuationDropped) wins; every later attempt returns false and does nothing. The waiter
// resumes on its own executor, never inside the caller of `resume`.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/prefer.hpp>
#include <asio/system_executor.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace dispatch {

// Thrown into a waiter whose continuation was dropped without being resumed.
struct ContinuationDropped : std::logic_error {
  ContinuationDropped() : std::logic_error("continuation dropped without being resumed") {}
};

namespace detail {

template <class T>
struct ContinuationState {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  struct Target {
    virtual ~Target() = default;
    virtual void complete(std::exception_ptr error, std::optional<Value> value) = 0;
  };
  std::atomic<bool> claimed{false};
  std::unique_ptr<Target> target;

  bool finish(std::exception_ptr error, std::optional<Value> value) {
    if (claimed.exchange(true)) return false;
    auto t = std::move(target);
    if (t) t->complete(std::move(error), std::move(value));
    return true;
  }
  ~ContinuationState() {
    if (!claimed.exchange(true) && target) {
      target->complete(std::make_exception_ptr(ContinuationDropped()), std::nullopt);
    }
  }
};

}  // namespace detail

template <class T>
class Continuation {
 public:
  explicit Continuation(std::shared_ptr<detail::ContinuationState<T>> state) : state_(std::move(state)) {}

  template <class U = T>
    requires(!std::is_void_v<U>)
  bool resume(U value) {
    return state_->finish(nullptr, std::move(value));
  }
  template <class U = T>
    requires std::is_void_v<U>
  bool resume() {
    return state_->finish(nullptr, std::monostate{});
  }
  bool resumeThrowing(std::exception_ptr error) { return state_->finish(std::move(error), std::nullopt); }
  template <class E>
  bool resumeThrowing(E error) {
    return resumeThrowing(std::make_exception_ptr(std::move(error)));
  }
  // Whether some path has completed the waiter.
  bool resumed() const { return state_->claimed.load(); }

 private:
  std::shared_ptr<detail::ContinuationState<T>> state_;
};

// Calls `body` with a continuation and waits until it completes (see above).
template <class T, class Body>
asio::awaitable<T> withContinuation(Body body) {
  using State = detail::ContinuationState<T>;
  using Value = typename State::Value;
  auto result = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Value)>(
      [&body](auto handler) {
        using Handler = decltype(handler);
        struct Target final : State::Target {
          explicit Target(Handler h)
              : handler(std::move(h)),
                work(asio::prefer(asio::get_associated_executor(handler, asio::any_io_executor(asio::system_executor())),
                                  asio::execution::outstanding_work.tracked)) {}
          void complete(std::exception_ptr error, std::optional<Value> value) override {
            auto ex = asio::get_associated_executor(handler, work);
            asio::dispatch(ex, [h = std::move(handler), error, value = std::move(value)]() mutable {
              asio::get_associated_cancellation_slot(h).clear();
              std::move(h)(error, value ? std::move(*value) : Value{});
            });
          }
          Handler handler;
          asio::any_io_executor work;
        };
        auto state = std::make_shared<State>();
        auto slot = asio::get_associated_cancellation_slot(handler);
        state->target = std::make_unique<Target>(std::move(handler));
        if (slot.is_connected()) {
          slot.assign([weak = std::weak_ptr<State>(state)](asio::cancellation_type) {
            if (auto s = weak.lock()) {
              s->finish(std::make_exception_ptr(std::system_error(asio::error::operation_aborted)), std::nullopt);
            }
          });
        }
        body(Continuation<T>(std::move(state)));
      },
      asio::use_awaitable);
  if constexpr (!std::is_void_v<T>) co_return result;
}

}  // namespace dispatch
