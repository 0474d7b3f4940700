#include "platform/dispatch/queue.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace dispatch {
namespace {

thread_local const void* t_current_queue = nullptr;

}  // namespace

asio::any_io_executor global_executor() {
  // Deliberately never destroyed: work may still be scheduled on it while static objects of
  // other translation units are torn down.
  static auto* pool = new asio::thread_pool(std::min(4u, std::max(2u, std::thread::hardware_concurrency())));
  return pool->get_executor();
}

Queue::Queue(std::string label, asio::any_io_executor executor)
    : state_(std::make_shared<State>(std::move(label), std::move(executor))) {}

void dispatchMain() {
  for (;;) ::pause();
}

bool Queue::isCurrent() const { return t_current_queue == state_.get(); }

Queue::Entered::Entered(State& state) : state_(state), outer_(static_cast<const State*>(t_current_queue)) {
  if (outer_ == &state) {
    std::fprintf(stderr, "dispatch: queue \"%s\" entered synchronously from its own work\n", state.label.c_str());
    std::abort();
  }
  state_.mutex.lock();
  t_current_queue = &state_;
}

Queue::Entered::~Entered() {
  t_current_queue = outer_;
  state_.mutex.unlock();
}

}  // namespace dispatch
