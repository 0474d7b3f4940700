#pragma once

// The text dump: how tests and tools see a screen. One element per line, two spaces a level:
//
//   Kind "text" #identifier states [attributes]
//
// Texts are quoted (base::debug_quote); a localised text shows as looked up. States, in this
// order: disabled, focused, selected, on/off, value=..., redacted, then a button's role=. The full
// form adds the attributes set on the node, in this order: font, color (an asset by name), style,
// frame, clip, lang, then padding, offset, opacity, lineLimit, minScale, digits, selectable, size,
// labelsHidden, button, toggle, picker, field, autocorrection, help, label, background, scale,
// content, resizable, align, spacing, alignment, animation, contentShape, rowSeparators, rowInsets,
// rowBackground.
//
// Runs print as a list; images as "resource NAME", "symbol NAME" or "data WxH"; a table as its
// columns, sort and selection, its section headers and the rows in view, then "... N more rows";
// presentations after their anchor's subtree, at its level, as Sheet, Popover and Alert blocks.
// It shows what a person sees (bullets for a masked field) and nothing else.

#include <string>

#include "platform/ui/nodes/layout.h"

namespace ui {

std::string dump(const Layout& layout, bool full = false);

// The texts of the element and its descendants, as the dump's text part shows them.
std::string visibleText(const Layout& layout, int element);

}  // namespace ui
