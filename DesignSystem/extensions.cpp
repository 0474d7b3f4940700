/*
 * Wraps nodes for the screens. The wrappers take a node by value, set modifiers on it or move it
 * into a new container, and return the result, so calls can be nested. The text helpers work on
 * runs instead, and share no state with the wrappers.
 */
#include "DesignSystem/extensions.h"

#include "platform/appkit/image.h"

namespace DesignSystem {

ui::Node scrollViewEmbedded(ui::Node view, ui::Axes axes, bool showsIndicators) {
  return ui::ScrollView(axes, showsIndicators, std::move(view));
}

ui::Node buttonEmbedded(ui::Node view, std::function<void()> action) {
  ui::Node button = ui::Button(std::move(action), std::move(view));
  button.buttonStyle(ui::ButtonStyle::plain);
  return button;
}

ui::Node plainListRow(ui::Node view) {
  view.listRowSeparatorHidden().listRowInsets({0, 0, 0, 0}).listRowBackground(ui::Color::clear());
  return view;
}

ui::Node showSpinner(ui::Node view, bool showing, bool disabledWhenShowing) {
  // Set before the view moves into the stack, so disabling reaches the view and not the spinner
  // drawn over it.
  view.disabled(showing && disabledWhenShowing);
  ui::Node stack = ui::ZStack(ui::ZStackOptions{.alignment = ui::Alignment::center()}, std::move(view),
                              showing ? ui::ProgressView() : ui::Node());
  stack.animation(showing);
  return stack;
}

ui::Node groupBoxed(ui::Node view, ui::Edges paddingEdges, std::optional<double> paddingLength) {
  ui::Node box = ui::GroupBox(std::move(view));
  box.padding(paddingEdges, paddingLength);
  return box;
}

std::optional<ui::Node> Image(std::span<const std::uint8_t> data) {
  auto image = appkit::NSImage::fromData(data);
  if (!image) return std::nullopt;
  // Both sizes are read before the return because the move there empties `image`.
  const auto width = static_cast<int>(image->pixelsWide()), height = static_cast<int>(image->pixelsHigh());
  return ui::Image(width, height, std::shared_ptr<const void>(std::move(image)));
}

ui::Node toText(const std::vector<ui::TextRun>& texts) {
  std::vector<ui::TextRun> runs;
  runs.reserve(texts.size());
  for (const auto& text : texts) {
    // Empty runs are dropped: "", "Hello", " world" becomes two runs.
    if (!text.text.empty()) runs.push_back(text);
  }
  if (runs.empty()) return ui::Text("");
  return ui::Text(std::move(runs));
}

ui::TextRun AttributeContainer::applied(ui::TextRun run) const {
  // An attribute this container leaves unset keeps the run's own value.
  if (foregroundColor) run.color = foregroundColor;
  if (font) run.font = font;
  if (languageIdentifier) run.language = languageIdentifier;
  return run;
}

const AttributeContainer& AttributeContainer::lineBreakHyphenErasing() {
  static const AttributeContainer container{.foregroundColor = std::nullopt, .font = std::nullopt,
                                            .languageIdentifier = "vi"};
  return container;
}

}  // namespace DesignSystem
