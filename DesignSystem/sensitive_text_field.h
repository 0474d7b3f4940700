#pragma once

// SensitiveTextField: a text field that shows and edits its secret only while it has the focus;
// otherwise it shows one "•" (U+2022) per user-perceived character (ICU grapheme clusters: a
// letter with combining marks or a composed emoji is one bullet) and edits nothing. It takes part
// in the form's focus state as `field`, both ways, in the plain style without autocorrection. It
// keeps no state: the mask follows the focus state at every evaluation.

#include <string>

#include "platform/ui/nodes/binding.h"
#include "platform/ui/nodes/node.h"
#include "platform/ui/nodes/text_metrics.h"

namespace DesignSystem {

// One bullet per grapheme cluster of `value`.
inline std::string bulletsFor(std::string_view value) {
  std::string out;
  const std::size_t count = ui::graphemeCount(value);
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) out += "\u2022";
  return out;
}

// `Field` identifies the fields of a form (the new-login form: an optional of its own enumeration).
template <class Field>
struct SensitiveTextField {
  ui::TextValue title;
  ui::Binding<Field> focusedField;
  Field field;
  ui::Binding<std::string> value;

  ui::Node body() const {
    const bool focused = focusedField.get() == field;
    ui::Node textField = ui::TextField(
        title, focused ? value : ui::Binding<std::string>::constant(bulletsFor(value.get())));
    textField.focused(focusedField, field).textFieldStyle(ui::TextFieldStyle::plain).autocorrectionDisabled();
    return textField;
  }
};

}  // namespace DesignSystem
