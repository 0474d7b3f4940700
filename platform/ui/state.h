#pragma once

// View state: members of a view that live at its place, not in the view value. A view lists them
// in `properties()`, in a fixed order, and the layer connects them to the storage of the view's
// place before body() runs:
//
//   struct Counter {
//     ui::State<int> count{0};
//     ui::AppStorage<bool> copy2FaCode{"copy2FaCode", true};
//     ui::Environment environment;
//     auto properties() { return std::tie(count, copy2FaCode, environment); }
//     ui::Node body() const;
//   };
//
// A state slot takes its value from the first view value at its place and ignores those of later
// ones. Capture `*this` (not `this`) in what outlives one evaluation (tasks, stored closures): a
// copy of the view shares the storage.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/ui/nodes/binding.h"
#include "platform/ui/observable.h"
#include "platform/ui/place.h"

namespace ui {

namespace detail {

template <class T>
struct IsSharedPointer : std::false_type {};
template <class M>
struct IsSharedPointer<std::shared_ptr<M>> : std::true_type {};

template <class T>
struct IsObservedModel : std::false_type {};
template <class M>
struct IsObservedModel<std::shared_ptr<M>> : std::is_base_of<Observable, M> {};

// The storage of one State: the value and who re-evaluates when it changes.
template <class T>
struct StateSlot {
  explicit StateSlot(T v) : value(std::move(v)) {}
  T value;
  std::weak_ptr<ModelObserver> observer;

  // Not inlined: g++ 12 sees a string compared here through std::function as maybe uninitialised.
  [[gnu::noinline]] void set(T v) {
    if constexpr (std::equality_comparable<T>) {
      if (v == value) return;
    }
    value = std::move(v);
    changed();
  }
  void changed() const {
    if (auto o = observer.lock()) o->modelChanged();
  }
};

}  // namespace detail

template <class T>
class State {
 public:
  State()
    requires std::default_initializable<T>
      : make_(std::make_shared<const std::function<T()>>([] { return T{}; })) {}
  State(T initial)  // NOLINT: a state is made from its first value
      : make_(std::make_shared<const std::function<T()>>([v = std::move(initial)] { return v; })) {}
  // A state made by `factory`, run once when the place first appears (screen models).
  template <class F>
    requires(std::is_invocable_r_v<T, F> && !std::is_convertible_v<F, T>)
  State(F factory)  // NOLINT
      : make_(std::make_shared<const std::function<T()>>(std::move(factory))) {}

  // Connects to slot `index` of `place` (made from this value the first time).
  void connect(Place& place, std::size_t index) {
    slot_ = place.slot<detail::StateSlot<T>>(index, [&] {
      auto slot = std::make_shared<detail::StateSlot<T>>((*make_)());
      slot->observer = place.observer();
      return slot;
    });
    if constexpr (detail::IsObservedModel<T>::value) {
      if (slot_->value) slot_->value->addObserver(place.observer());
    }
  }

  const T& get() const { return slot().value; }
  const T& operator*() const { return get(); }
  // The value's members; for a state holding a std::shared_ptr (a screen model), the model's.
  auto operator->() const {
    if constexpr (detail::IsSharedPointer<T>::value) {
      return get().get();
    } else {
      return &get();
    }
  }
  // Writes the slot; the view is evaluated again when the value changed (always for a T without ==).
  void set(T value) const { slot().set(std::move(value)); }
  // Changes the value in place; the view is always evaluated again.
  template <class F>
  void modify(F&& change) const {
    auto& s = slot();
    std::forward<F>(change)(s.value);
    s.changed();
  }
  // A binding over the slot, valid while the slot lives (it keeps it).
  Binding<T> binding() const {
    auto s = shared();
    return Binding<T>([s] { return s->value; }, [s](T value) { s->set(std::move(value)); });
  }

 private:
  detail::StateSlot<T>& slot() const { return *shared(); }
  const std::shared_ptr<detail::StateSlot<T>>& shared() const {
    // A view used outside the layer has no place: it keeps a slot of its own.
    if (!slot_) slot_ = std::make_shared<detail::StateSlot<T>>((*make_)());
    return slot_;
  }
  mutable std::shared_ptr<detail::StateSlot<T>> slot_;
  std::shared_ptr<const std::function<T()>> make_;
};

// Focus state: which control of the view holds the focus (`std::optional<Field>`), or whether one
// does (`bool`). Tie controls to it with `.focused(state.binding(), value)`.
template <class T>
class FocusState : public State<T> {
 public:
  FocusState() : State<T>(T{}) {}
};

// A value in the environment's user defaults under `key`, `defaultValue` while the key is absent
// or of another type. Read at each evaluation, written at once; a write re-evaluates every view
// holding the key. T is bool, an integer, double, std::string or an enumeration stored as its
// integer value.
template <class T>
class AppStorage {
 public:
  AppStorage(std::string key, T defaultValue)
      : shared_(std::make_shared<Shared>(Shared{std::move(key), std::move(defaultValue), nullptr})) {}

  void connect(Place& place, std::size_t index) {
    auto store = place.environment().defaults ? place.environment().defaults : foundation::UserDefaults::standard();
    shared_ = std::make_shared<Shared>(Shared{shared_->key, shared_->fallback, store});
    // One observation of the key for the life of the place.
    place.slot<Watch>(index, [&] {
      auto watch = std::make_shared<Watch>();
      watch->store = store;
      watch->observation = store->observe(shared_->key, [observer = place.observer()] {
        if (auto o = observer.lock()) o->modelChanged();
      });
      return watch;
    });
    value_ = shared_->read();
  }

  // The value read at this evaluation.
  const T& get() const {
    if (!value_) value_ = shared_->read();
    return *value_;
  }
  const T& operator*() const { return get(); }
  void set(T value) const {
    value_ = value;
    shared_->write(std::move(value));
  }
  // A binding that reads and writes the store directly.
  Binding<T> binding() const {
    auto s = shared_;
    return Binding<T>([s] { return s->read(); }, [s](T value) { s->write(std::move(value)); });
  }

 private:
  struct Shared {
    std::string key;
    T fallback;
    std::shared_ptr<foundation::UserDefaults> store;

    foundation::UserDefaults& defaults() const {
      return store ? *store : *foundation::UserDefaults::standard();
    }
    T read() const {
      auto& d = defaults();
      if constexpr (std::is_same_v<T, bool>) {
        return d.boolForKey(key).value_or(fallback);
      } else if constexpr (std::is_enum_v<T>) {
        auto v = d.integerForKey(key);
        return v ? static_cast<T>(*v) : fallback;
      } else if constexpr (std::is_integral_v<T>) {
        auto v = d.integerForKey(key);
        return v ? static_cast<T>(*v) : fallback;
      } else if constexpr (std::is_floating_point_v<T>) {
        auto v = d.doubleForKey(key);
        return v ? static_cast<T>(*v) : fallback;
      } else {
        static_assert(std::is_same_v<T, std::string>, "AppStorage holds bool, integers, double, std::string or enums");
        return d.stringForKey(key).value_or(fallback);
      }
    }
    void write(T value) const {
      if constexpr (std::is_enum_v<T>) {
        defaults().set(key, static_cast<std::int64_t>(value));
      } else {
        defaults().set(key, value);
      }
    }
  };
  struct Watch {
    std::shared_ptr<foundation::UserDefaults> store;
    foundation::UserDefaults::Observation observation;
  };
  std::shared_ptr<Shared> shared_;
  mutable std::optional<T> value_;
};

// The environment at the view's place: dismiss, the main actor, the clock, the appearance and the
// user defaults.
class Environment {
 public:
  void connect(Place& place, std::size_t) { values_ = place.environment(); }
  const EnvironmentValues& values() const { return values_; }
  // Closes the presentation holding the view (nothing outside one).
  void dismiss() const {
    if (values_.dismiss) values_.dismiss();
  }
  const asio::any_io_executor& executor() const { return values_.executor; }
  dispatch::Clock& clock() const { return values_.clock ? *values_.clock : dispatch::system_clock(); }
  Appearance appearance() const { return values_.appearance; }
  foundation::UserDefaults& defaults() const {
    return values_.defaults ? *values_.defaults : *foundation::UserDefaults::standard();
  }

 private:
  EnvironmentValues values_;
};

}  // namespace ui
