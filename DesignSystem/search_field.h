#pragma once

// SearchField: the platform's search field (NSSearchField) bound to a search term. Every edit of
// its text is written into `query` at once (no delay, no coalescing); every update writes `query`
// into the field, so a term set from outside replaces its text (the field itself keeps the caret
// when the text is the one it holds).

#include <memory>
#include <string>

#include "platform/appkit/text_field.h"
#include "platform/ui/nodes/binding.h"
#include "platform/ui/representable.h"

namespace DesignSystem {

struct SearchField {
  using NSViewType = appkit::NSSearchField;
  class Coordinator;

  ui::Binding<std::string> query = ui::Binding<std::string>::constant({});
  std::string placeholder{};

  std::shared_ptr<Coordinator> makeCoordinator() const;
  std::shared_ptr<appkit::NSSearchField> makeNSView(ui::RepresentableContext<Coordinator>& context) const;
  void updateNSView(appkit::NSSearchField& view, ui::RepresentableContext<Coordinator>& context) const;
};

// The search field's delegate; it keeps the values it was made with.
class SearchField::Coordinator : public appkit::NSObject, public appkit::NSSearchFieldDelegate {
 public:
  explicit Coordinator(SearchField parent) : parent(std::move(parent)) {}

  // The field's text changed: written into `query`. Anything but a text field is ignored.
  void controlTextDidChange(const appkit::NSNotification& notification) override;

  SearchField parent;
};

}  // namespace DesignSystem
