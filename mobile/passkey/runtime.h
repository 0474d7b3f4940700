#pragma once

// The passkey manager's current-thread runtime: each call drives its own asynchronous work on
// the calling thread and blocks until that work has finished. Nothing runs on threads of the
// runtime's own, and no I/O or timer facility is used; the work's only wait is for completions
// that other threads post to it (the related-origins fetch), which must notify the context's
// WakeService after posting.

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mobile/passkey_fetcher/wake_service.h"

namespace mobile {

// Thrown by Runtime::block_on on a thread that is already driving work of such a runtime: the
// nested call could never finish, since its thread is the one that would have to resume the outer.
class ReentrantRuntimeCall : public std::logic_error {
 public:
  ReentrantRuntimeCall();
};

class Runtime {
 public:
  // The runtime, or the system error's debug form when it cannot be built.
  static std::expected<std::unique_ptr<Runtime>, std::string> create();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Drives `work` on the calling thread until it completes and returns its value; an exception
  // of the work is rethrown here. Throws ReentrantRuntimeCall when called from inside such work.
  template <class T>
  T block_on(asio::awaitable<T> work);

  // True while the calling thread drives the work of a Runtime.
  static bool driving_on_this_thread();

 private:
  Runtime() = default;

  // One io_context per thread that drives at once: the first is built with the runtime, extra
  // ones only when several threads call at the same time, and all are kept for reuse.
  class Lease {
   public:
    explicit Lease(Runtime& runtime);
    ~Lease();
    asio::io_context& context() { return *context_; }

   private:
    Runtime& runtime_;
    std::unique_ptr<asio::io_context> context_;
  };

  class DrivingScope {
   public:
    DrivingScope();
    ~DrivingScope();
  };

  std::mutex idle_mutex_;  // guards idle_ only, for a pop or a push
  std::vector<std::unique_ptr<asio::io_context>> idle_;
};

template <class T>
T Runtime::block_on(asio::awaitable<T> work) {
  DrivingScope driving;
  Lease lease(*this);
  asio::io_context& context = lease.context();

  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  {
    auto keep_running = asio::make_work_guard(context);
    context.restart();  // in case a stray completion stopped it while it was idle
    Waker& waker = *asio::use_service<WakeService>(context).waker();
    waker.reset();
    asio::co_spawn(context, std::move(work), [&](std::exception_ptr e, T v) {
      if (e) {
        error = std::move(e);
      } else {
        value.emplace(std::move(v));
      }
      done = true;
    });
    // Never wait inside the context (see wake_service.h): run what is ready, then sleep until a
    // completion says it has posted more.
    context.poll();
    while (!done) {
      waker.wait();
      context.poll();
    }
  }
  // Releasing the last work stops the context; make it ready for the next call.
  context.restart();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace mobile
