#pragma once

// Binding<T>: a getter and a setter over storage that outlives the view that made it (a state
// slot, a model field, a user-defaults key). A binding never points into a view value, which
// lives for one evaluation; it stays valid while its storage lives.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

template <class T>
class Binding {
 public:
  Binding(std::function<T()> get, std::function<void(T)> set)
      : impl_(std::make_shared<const Impl>(Impl{std::move(get), std::move(set)})) {}

  // A binding that always reads `value` and ignores writes.
  static Binding constant(T value) {
    return Binding([value] { return value; }, [](T) {});
  }

  T get() const { return impl_->get(); }
  T operator*() const { return get(); }
  void set(T value) const { impl_->set(std::move(value)); }

  // A binding derived through `to` and `from` (from the old value and the new derived one).
  template <class U, class To, class From>
  Binding<U> map(To to, From from) const {
    auto self = *this;
    return Binding<U>([self, to] { return to(self.get()); },
                      [self, from](U value) { self.set(from(self.get(), std::move(value))); });
  }

  // A binding to one field of the value; writing it writes the whole value.
  template <class U, class C = T>
    requires std::is_class_v<C>
  Binding<U> member(U C::*field) const {
    auto self = *this;
    return Binding<U>([self, field] { return self.get().*field; },
                      [self, field](U value) {
                        T whole = self.get();
                        whole.*field = std::move(value);
                        self.set(std::move(whole));
                      });
  }

  // A binding to element `index` of a list; writing it writes the whole list.
  auto element(std::size_t index) const {
    using Element = typename T::value_type;
    auto self = *this;
    return Binding<Element>([self, index] { return self.get().at(index); },
                            [self, index](Element value) {
                              T whole = self.get();
                              whole.at(index) = std::move(value);
                              self.set(std::move(whole));
                            });
  }

 private:
  struct Impl {
    std::function<T()> get;
    std::function<void(T)> set;
  };
  std::shared_ptr<const Impl> impl_;
};

}  // namespace ui
