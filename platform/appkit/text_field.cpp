/*
 * Keeps a field's text and caret and draws them as a ui::TextField bound to this object. Edits
 * come back through the bindings into editedByUser, which tells the delegate; the program's own
 * changes go through setStringValue, which doesn't.
 */
#include "platform/appkit/text_field.h"

#include "platform/ui/nodes/text_metrics.h"

namespace appkit {

void NSTextField::setStringValue(std::string value) {
  if (value == string_) return;
  string_ = std::move(value);
  caret_ = ui::graphemeCount(string_);
  setNeedsDisplay();
}

void NSTextField::editedByUser(std::string value) {
  string_ = std::move(value);
  // The string is already replaced here, so a delegate that reads stringValue() gets the new text.
  if (auto delegate = delegate_.lock()) {
    delegate->controlTextDidChange(NSNotification{kTextDidChangeNotification, shared_from_this()});
  }
}

ui::Node NSTextField::draw() {
  // The drawn field edits this view for as long as the view lives.
  auto self = [weak = weak_from_this()] { return std::static_pointer_cast<NSTextField>(weak.lock()); };
  // The binding reads the view each time, so a later setStringValue shows through. Once the view
  // is gone, reads give an empty string and edits are dropped.
  ui::Binding<std::string> text(
      [self] {
        auto field = self();
        return field ? field->string_ : std::string();
      },
      [self](std::string value) {
        if (auto field = self()) field->editedByUser(std::move(value));
      });
  ui::Binding<std::size_t> caret(
      [self] {
        auto field = self();
        return field ? field->caret_ : 0;
      },
      [self](std::size_t at) {
        if (auto field = self()) field->caret_ = at;
      });
  return ui::TextField(placeholder_, std::move(text), {.multiline = false, .caret = std::move(caret)});
}

ui::Node NSSearchField::draw() {
  ui::Node field = NSTextField::draw();
  field.textFieldStyle(ui::TextFieldStyle::roundedBorder);
  return field;
}

}  // namespace appkit
