#pragma once

// ui::Task: an asynchronous job not tied to any view (a retry button's reload). It starts at once
// on the given executor (the main actor, `Environment::executor()`) and runs until it ends or is
// cancelled; dropping the handle does not cancel it.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace ui {

class Task {
 public:
  Task(asio::any_io_executor executor, std::function<asio::awaitable<void>()> body);
  // Cancels the job (Asio terminal cancellation of what it waits for).
  void cancel() const;
  bool isDone() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ui
