/*
 * Lends each driving thread an io_context of its own and refuses a nested call on that thread.
 * Contexts return to a shared idle list and the last one returned is lent first, so the list grows
 * only when more threads drive at once than before.
 */
#include "mobile/passkey/runtime.h"

#include <new>
#include <system_error>

namespace mobile {
namespace {

// One flag per thread for all runtimes together, so driving a second Runtime from inside the first
// is refused too.
thread_local bool t_driving = false;

}  // namespace

ReentrantRuntimeCall::ReentrantRuntimeCall()
    : std::logic_error(
          "a passkey operation cannot start on a thread that is already driving one (called from inside a fetch?)") {}

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::create() {
  try {
    std::unique_ptr<Runtime> runtime(new Runtime());
    runtime->idle_.push_back(std::make_unique<asio::io_context>(1));
    return runtime;
  } catch (const std::system_error& e) {
    return std::unexpected("Os { code: " + std::to_string(e.code().value()) + ", category: \"" + e.code().category().name() +
                           "\", message: \"" + e.code().message() + "\" }");
  } catch (const std::bad_alloc&) {
    return std::unexpected("OutOfMemory");
  }
}

Runtime::~Runtime() = default;

bool Runtime::driving_on_this_thread() { return t_driving; }

Runtime::DrivingScope::DrivingScope() {
  // A constructor that throws runs no destructor, so a refused call leaves the outer scope's flag
  // set.
  if (t_driving) throw ReentrantRuntimeCall();
  t_driving = true;
}

Runtime::DrivingScope::~DrivingScope() { t_driving = false; }

Runtime::Lease::Lease(Runtime& runtime) : runtime_(runtime) {
  {
    std::lock_guard lock(runtime_.idle_mutex_);
    if (!runtime_.idle_.empty()) {
      context_ = std::move(runtime_.idle_.back());
      runtime_.idle_.pop_back();
    }
  }
  // Built outside the lock, so other threads need not wait for it.
  if (!context_) context_ = std::make_unique<asio::io_context>(1);
}

Runtime::Lease::~Lease() {
  std::lock_guard lock(runtime_.idle_mutex_);
  runtime_.idle_.push_back(std::move(context_));
}

}  // namespace mobile
