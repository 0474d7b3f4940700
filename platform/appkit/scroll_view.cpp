/*
 * Passes a new frame size down to the document view and draws that view inside a ui::ScrollView.
 */
#include "platform/appkit/scroll_view.h"

#include "platform/appkit/color.h"

namespace appkit {

void NSScrollView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  if (!document_view_) return;
  NSSize document = document_view_->frame().size;
  // Read after the base call, because contentSize() is the current frame's size. A side whose mask
  // bit is unset keeps the document's own length.
  if (has(document_view_->autoresizingMask(), NSAutoresizingMask::widthSizable)) document.width = contentSize().width;
  if (has(document_view_->autoresizingMask(), NSAutoresizingMask::heightSizable)) document.height = contentSize().height;
  document_view_->setFrameSize(document);
}

ui::Node NSScrollView::draw() {
  // Without a document view an empty node is scrolled.
  ui::Node node = ui::ScrollView(ui::Axes::vertical, has_vertical_scroller_,
                                 document_view_ ? document_view_->draw() : ui::Node());
  if (draws_background_) node.background(NSColor::textBackgroundColor().color());
  return node;
}

}  // namespace appkit
