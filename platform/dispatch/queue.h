#pragma once

// Dispatch queues on Asio.
//
// - The global queue is one process-wide thread pool (`global_executor()`), for work that may
//   run on any thread (timeouts, one-off jobs).
// - A serial queue (`Queue`) runs one piece of work at a time, in submission order. `sync`
//   runs the work on the calling thread once the queue is free and returns its result; `async`
//   submits work and returns at once. Entering a queue with `sync` from work already running on
//   it is a programming fault and ends the process, as it would deadlock.
// - The main actor (`MainActor`) is an io_context that the program's main thread runs; its
//   executor is where main-actor coroutines are spawned.

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace dispatch {

// The process-wide pool behind the global queue (started on first use; four threads at most).
asio::any_io_executor global_executor();

class Queue {
 public:
  // A serial queue whose asynchronous work runs on `executor` (the global queue by default).
  explicit Queue(std::string label, asio::any_io_executor executor = global_executor());

  const std::string& label() const { return state_->label; }

  template <class F>
  std::invoke_result_t<F> sync(F&& work) const {
    Entered entered(*state_);
    return std::forward<F>(work)();
  }

  template <class F>
  void async(F&& work) const {
    asio::post(state_->strand, [state = state_, work = std::forward<F>(work)]() mutable {
      Entered entered(*state);
      work();
    });
  }

  // Whether the calling thread is running work of this queue.
  bool isCurrent() const;

 private:
  struct State {
    State(std::string l, asio::any_io_executor ex) : label(std::move(l)), strand(asio::make_strand(ex)) {}
    std::string label;
    asio::strand<asio::any_io_executor> strand;
    mutable std::mutex mutex;
  };
  // Holds the queue for one piece of work; refuses re-entry from the same thread.
  class Entered {
   public:
    explicit Entered(State& state);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    State& state_;
    const State* outer_;
  };
  std::shared_ptr<State> state_;
};

// Parks the calling (main) thread for good, as a service's main does once its listener runs.
[[noreturn]] void dispatchMain();

class MainActor {
 public:
  MainActor() = default;
  asio::any_io_executor executor() { return context_.get_executor(); }
  asio::io_context& context() { return context_; }
  // Runs main-actor work until none is left (or `stop()`).
  void run() { context_.run(); }
  void stop() { context_.stop(); }
  bool isCurrent() { return context_.get_executor().running_in_this_thread(); }

 private:
  asio::io_context context_;
};

}  // namespace dispatch
