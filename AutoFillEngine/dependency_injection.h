#pragma once

// A small dependency-injection facility: keyed factories with scopes, closures registered at
// run time in place of a factory's recipe, and lazily injected references.
//
//   di::Registry registry;
//   di::Factory<std::shared_ptr<Service>> service(registry, "service", [] { return std::make_shared<Service>(); });
//   auto a = service();                       // built once (singleton), then shared
//   service.registerClosure([] { ... });      // replaces the recipe, keeps the scope
//   di::Injected<std::shared_ptr<Service>> lazy(service);  // resolves on its first get()
//
// A registry is used from one thread (the main actor); it has no lock of its own.

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace di {

enum class Scope {
  singleton,  // built once, kept for the life of the registry
  cached,     // built once, kept until the registry's cached scope (or the factory) is reset
  unique,     // built at every resolution
};

class Registry {
 public:
  // The scope of factories that name none (singleton unless set).
  void setDefaultScope(Scope scope) { default_scope_ = scope; }
  Scope defaultScope() const { return default_scope_; }

  // Drops every instance kept under the cached scope.
  void resetCached() { cached_.clear(); }
  // Tests: drops every registered closure and every kept instance.
  void resetForTesting() {
    closures_.clear();
    cached_.clear();
    singletons_.clear();
  }

 private:
  template <class T>
  friend class Factory;
  Scope default_scope_ = Scope::singleton;
  std::map<std::string, std::any, std::less<>> closures_;  // std::function<T()> per key
  std::map<std::string, std::any, std::less<>> singletons_;
  std::map<std::string, std::any, std::less<>> cached_;
};

// A named, typed recipe in a registry. Copies name the same factory.
template <class T>
class Factory {
 public:
  Factory(Registry& registry, std::string key, std::function<T()> recipe, std::optional<Scope> scope = std::nullopt)
      : registry_(&registry), key_(std::move(key)), recipe_(std::move(recipe)), scope_(scope) {}

  const std::string& key() const { return key_; }
  Scope scope() const { return scope_.value_or(registry_->defaultScope()); }

  // The value: from the registered closure if there is one, else from the recipe, as the
  // scope says.
  T operator()() const {
    Scope s = scope();
    if (s == Scope::unique) return build();
    auto& kept = s == Scope::singleton ? registry_->singletons_ : registry_->cached_;
    if (auto it = kept.find(key_); it != kept.end()) return std::any_cast<const T&>(it->second);
    T value = build();
    kept.insert_or_assign(key_, std::any(value));
    return value;
  }

  // Builds from `closure` from now on, instead of the recipe; the scope stays. An instance
  // already kept for this key is dropped.
  void registerClosure(std::function<T()> closure) const {
    registry_->closures_.insert_or_assign(key_, std::any(std::move(closure)));
    drop();
  }
  // Drops the instance kept for this key.
  void reset() const { drop(); }

 private:
  T build() const {
    if (auto it = registry_->closures_.find(key_); it != registry_->closures_.end()) {
      return std::any_cast<const std::function<T()>&>(it->second)();
    }
    return recipe_();
  }
  void drop() const {
    registry_->singletons_.erase(key_);
    registry_->cached_.erase(key_);
  }

  Registry* registry_;
  std::string key_;
  std::function<T()> recipe_;
  std::optional<Scope> scope_;
};

// A consumer's lazy reference to one factory: resolved at the first get(), then kept.
template <class T>
class Injected {
 public:
  explicit Injected(Factory<T> factory) : factory_(std::move(factory)) {}
  T& get() {
    if (!value_) value_.emplace(factory_());
    return *value_;
  }
  T& operator*() { return get(); }
  // The instance's members (through the pointer when T is a smart pointer).
  auto operator->() {
    if constexpr (requires(T& t) { t.operator->(); }) {
      return get().operator->();
    } else {
      return &get();
    }
  }

 private:
  Factory<T> factory_;
  std::optional<T> value_;
};

}  // namespace di
