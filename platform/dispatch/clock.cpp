/*
 * Runs work at a deadline, either through real Asio timers or on a clock moved by hand. Each piece
 * of work shares one state with its handle, and running and cancelling both exchange `done`:
 * whichever sets it first wins, so work runs at most once. The manual clock holds its entries in a
 * multimap until `advance` takes out the due ones and posts them.
 */
#include "platform/dispatch/clock.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace dispatch {

// The cast truncates toward zero to whole clock ticks: with nanosecond ticks, 2.5 becomes
// 2500000000.
Duration seconds(double value) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

void Timer::cancel() {
  if (!state_ || state_->done.exchange(true)) return;
  std::function<void()> on_cancel;
  {
    std::lock_guard lock(state_->mutex);
    // Moved out under the lock but called after its release, so the callback never runs with the
    // mutex held.
    on_cancel = std::move(state_->on_cancel);
  }
  if (on_cancel) on_cancel();
}

Timer SystemClock::schedule(TimePoint deadline, asio::any_io_executor executor, std::function<void()> work) {
  auto state = std::make_shared<Timer::State>();
  auto timer = std::make_shared<asio::steady_timer>(executor, deadline);
  {
    std::lock_guard lock(state->mutex);
    // Cancelling frees the timer's slot in the reactor now instead of at the deadline. Only
    // this handle calls the timer's members (its completion handler does not), so it is
    // cancelled in place rather than by waking a thread of its executor.
    state->on_cancel = [weak = std::weak_ptr<asio::steady_timer>(timer)] {
      if (auto t = weak.lock()) t->cancel();
    };
  }
  // The handler owns the timer, which keeps the wait alive when the caller drops the returned
  // handle; the cancel hook holds it only weakly.
  timer->async_wait([timer, state, work = std::move(work)](const std::error_code& ec) {
    // A cancel can arrive when the wait has already succeeded and its handler is queued. Then `ec`
    // is clear and only `done` stops the work.
    if (ec || state->done.exchange(true)) return;
    {
      std::lock_guard lock(state->mutex);
      state->on_cancel = nullptr;
    }
    work();
  });
  return Timer(state);
}

SystemClock& system_clock() {
  static SystemClock clock;
  return clock;
}

TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Timer ManualClock::schedule(TimePoint deadline, asio::any_io_executor executor, std::function<void()> work) {
  auto state = std::make_shared<Timer::State>();
  std::lock_guard lock(mutex_);
  entries_.emplace(deadline, Entry{std::move(executor), std::move(work), state});
  return Timer(state);
}

void ManualClock::advance(Duration by) {
  std::multimap<TimePoint, Entry> due;
  {
    std::lock_guard lock(mutex_);
    now_ += by;
    // The bound is inclusive: with now_ at 1 s, entries for 1 s are taken and one for 3 s stays.
    auto end = entries_.upper_bound(now_);
    due.insert(std::make_move_iterator(entries_.begin()), std::make_move_iterator(end));
    entries_.erase(entries_.begin(), end);
  }
  for (auto& [deadline, entry] : due) {
    asio::post(entry.executor, [state = entry.state, work = std::move(entry.work)] {
      // Checked when the handler runs, so a cancel made after `advance` but before the executor
      // gets here still counts.
      if (!state->done.exchange(true)) work();
    });
  }
}

std::size_t ManualClock::pendingCount() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Cancelled entries stay in the map until their deadline passes, so they must be skipped here.
  for (const auto& [deadline, entry] : entries_) n += entry.state->done.load() ? 0 : 1;
  return n;
}

std::optional<TimePoint> ManualClock::nextDeadline() const {
  std::lock_guard lock(mutex_);
  for (const auto& [deadline, entry] : entries_) {
    if (!entry.state->done.load()) return deadline;
  }
  return std::nullopt;
}

}  // namespace dispatch
