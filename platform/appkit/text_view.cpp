/*
 * Holds editable text together with the container and layout manager that measure it. Changes of
 * text, container width or padding only mark the layout stale; ensureLayout does the measuring
 * when asked, and usedRect returns the last result. A new frame or inset reaches the container
 * through trackWidth. The view, container and manager find each other through raw back pointers,
 * which the destructors clear. Drawing doesn't use the measured layout: it binds a ui::TextField
 * to the view.
 */
#include "platform/appkit/text_view.h"

#include <algorithm>
#include <string_view>

#include "platform/appkit/color.h"
#include "platform/ui/nodes/layout.h"
#include "platform/ui/nodes/text_metrics.h"

namespace appkit {

void NSTextContainer::setSize(NSSize size) {
  // A change of height alone keeps the layout, since measuring reads only the width.
  if (size.width != size_.width && layout_manager_) layout_manager_->invalidateLayout();
  size_ = size;
}

void NSTextContainer::setLineFragmentPadding(double padding) {
  if (padding != line_fragment_padding_ && layout_manager_) layout_manager_->invalidateLayout();
  line_fragment_padding_ = padding;
}

NSLayoutManager::~NSLayoutManager() {
  // Containers are shared and may outlive the manager, so their raw pointers to it are cleared.
  for (const auto& container : containers_) container->layout_manager_ = nullptr;
}

void NSLayoutManager::addTextContainer(std::shared_ptr<NSTextContainer> container) {
  // Set before the move below, which leaves `container` empty.
  container->layout_manager_ = this;
  containers_.push_back(std::move(container));
  valid_ = false;
}

void NSLayoutManager::ensureLayout(const NSTextContainer& container) {
  if (container.layout_manager_ != this || valid_) return;
  const std::string_view text = container.text_view_ ? std::string_view(container.text_view_->string()) : "";
  const double padding = container.lineFragmentPadding();
  const double room = container.size().width - 2 * padding;
  // No width yet: lines break at line feeds only.
  const int columns = container.size().width > 0 ? std::max(0, ui::columnsForPoints(room)) : -1;
  const std::string_view runs[1] = {text};
  const ui::TextExtent extent = ui::measureText(runs, columns, 0);
  // Two columns on two lines with a padding of 5 give 2 * 8 + 10 = 26 by 32 points.
  used_ = NSRect{{0, 0}, {extent.columns * 8.0 + 2 * padding, extent.lines * 16.0}};
  valid_ = true;
}

NSRect NSLayoutManager::usedRect(const NSTextContainer& container) const {
  return container.layout_manager_ == this ? used_ : NSRect{};
}

NSTextView::NSTextView(NSRect frame) : NSView(frame) {
  container_ = std::make_shared<NSTextContainer>(NSSize{frame.size.width, NSTextContainer::kUnboundedHeight});
  // The view has to own the manager, because the container points to it without keeping it alive.
  own_layout_manager_ = std::make_shared<NSLayoutManager>();
  own_layout_manager_->addTextContainer(container_);
  container_->text_view_ = this;
}

NSTextView::NSTextView(NSRect frame, std::shared_ptr<NSTextContainer> container)
    : NSView(frame), container_(std::move(container)) {
  // The container now measures this view's text, even if it served another view before.
  if (container_) container_->text_view_ = this;
}

NSTextView::~NSTextView() {
  // Another view may have taken over the container since; its pointer must stay.
  if (container_ && container_->text_view_ == this) container_->text_view_ = nullptr;
}

void NSTextView::invalidateLayout() {
  if (auto* manager = layoutManager()) manager->invalidateLayout();
}

void NSTextView::setString(std::string text) {
  string_ = std::move(text);
  caret_ = ui::graphemeCount(string_);
  invalidateLayout();
  setNeedsDisplay();
}

void NSTextView::editedByUser(std::string text) {
  string_ = std::move(text);
  // Done before the delegate is told, so a delegate that calls ensureLayout measures the new text.
  // The caret isn't set here; it has a binding of its own in draw().
  invalidateLayout();
  if (auto delegate = delegate_.lock()) {
    delegate->textDidChange(NSNotification{kDidChangeNotification, shared_from_this()});
  }
}

void NSTextView::setTextContainerInset(NSSize inset) {
  inset_ = inset;
  trackWidth();
}

void NSTextView::setFrameSize(NSSize size) {
  // The base goes first, because trackWidth reads the new frame.
  NSView::setFrameSize(size);
  trackWidth();
}

void NSTextView::trackWidth() {
  if (!container_ || !container_->widthTracksTextView()) return;
  // A frame narrower than both insets gives 0, which measuring treats as no width yet.
  container_->setSize({std::max(0.0, frame().size.width - 2 * inset_.width), container_->size().height});
}

ui::Node NSTextView::draw() {
  // The drawn field edits this view for as long as the view lives.
  auto self = [weak = weak_from_this()] { return std::static_pointer_cast<NSTextView>(weak.lock()); };
  ui::Binding<std::string> text(
      [self] {
        auto view = self();
        return view ? view->string_ : std::string();
      },
      [self](std::string value) {
        if (auto view = self()) view->editedByUser(std::move(value));
      });
  ui::Binding<std::size_t> caret(
      [self] {
        auto view = self();
        return view ? view->caret_ : 0;
      },
      [self](std::size_t at) {
        if (auto view = self()) view->caret_ = at;
      });
  ui::Node node = ui::TextField("", std::move(text), {.multiline = true, .caret = std::move(caret)});
  node.textFieldStyle(ui::TextFieldStyle::plain);
  if (font_) node.font(font_->uiFont());
  // The inset and the line padding add up on each side: 8 and 5 make 13 points. A view without a
  // container has only its inset.
  const double across = inset_.width + (container_ ? container_->lineFragmentPadding() : 0);
  if (across > 0) node.padding(ui::Edges::horizontal, across);
  if (inset_.height > 0) node.padding(ui::Edges::vertical, inset_.height);
  if (draws_background_) node.background(NSColor::textBackgroundColor().color());
  return node;
}

}  // namespace appkit
