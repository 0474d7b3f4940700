#pragma once

// NoBackgroundTextEditor: a multi-line plain-text editor without any background (an NSTextView
// in an NSScrollView) that shows a placeholder while its text is empty and reports the height of
// its laid-out text, so that its container can grow with the text.
//
// The text is put into the view by the first update; later updates write the view's string only
// when it differs from `text`, so the caret survives an update with the same text. `placeholder`
// and `textStyle` take effect when the view is made: later changes do not reach it. After each
// update and each edit the editor lays its text out and, when the used height differs from
// `calculatedHeight`, assigns it there from the main queue, never inside the update that measured
// it. It imposes no lower or upper bound on the height.

#include <asio/any_io_executor.hpp>

#include <memory>
#include <string>

#include "platform/appkit/font.h"
#include "platform/appkit/scroll_view.h"
#include "platform/appkit/text_view.h"
#include "platform/ui/nodes/binding.h"
#include "platform/ui/representable.h"

namespace DesignSystem {

struct NoBackgroundTextEditor {
  using NSViewType = appkit::NSScrollView;
  class Coordinator;

  ui::Binding<std::string> text = ui::Binding<std::string>::constant({});
  ui::Binding<double> calculatedHeight = ui::Binding<double>::constant(0);  // points
  std::string placeholder{};
  appkit::NSFont::TextStyle textStyle = appkit::NSFont::TextStyle::body;

  std::shared_ptr<Coordinator> makeCoordinator() const;
  std::shared_ptr<appkit::NSScrollView> makeNSView(ui::RepresentableContext<Coordinator>& context) const;
  void updateNSView(appkit::NSScrollView& view, ui::RepresentableContext<Coordinator>& context) const;

  // Lays `textView` out and, when its used height differs from `height`, assigns it from
  // `mainQueue`. Nothing without a layout manager or text container.
  static void recalculateHeight(appkit::NSTextView& textView, const ui::Binding<double>& height,
                                const asio::any_io_executor& mainQueue);
};

// The text view's delegate. It keeps the editor's values it was made with (and so the bindings
// it writes through) for its whole life.
class NoBackgroundTextEditor::Coordinator : public appkit::NSObject, public appkit::NSTextViewDelegate {
 public:
  explicit Coordinator(NoBackgroundTextEditor parent) : parent(std::move(parent)) {}

  // The text view's text changed: written into `text`, then the height recalculated. A
  // notification from anything but a text view is ignored.
  void textDidChange(const appkit::NSNotification& notification) override;

  NoBackgroundTextEditor parent;
  asio::any_io_executor mainQueue;  // the main actor, taken when the view is made
};

}  // namespace DesignSystem
