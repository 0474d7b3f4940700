#pragma once

// The storage of one view's place in a tree, and the environment views read there.
//
// A place is a view's position among its siblings, its type and its explicit `.id()`. Storage at
// a place (state slots, a platform view, observations) is made the first time the place appears
// and lives while it stays in the tree; the properties of each new view value at the place are
// connected to it before body() runs.

#include <asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/nodes/color.h"
#include "platform/ui/nodes/node.h"
#include "platform/ui/observable.h"

namespace ui {

struct EnvironmentValues {
  // Closes the presentation holding the view: writes false or none through its binding. Does
  // nothing outside a presentation.
  std::function<void()> dismiss;
  asio::any_io_executor executor;  // the main actor
  dispatch::Clock* clock = nullptr;
  Appearance appearance = Appearance::dark;
  std::shared_ptr<foundation::UserDefaults> defaults;
};

class Place {
 public:
  Place(std::uint64_t id, std::weak_ptr<ModelObserver> graph) : id_(id), graph_(std::move(graph)) {}
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  std::uint64_t id() const { return id_; }
  // Whether this evaluation is the place's first.
  bool isNew() const { return evaluations_ <= 1; }
  const EnvironmentValues& environment() const { return environment_; }
  // Who re-evaluates the place when its storage changes.
  const std::weak_ptr<ModelObserver>& observer() const { return graph_; }

  // Slot `index`, made by `make()` (returning std::shared_ptr<T>) the first time.
  template <class T, class Make>
  std::shared_ptr<T> slot(std::size_t index, Make&& make) {
    if (index >= slots_.size()) slots_.resize(index + 1);
    if (!slots_[index]) slots_[index] = std::forward<Make>(make)();
    return std::static_pointer_cast<T>(slots_[index]);
  }

  // A platform view and its coordinator (NSViewRepresentable), made once per place.
  std::shared_ptr<void> platformView;
  std::shared_ptr<void> coordinator;

 private:
  friend class ViewGraph;
  std::uint64_t id_;
  std::weak_ptr<ModelObserver> graph_;
  EnvironmentValues environment_;
  std::vector<std::shared_ptr<void>> slots_;
  std::uint64_t seen_ = 0;
  std::uint64_t evaluations_ = 0;
  std::shared_ptr<ViewBase> value_;  // the latest view value, alive until the next one
};

}  // namespace ui
