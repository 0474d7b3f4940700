/*
 * Builds the settings screen from the top down: logo and version, a boxed switch, a divider and a
 * row of buttons, in a column of fixed width. Each part is a local node that is modified in place
 * and then moved into its parent, so its modifiers must come before the move. The screen holds no
 * setting itself: the switch writes through the caller's binding, and the buttons call what the
 * caller supplied.
 */
#include "AutoFillEngine/Screens/configuration_view.h"

#include "AutoFillEngine/engine_bundle.h"
#include "Core/bundle_versions.h"
#include "DesignSystem/design_system.h"

namespace AutoFillEngine {
namespace {

// The unlimited width makes the node take the whole row, which puts its content at the leading
// edge whatever its length.
ui::Node leadingFullWidth(ui::Node node) {
  node.frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()});
  return node;
}

}  // namespace

ui::Node ConfigurationView::body() const {
  auto logo = DesignSystem::KeltoIcon::keltoLogo();
  logo.resizable().scaledToFit().frame(ui::FrameOptions{.width = 32, .height = 32}).clipShape(ui::ClipShape::rounded(8, true));
  // A short version of 1.2.3 with build 45 shows as "Version 1.2.3 (45)". `bundle` is dereferenced
  // unchecked, so a caller must not set it to null.
  auto version = ui::Text(ui::localized("Version %@", engineBundle(), Core::fullAppVersion(*bundle)));
  version.font(ui::Font::caption()).foregroundStyle(ui::HierarchicalStyle::secondary);
  auto header = ui::HStack(std::move(logo), ui::VStack({.alignment = ui::HorizontalAlignment::leading},
                                                       ui::Text("Murvane Kelto"), leadingFullWidth(std::move(version))));
  header.padding();

  auto description = ui::Text(ui::localized("Automatically copy 2FA code after autofilling password", engineBundle()));
  description.font(ui::Font::caption()).foregroundStyle(ui::HierarchicalStyle::secondary);
  description = leadingFullWidth(std::move(description));
  description.fixedSize(false, true);  // wraps onto more lines, never cut
  auto label = ui::VStack({.alignment = ui::HorizontalAlignment::leading},
                          leadingFullWidth(ui::Text(ui::localized("Copy 2FA Code", engineBundle()))),
                          std::move(description));
  label.frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::leading()});
  auto toggle = ui::Toggle(copy2FaCode, std::move(label));
  toggle.toggleStyle(ui::ToggleStyle::switchStyle).controlSize(ui::ControlSize::small).padding(8);
  // No top inset is asked for, because the header's own padding already separates it from the box.
  auto settings = DesignSystem::groupBoxed(std::move(toggle), ui::Edges::horizontal | ui::Edges::bottom, std::nullopt);

  const auto& main = foundation::Bundle::main();
  auto done = ui::Button(ui::localized("Done", main), onClose);
  done.buttonStyle(ui::ButtonStyle::borderedProminent);
  auto buttons = ui::HStack(ui::Button(ui::localized("Open Murvane Kelto", main),
                                       [useCase = openHostApp, close = onClose] {
                                         // The handler works on copies of both members, so it
                                         // doesn't depend on this view still existing when
                                         // pressed. The host opens before the screen closes, and
                                         // either step is skipped when its target is unset.
                                         if (useCase) useCase->execute();
                                         if (close) close();
                                       }),
                            ui::Spacer(), std::move(done));
  buttons.padding();

  auto screen = ui::VStack({.spacing = 0}, std::move(header), std::move(settings), ui::Divider(), std::move(buttons));
  screen.frame(ui::FrameOptions{.width = 450});
  return screen;
}

}  // namespace AutoFillEngine
