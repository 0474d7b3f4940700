/*
 * Keeps a query binding and an AppKit search field in step: edits reach the binding through the
 * field's delegate, and updates copy the binding into the field.
 */
#include "DesignSystem/search_field.h"

namespace DesignSystem {

std::shared_ptr<SearchField::Coordinator> SearchField::makeCoordinator() const {
  return std::make_shared<Coordinator>(*this);
}

std::shared_ptr<appkit::NSSearchField> SearchField::makeNSView(ui::RepresentableContext<Coordinator>& context) const {
  auto field = std::make_shared<appkit::NSSearchField>(appkit::NSRect{});
  field->setDelegate(context.coordinator);
  // The placeholder is set only here, so a later change of it does not reach a field that already
  // exists.
  field->setPlaceholderString(placeholder);
  return field;
}

void SearchField::updateNSView(appkit::NSSearchField& view, ui::RepresentableContext<Coordinator>&) const {
  view.setStringValue(query.get());
}

void SearchField::Coordinator::controlTextDidChange(const appkit::NSNotification& notification) {
  auto field = std::dynamic_pointer_cast<appkit::NSTextField>(notification.object);
  if (!field) return;
  parent.query.set(field->stringValue());
}

}  // namespace DesignSystem
