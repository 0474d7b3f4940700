/*
 * Starts a coroutine on an executor and lets it run apart from its handle. The handle and the
 * completion handler share one State, so the job can outlive the handle, and cancelling goes
 * through the signal kept there.
 */
#include "platform/ui/task.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>

#include <system_error>

#include "platform/log/logger.h"

namespace ui {

struct Task::State {
  std::function<asio::awaitable<void>()> body;  // kept while the job runs: its captures live here
  asio::any_io_executor executor;
  asio::cancellation_signal signal;
  bool done = false;
};

Task::Task(asio::any_io_executor executor, std::function<asio::awaitable<void>()> body)
    : state_(std::make_shared<State>()) {
  state_->body = std::move(body);
  state_->executor = executor;
  auto state = state_;
  // Called through the stored body, not the parameter: a lambda coroutine reads its captures from
  // the function object, which the handler's copy of `state` keeps alive.
  asio::co_spawn(executor, state->body(), asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr e) {
                   state->done = true;
                   if (!e) return;
                   try {
                     std::rethrow_exception(e);
                   } catch (const std::system_error& error) {
                     // Cancellation arrives as this error and is a normal end, so it is not
                     // logged.
                     if (error.code() == asio::error::operation_aborted) return;
                     oslog::Logger("ui", "task").error("A task ended with an error: %{public}@", error.what());
                   } catch (const std::exception& error) {
                     oslog::Logger("ui", "task").error("A task ended with an error: %{public}@", error.what());
                   } catch (...) {
                     oslog::Logger("ui", "task").error("A task ended with an error");
                   }
                 }));
}

void Task::cancel() const {
  auto state = state_;
  // The signal is emitted on the job's executor, and a job already done is left alone.
  asio::dispatch(state->executor, [state] {
    if (!state->done) state->signal.emit(asio::cancellation_type::terminal);
  });
}

bool Task::isDone() const { return state_->done; }

}  // namespace ui
