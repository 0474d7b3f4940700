/*
 * Builds the sheet for choosing a passkey: a header naming the relying party, a table of the
 * matching passkeys and a Cancel button. The table writes the chosen row's key id into the view's
 * state, and a change handler on that state turns the id back into a passkey and hands it to
 * onSelect. Both the table and the handler take their passkeys from the same filter, so a passkey
 * that is not listed cannot be handed back.
 */
#include "AutoFillEngine/Screens/passkey_selection_view.h"

#include <algorithm>
#include <memory>

#include "AutoFillEngine/engine_bundle.h"

namespace AutoFillEngine {
namespace {

ui::TextValue text(std::string_view key) { return ui::localized(key, engineBundle()); }

// A cell's content fills its cell and takes clicks over all of it.
ui::Node filling(ui::Node content) {
  // The content shape comes after the frame so that it covers the enlarged area; in the other
  // order the space around the text would not take clicks.
  content.frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::leading()})
      .contentShape();
  return content;
}

ui::Node secondaryCell(const std::string& value) {
  return filling(ui::Text(value).foregroundStyle(ui::HierarchicalStyle::secondary));
}

}  // namespace

std::vector<PasskeyUiModel> PasskeySelectionView::passkeys() const {
  std::vector<PasskeyUiModel> shown;
  // The comparison is exact, letter case included: for shop.example.org a passkey of
  // Shop.Example.Org is left out. The login's order is kept, and without a match the result is
  // empty.
  std::copy_if(login.passkeys.begin(), login.passkeys.end(), std::back_inserter(shown),
               [&](const PasskeyUiModel& p) { return p.rpId == relyingPartyId; });
  return shown;
}

ui::Node PasskeySelectionView::body() const {
  // Only the sentence is looked up for translation; the relying party's id is appended to it as it
  // is.
  auto header = ui::VStack({.alignment = ui::HorizontalAlignment::leading},
                           ui::Text(text("Passkey sign-in")).font(ui::Font::headline()),
                           ui::Text(text("Choose a saved passkey to sign-in to ").text() + relyingPartyId)
                               .font(ui::Font::subheadline())
                               .foregroundStyle(ui::HierarchicalStyle::secondary));
  header.frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()}).padding();

  std::vector<ui::TableColumn<PasskeyUiModel>> columns{
      {.title = text("Passkey"),
       .minWidth = 160,
       .idealWidth = 200,
       .cell =
           [](const PasskeyUiModel& p) {
             return filling(ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                                       ui::Text(p.domain),
                                       ui::Text(p.userName)
                                           .font(ui::Font::callout())
                                           .foregroundStyle(ui::HierarchicalStyle::secondary)));
           }},
      {.title = text("Created at"),
       .minWidth = 120,
       .maxWidth = 180,
       .cell = [](const PasskeyUiModel& p) { return secondaryCell(p.creationDateString); }},
      {.title = text("Device"),
       .minWidth = 120,
       .maxWidth = 180,
       .cell = [](const PasskeyUiModel& p) { return secondaryCell(p.deviceName); }},
      {.title = text("Kelto Version"),
       .minWidth = 120,
       .maxWidth = 180,
       .cell = [](const PasskeyUiModel& p) { return secondaryCell(p.appVersion); }},
  };
  // Rows are told apart by keyId, which is also what the selection holds, so two passkeys of one
  // login must not share a keyId.
  auto table = ui::Table<PasskeyUiModel>(
                   std::make_shared<const std::vector<PasskeyUiModel>>(passkeys()),
                   [](const PasskeyUiModel& p) { return p.keyId; }, selectedKeyId.binding(), std::nullopt,
                   std::move(columns))
                   .identifier("passkeys");

  auto footer = ui::HStack(ui::Spacer(), ui::Button(text("Cancel"), onCancel));
  footer.padding();

  auto screen = ui::VStack({.spacing = 0}, std::move(header), std::move(table), ui::Divider(), std::move(footer));
  screen.frame(ui::FrameOptions{.width = 680, .height = 300});
  // The handler captures a copy of the view, since the returned node can outlive the object body()
  // was called on.
  screen.onChange(selectedKeyId.get(), [self = *this](const std::optional<std::string>&,
                                                      const std::optional<std::string>& keyId) {
    // A cleared selection is a change too, but it chooses nothing.
    if (!keyId) return;
    for (const auto& passkey : self.passkeys()) {
      if (passkey.keyId == *keyId) {
        if (self.onSelect) self.onSelect(passkey);
        return;
      }
    }
  });
  return screen;
}

}  // namespace AutoFillEngine
