/*
 * Wraps an AppKit text view in a scroll view and links it to two bindings, one for the text and
 * one for the measured height. Making the view fixes its font, placeholder and delegate and gives
 * the coordinator its executor. After that, updates bring text in and delegate calls carry edits
 * out. Both paths end in the same measuring step, which posts a changed height instead of setting
 * it in place.
 */
#include "DesignSystem/text_editor.h"

#include <asio/post.hpp>

#include "platform/appkit/color.h"
#include "platform/appkit/string_drawing.h"

namespace DesignSystem {
namespace {

// A text view that draws its placeholder while its string is empty.
class PlaceholderTextView : public appkit::NSTextView {
 public:
  using NSTextView::NSTextView;

  std::string placeholder;

  ui::Node draw() override {
    ui::Node drawing = NSTextView::draw();
    if (!string().empty()) return drawing;
    const auto* container = textContainer();
    // Text begins at the inset plus the line fragment padding, so the placeholder starts there too
    // and does not jump when typing begins.
    const appkit::NSPoint at{textContainerInset().width + (container ? container->lineFragmentPadding() : 0),
                             textContainerInset().height};
    appkit::drawString(drawing, placeholder, at,
                       {.foregroundColor = appkit::NSColor::placeholderTextColor(),
                        .font = font() ? *font() : appkit::NSFont::preferredFont(appkit::NSFont::TextStyle::body)});
    return drawing;
  }
};

}  // namespace

std::shared_ptr<NoBackgroundTextEditor::Coordinator> NoBackgroundTextEditor::makeCoordinator() const {
  return std::make_shared<Coordinator>(*this);
}

std::shared_ptr<appkit::NSScrollView> NoBackgroundTextEditor::makeNSView(
    ui::RepresentableContext<Coordinator>& context) const {
  auto scrollView = std::make_shared<appkit::NSScrollView>();
  scrollView->setDrawsBackground(false);

  auto textView = std::make_shared<PlaceholderTextView>();
  textView->placeholder = placeholder;
  textView->setDrawsBackground(false);
  textView->setDelegate(context.coordinator);
  textView->setFont(appkit::NSFont::preferredFont(textStyle));
  if (auto* container = textView->textContainer()) container->setLineFragmentPadding(0);
  textView->setAutoresizingMask(appkit::NSAutoresizingMask::widthSizable);

  scrollView->setDocumentView(textView);
  // The delegate call receives no context, so the coordinator keeps the executor. Until this is
  // set, recalculateHeight posts nothing for an edit.
  context.coordinator->mainQueue = context.environment.executor;
  return scrollView;
}

void NoBackgroundTextEditor::updateNSView(appkit::NSScrollView& view, ui::RepresentableContext<Coordinator>& context) const {
  auto textView = std::dynamic_pointer_cast<appkit::NSTextView>(view.documentView());
  if (!textView) return;
  // Writing the same text would move the caret to the end.
  if (const std::string wanted = text.get(); textView->string() != wanted) textView->setString(wanted);
  recalculateHeight(*textView, calculatedHeight, context.environment.executor);
}

void NoBackgroundTextEditor::Coordinator::textDidChange(const appkit::NSNotification& notification) {
  auto textView = std::dynamic_pointer_cast<appkit::NSTextView>(notification.object);
  if (!textView) return;
  parent.text.set(textView->string());
  recalculateHeight(*textView, parent.calculatedHeight, mainQueue);
}

void NoBackgroundTextEditor::recalculateHeight(appkit::NSTextView& textView, const ui::Binding<double>& height,
                                               const asio::any_io_executor& mainQueue) {
  auto* layoutManager = textView.layoutManager();
  auto* container = textView.textContainer();
  if (!layoutManager || !container) return;
  // The used rectangle is read only after layout is complete, so that it covers the current text.
  layoutManager->ensureLayout(*container);
  const double used = layoutManager->usedRect(*container).size.height;
  // An unchanged height posts nothing, so repeated updates settle instead of each causing another
  // write.
  if (used == height.get() || !mainQueue) return;
  // Captures the binding and the number by value, since the handler runs after this call has
  // returned and its reference parameters may be gone.
  asio::post(mainQueue, [height, used] { height.set(used); });
}

}  // namespace DesignSystem
