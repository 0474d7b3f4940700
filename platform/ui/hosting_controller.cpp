/*
 * Hosts a tree of nodes in an AppKit view, which draws by handing its graph to the display of the
 * window it sits in.
 */
#include "platform/ui/hosting_controller.h"

#include "platform/appkit/window.h"
#include "platform/ui/display.h"

namespace ui {

NSHostingView::NSHostingView(Node rootView) : graph_(ViewGraph::make(std::move(rootView))) {}

Node NSHostingView::draw() {
  auto* w = window();
  auto* display = w ? dynamic_cast<Display*>(w->display()) : nullptr;
  if (!display) return {};
  return display->evaluate(*graph_);
}

NSHostingController::NSHostingController(Node rootView) : root_(std::move(rootView)) {}

void NSHostingController::setRootView(Node rootView) {
  root_ = rootView;
  // Before the view is loaded the new root is just kept, and loadView builds the graph from it.
  if (isViewLoaded()) graph().setRoot(std::move(rootView));
}

ViewGraph& NSHostingController::graph() { return static_cast<NSHostingView&>(*view()).graph(); }

void NSHostingController::loadView() { setView(std::make_shared<NSHostingView>(root_)); }

}  // namespace ui
