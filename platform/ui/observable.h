#pragma once

// Observable models. A screen's model derives from `ui::Observable` and holds its observed fields
// as `ui::Published<T>`:
//
//   class LoginListViewModel : public ui::Observable {
//    public:
//     ui::Published<LoginListViewState> state{this, LoginListViewState::loading()};
//     ui::Published<bool> isSorting{this, false};
//   };
//
// A view that reads a published field while it is evaluated, or holds the model in a
// `State<std::shared_ptr<Model>>`, observes the model: a change marks it, and marked views are
// evaluated again once per main-actor turn, before the next frame. Models are owned by
// std::shared_ptr (bindings to their fields keep them alive) and used on the main actor only.

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/nodes/binding.h"

namespace ui {

// What is told that an observed model changed (a view graph).
class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void modelChanged() = 0;
};

namespace detail {
// The observer evaluating views on this thread right now, if any.
ModelObserver*& evaluatingObserver();
std::weak_ptr<ModelObserver>& evaluatingObserverHandle();
}  // namespace detail

class Observable : public std::enable_shared_from_this<Observable> {
 public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  virtual ~Observable() = default;

  // Tells every observer that the model changed.
  void objectWillChange() const;
  // Makes `observer` hear this model's changes (once, however often it is called).
  void addObserver(const std::weak_ptr<ModelObserver>& observer) const;
  // Adds the observer evaluating views now, if any.
  void observeIfEvaluating() const;

 private:
  mutable std::vector<std::weak_ptr<ModelObserver>> observers_;
};

template <class T>
class Published {
 public:
  explicit Published(Observable* owner, T initial = T{}) : owner_(owner), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // The value; a view evaluated now starts observing the model.
  const T& get() const {
    owner_->observeIfEvaluating();
    return value_;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  // Stores `value`, telling the observers only when it differs from the stored one (for a T
  // without ==, always). Not inlined: g++ 12 sees a string compared here as maybe uninitialised.
  [[gnu::noinline]] void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value == value_) return;
    }
    value_ = std::move(value);
    owner_->objectWillChange();
  }
  Published& operator=(T value) {
    set(std::move(value));
    return *this;
  }
  // Changes the value in place and always tells the observers.
  template <class F>
  void modify(F&& change) {
    std::forward<F>(change)(value_);
    owner_->objectWillChange();
  }
  // A binding to the field; it keeps the model alive.
  Binding<T> binding() {
    auto model = owner_->shared_from_this();
    return Binding<T>([model, this] { return get(); }, [model, this](T value) { set(std::move(value)); });
  }

 private:
  Observable* owner_;
  T value_;
};

// A binding to a published field of a model, keeping the model alive.
template <class Model, class T>
Binding<T> bind(const std::shared_ptr<Model>& model, Published<T> Model::*field) {
  return ((*model).*field).binding();
}

}  // namespace ui
