#pragma once

// The bridge to platform views (NSViewRepresentable). A representable view value names its AppKit
// view type and makes, updates and coordinates it:
//
//   struct SearchField {
//     using NSViewType = appkit::NSSearchField;
//     using Coordinator = SearchFieldCoordinator;
//     ui::Binding<std::string> query;
//     std::shared_ptr<Coordinator> makeCoordinator() const;
//     std::shared_ptr<NSViewType> makeNSView(ui::RepresentableContext<Coordinator>& context) const;
//     void updateNSView(NSViewType& view, ui::RepresentableContext<Coordinator>& context) const;
//   };
//
// The coordinator and the platform view are made once per place and live as long as it;
// updateNSView runs at every evaluation. What the platform view draws (NSView::draw) is what the
// view shows; after a layout that gives it another size, the view's frame takes that size
// (NSView::setFrameSize). Without a `Coordinator` type there is no coordinator.

#include <memory>
#include <type_traits>

#include "platform/appkit/view.h"
#include "platform/ui/nodes/node.h"
#include "platform/ui/place.h"

namespace ui {

template <class Coordinator>
struct RepresentableContext {
  std::shared_ptr<Coordinator> coordinator;  // null without one
  const EnvironmentValues& environment;
};

namespace detail {
struct NoCoordinator {};
template <class V, class = void>
struct CoordinatorOf {
  using type = NoCoordinator;
};
template <class V>
struct CoordinatorOf<V, std::void_t<typename V::Coordinator>> {
  using type = typename V::Coordinator;
};
}  // namespace detail

template <class V>
using CoordinatorOf = typename detail::CoordinatorOf<V>::type;

template <class V>
concept RepresentableView =
    requires { typename V::NSViewType; } &&
    std::is_base_of_v<appkit::NSView, typename V::NSViewType> &&
    requires(const V& v, RepresentableContext<CoordinatorOf<V>>& context, typename V::NSViewType& view) {
      { v.makeNSView(context) } -> std::convertible_to<std::shared_ptr<typename V::NSViewType>>;
      v.updateNSView(view, context);
    };

template <class V>
class RepresentableHolder final : public ViewBase {
 public:
  explicit RepresentableHolder(V value) : value_(std::move(value)) {}
  const std::type_info& type() const override { return typeid(V); }
  std::shared_ptr<ViewBase> clone() const override { return std::make_shared<RepresentableHolder>(value_); }
  void connect(Place& place) override {
    if constexpr (HasProperties<V>) {
      std::size_t index = 0;
      std::apply([&](auto&... property) { (property.connect(place, index++), ...); }, value_.properties());
    }
  }
  Node evaluate(Place& place) override {
    using Coordinator = CoordinatorOf<V>;
    if constexpr (requires { value_.makeCoordinator(); }) {
      if (!place.coordinator) place.coordinator = value_.makeCoordinator();
    }
    RepresentableContext<Coordinator> context{std::static_pointer_cast<Coordinator>(place.coordinator),
                                              place.environment()};
    if (!place.platformView) place.platformView = value_.makeNSView(context);
    auto view = std::static_pointer_cast<typename V::NSViewType>(place.platformView);
    value_.updateNSView(*view, context);
    Node drawn = view->draw();
    if (drawn.isEmpty()) drawn = ZStack();
    // The view takes the size the layout gives it, as AppKit sizes a hosted view.
    drawn.mutableModifiers().platformFrame = [weak = std::weak_ptr<appkit::NSView>(view)](double width, double height) {
      if (auto v = weak.lock()) v->setFrameSize({width, height});
    };
    return drawn;
  }

 private:
  V value_;
};

template <class V>
  requires(RepresentableView<V> && !HasBody<V>)
struct ViewAdapter<V> {
  static std::shared_ptr<ViewBase> make(V view) { return std::make_shared<RepresentableHolder<V>>(std::move(view)); }
};

}  // namespace ui
