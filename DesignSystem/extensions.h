#pragma once

// Small additions to the view layer that the screens apply to their content: wrapping a view
// (scroll view, plain button, list row, spinner, group box), the Boolean binding over an optional,
// images from bytes, joining texts, and the attributes that change how text breaks into lines.
// All of it runs on the main actor.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/nodes/binding.h"
#include "platform/ui/nodes/node.h"

namespace DesignSystem {

// A scroll view over `axes`, with or without scroll indicators, whose content is `view`.
ui::Node scrollViewEmbedded(ui::Node view, ui::Axes axes, bool showsIndicators);

// A button that runs `action` and whose label is `view`, drawn unchanged (the plain style).
ui::Node buttonEmbedded(ui::Node view, std::function<void()> action);

// `view` as a list row: no row separators, no row insets, a clear row background.
ui::Node plainListRow(ui::Node view);

// `view` with a centred spinner above it while `showing`; disabled while showing when
// `disabledWhenShowing`. Changes of `showing` animate with the default animation.
ui::Node showSpinner(ui::Node view, bool showing, bool disabledWhenShowing);

// `view` in a group box without a label, the box padded on `paddingEdges` by `paddingLength`
// points (the standard padding when none is given).
ui::Node groupBoxed(ui::Node view, ui::Edges paddingEdges, std::optional<double> paddingLength);

// Binding(bindingOptional:): reads whether the optional holds a value; writing false empties
// it, writing true leaves it as it is.
template <class T>
ui::Binding<bool> bindingOptional(ui::Binding<std::optional<T>> optional) {
  return ui::Binding<bool>([optional] { return optional.get().has_value(); },
                           [optional](bool present) {
                             if (!present) optional.set(std::nullopt);
                           });
}

// The same Boolean binding, as a member of the optional's binding would give it.
template <class T>
ui::Binding<bool> mappedToBool(ui::Binding<std::optional<T>> optional) {
  return bindingOptional(std::move(optional));
}

// Image(data:): the image NSImage decodes from `data` (PNG, JPEG or WebP), or none.
std::optional<ui::Node> Image(std::span<const std::uint8_t> data);

// The texts joined in order into one text; no texts give the empty text.
ui::Node toText(const std::vector<ui::TextRun>& texts);

// The attributes of a run of text that a container of attributes can set.
struct AttributeContainer {
  std::optional<ui::Color> foregroundColor{};
  std::optional<ui::Font> font{};
  std::optional<std::string> languageIdentifier{};

  // `run` with the attributes this container sets.
  ui::TextRun applied(ui::TextRun run) const;

  // Only the language set, to Vietnamese ("vi"), whose line-breaking rules break between words
  // without hyphenating them.
  static const AttributeContainer& lineBreakHyphenErasing();
};

}  // namespace DesignSystem
