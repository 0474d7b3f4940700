#pragma once

// NSScrollView: a view that shows its document view through a vertically scrolling clip. Without
// a border or scrollers that take room, its content has the scroll view's size; a new frame
// passes its width to a width-sizable document view.

#include <memory>

#include "platform/appkit/view.h"

namespace appkit {

class NSScrollView : public NSView {
 public:
  NSScrollView() = default;
  explicit NSScrollView(NSRect frame) : NSView(frame) {}

  const std::shared_ptr<NSView>& documentView() const { return document_view_; }
  void setDocumentView(std::shared_ptr<NSView> view) { document_view_ = std::move(view); }
  bool drawsBackground() const { return draws_background_; }
  void setDrawsBackground(bool draws) { draws_background_ = draws; }
  bool hasVerticalScroller() const { return has_vertical_scroller_; }
  void setHasVerticalScroller(bool has) { has_vertical_scroller_ = has; }
  NSSize contentSize() const { return frame().size; }

  void setFrameSize(NSSize size) override;
  ui::Node draw() override;

 private:
  std::shared_ptr<NSView> document_view_;
  bool draws_background_ = true;
  bool has_vertical_scroller_ = false;
};

}  // namespace appkit
