/*
 * Builds the login list's cell and its thumbnail as trees of UI nodes. The row only lays out what
 * it is given: the thumbnail goes beside a column of the title line and, where there is one, the
 * description. The thumbnail draws whatever its state holds and attaches a task that asks the
 * provider for an icon. Storing the decoded image in that state is what replaces the initials.
 */
#include "AutoFillEngine/Screens/item_row.h"

#include "AutoFillEngine/engine_bundle.h"
#include "DesignSystem/design_system.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoColor;
using DesignSystem::KeltoIcon;

// The modifiers change the node in place, so the by-value image is decorated and handed back.
// `help` is a key looked up in the engine's bundle, not finished text.
ui::Node badge(ui::Node image, const ui::Color& tint, std::string_view help) {
  image.resizable().scaledToFit().frame(ui::FrameOptions{.width = 16}).foregroundStyle(tint).help(
      ui::localized(help, engineBundle()));
  return image;
}

}  // namespace

ui::Node ItemRow::body() const {
  auto titleText = ui::Node(DesignSystem::HighlightText(title, searchTerm, titleLineLimit));
  // Width stays flexible while height takes what the text needs, so a long title can wrap up to
  // its line limit.
  titleText.fixedSize(false, true);
  auto titleLine = ui::HStack(std::move(titleText),
                              twoFaEnabled ? badge(KeltoIcon::shieldLock(), KeltoColor::loginInteractionNormMajor1(),
                                                   "This item has 2FA enabled")
                                           : ui::Node(),
                              shared ? badge(ui::Image("person.2.fill"), KeltoColor::textNorm(), "This item is being shared")
                                     : ui::Node());
  ui::Node descriptionLine;
  if (!description.empty()) {
    descriptionLine = ui::Node(DesignSystem::HighlightText(description, searchTerm, descriptionLineLimit));
    // A limit of 1 keeps the minimum scale at 1.0, so the text never shrinks; a limit of 2 or more
    // lets it go down to 0.75.
    descriptionLine.font(ui::Font::callout())
        .minimumScaleFactor(descriptionLineLimit >= 2 ? 0.75 : 1.0)
        .foregroundStyle(KeltoColor::textWeak())
        .fixedSize(false, true)
        .frame(ui::FlexFrameOptions{.maxHeight = ui::infinity});
  }
  auto texts = ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 4}, std::move(titleLine),
                          std::move(descriptionLine));
  texts.padding(ui::Edges::vertical, 12).frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()});

  auto picture = thumbnail;
  picture.frame(ui::FrameOptions{.width = 40});
  // The spacers above and below keep the picture centred vertically, however tall the two text
  // lines make the row.
  auto row = ui::HStack({.spacing = 16}, ui::VStack(ui::Spacer(), std::move(picture), ui::Spacer()), std::move(texts));
  row.frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity});
  return row;
}

ui::Node LoginSquircleThumbnail::body() const {
  auto square = ui::Node(DesignSystem::SquircleThumbnail{.data = thumbnailData.get(),
                                                         .tintColor = KeltoColor::interactionNormMinor2(),
                                                         .backgroundColor = KeltoColor::interactionNormMajor2(),
                                                         .height = 40});
  // The task holds a copy of the whole struct, because it goes on running after body() has
  // returned.
  square.task([self = *this]() -> asio::awaitable<void> {
    // Made first, then awaited (g++ 12 mishandles a by-value argument inside co_await).
    auto ask = self.provider->getIcon(self.login.id);
    auto icon = co_await std::move(ask);
    // No icon ends the task here, and bytes that do not decode skip the set below; either way the
    // state, and so the initials, stay as they were.
    if (!icon) co_return;
    if (auto image = DesignSystem::Image(*icon)) {
      self.thumbnailData.set(DesignSystem::SquircleThumbnailData::icon(std::move(*image)));
    }
  });
  return square;
}

}  // namespace AutoFillEngine
