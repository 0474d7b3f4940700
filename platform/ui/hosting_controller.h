#pragma once

// NSHostingController: an AppKit view controller whose view draws a hosted view tree (one per
// screen). Put it in a window that a `ui::Display` shows (the test driver, the terminal
// presenter, an extension's window) and the tree is evaluated, laid out and driven there.

#include <memory>

#include "platform/appkit/view_controller.h"
#include "platform/ui/nodes/node.h"
#include "platform/ui/view_graph.h"

namespace ui {

class NSHostingView : public appkit::NSView {
 public:
  explicit NSHostingView(Node rootView);
  // The hosted tree, evaluated for the window's display (nothing outside a displayed window).
  Node draw() override;
  ViewGraph& graph() { return *graph_; }

 private:
  std::shared_ptr<ViewGraph> graph_;
};

class NSHostingController : public appkit::NSViewController {
 public:
  explicit NSHostingController(Node rootView);

  const Node& rootView() const { return root_; }
  // Replaces the hosted tree; places of the old tree that the new one does not have disappear.
  void setRootView(Node rootView);
  // The evaluation of the hosted tree (tests).
  ViewGraph& graph();

  void loadView() override;

 private:
  Node root_;
};

}  // namespace ui
