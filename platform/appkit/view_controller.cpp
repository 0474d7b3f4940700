#include "platform/appkit/view_controller.h"

namespace appkit {

NSViewController::~NSViewController() = default;

const std::shared_ptr<NSView>& NSViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) view_ = std::make_shared<NSView>();
    viewDidLoad();
  }
  return view_;
}

void NSViewController::loadView() { view_ = std::make_shared<NSView>(); }

}  // namespace appkit
