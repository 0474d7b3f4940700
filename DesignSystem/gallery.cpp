/*
 * Builds one scrolling column of titled sections that puts the design system's components side by
 * side with live sample state. The body reads the current state values to build nodes, and hands
 * bindings or closures to the controls that change them. Small helpers build the section frame,
 * the colour table and the image row. The colour table is plain data that pairs each accessor's
 * name with its colour, so the swatches follow from the list alone.
 */
#include "DesignSystem/gallery.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "DesignSystem/catalogue.h"
#include "DesignSystem/extensions.h"
#include "DesignSystem/highlight_text.h"
#include "DesignSystem/retryable_error_view.h"
#include "DesignSystem/search_field.h"
#include "DesignSystem/sensitive_text_field.h"
#include "DesignSystem/squircle_thumbnail.h"
#include "DesignSystem/text_editor.h"

namespace DesignSystem {
namespace {

// A 16 x 8 PNG of an indigo ellipse on transparent pixels, standing in for a favicon.
constexpr std::array<std::uint8_t, 102> kSampleFavicon = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF0, 0x76, 0x7F, 0x97, 0x00, 0x00, 0x00,
    0x2D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0x40, 0x03, 0xBE, 0xE1, 0xFB, 0xFE, 0xE3, 0xC3, 0x0C,
    0xB8, 0x00, 0x21, 0x8D, 0x78, 0x0D, 0x22, 0x55, 0x33, 0x8A, 0x21, 0xE4, 0x6A, 0x86, 0x1B, 0x42, 0xB1, 0x01,
    0x14, 0x7B, 0x81, 0x2A, 0x81, 0x48, 0x49, 0x34, 0x02, 0x00, 0x2F, 0x4D, 0xED, 0xE5, 0xD9, 0xDB, 0x17, 0xAD,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

ui::Node heading(std::string title) {
  ui::Node text = ui::Text(std::move(title));
  text.font(ui::Font::headline());
  return text;
}

// The heading goes in as the first child, ahead of the content, so `content` is taken by value and
// changed here.
ui::Node section(std::string title, std::vector<ui::Node> content) {
  content.insert(content.begin(), heading(std::move(title)));
  return ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading}, std::move(content));
}

// One row of swatches. The colours are held by pointer, so the accessors must return references to
// objects that outlive the table.
struct Family {
  const char* title;
  std::vector<std::pair<const char*, const ui::Color*>> colors;
};

std::vector<Family> families() {
// Takes the label from the accessor's own name, so a swatch cannot be listed under one name and
// show another colour. The macro is undefined again after the table.
#define C(member) std::pair<const char*, const ui::Color*>{#member, &KeltoColor::member()}
  return {
      {"Input and border", {C(inputBackgroundNorm), C(inputBorderNorm), C(borderWeak)}},
      {"Brand interaction",
       {C(interactionNorm), C(interactionNormMajor1), C(interactionNormMajor2), C(interactionNormMinor1),
        C(interactionNormMinor2)}},
      {"Backgrounds",
       {C(backdrop), C(backgroundMedium), C(backgroundNorm), C(backgroundStrong), C(backgroundWeak), C(tabBarBackground),
        C(newBackgroundStrong)}},
      {"Alias items",
       {C(aliasInteractionNorm), C(aliasInteractionNormMajor1), C(aliasInteractionNormMajor2),
        C(aliasInteractionNormMinor1), C(aliasInteractionNormMinor2)}},
      {"Card items",
       {C(cardInteractionNorm), C(cardInteractionNormMajor1), C(cardInteractionNormMajor2), C(cardInteractionNormMinor1),
        C(cardInteractionNormMinor2)}},
      {"Login items",
       {C(loginInteractionNorm), C(loginInteractionNormMajor1), C(loginInteractionNormMajor2),
        C(loginInteractionNormMinor1), C(loginInteractionNormMinor2)}},
      {"Note items",
       {C(noteInteractionNorm), C(noteInteractionNormMajor1), C(noteInteractionNormMajor2), C(noteInteractionNormMinor1),
        C(noteInteractionNormMinor2)}},
      {"Password items",
       {C(passwordInteractionNorm), C(passwordInteractionNormMajor1), C(passwordInteractionNormMajor2),
        C(passwordInteractionNormMinor1), C(passwordInteractionNormMinor2)}},
      {"Custom items", {C(customItemBackground)}},
      {"Signals", {C(signalDanger), C(signalInfo), C(signalSuccess), C(signalWarning)}},
      {"Text", {C(textDisabled), C(textHint), C(textInvert), C(textNorm), C(textWeak)}},
      {"Vault colours",
       {C(vaultChestnutRose), C(vaultDeYork), C(vaultHeliotrope), C(vaultJordyBlue), C(vaultLavenderMagenta),
        C(vaultMarigoldYellow), C(vaultMauvelous), C(vaultMercury), C(vaultPorsche), C(vaultWaterLeaf)}},
  };
#undef C
}

// Stacks one row per family, in table order, with no gap between rows or between swatches. The row
// with the most colours is the vault one: 144 for the title, 8 of spacing and 10 swatches of 24
// make 392 points, which fits the 800 point preview window.
ui::Node swatches() {
  std::vector<ui::Node> rows;
  for (const auto& family : families()) {
    std::vector<ui::Node> cells;
    for (const auto& [name, color] : family.colors) {
      ui::Node swatch = ui::ColorFill(*color);
      // A swatch draws no text, so the accessor's name is attached as its accessibility label.
      swatch.frame(ui::FrameOptions{.width = 24, .height = 16}).accessibilityLabel(name);
      cells.push_back(std::move(swatch));
    }
    ui::Node title = ui::Text(family.title);
    // The fixed title width makes the swatches of all rows start at the same horizontal position,
    // however long the title is.
    title.frame(ui::FrameOptions{.width = 144, .alignment = ui::Alignment::leading()});
    rows.push_back(ui::HStack(ui::HStackOptions{.spacing = 8}, std::move(title),
                              ui::HStack(ui::HStackOptions{.spacing = 0}, std::move(cells))));
  }
  return ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, std::move(rows));
}

ui::Node images() {
  std::vector<ui::Node> cells;
  const std::pair<const char*, ui::Node> kImages[] = {{"alias", KeltoIcon::alias()},
                                                      {"noVaults", KeltoIcon::noVaults()},
                                                      {"keltoLogo", KeltoIcon::keltoLogo()},
                                                      {"shieldLock", KeltoIcon::shieldLock()}};
  for (const auto& [name, image] : kImages) {
    // The array is const and modifiers change the node they are called on, so each picture is
    // copied first.
    ui::Node picture = image;
    // The picture must be resizable to take the size of the frame; scaling to fit keeps its
    // proportions within 96 by 16.
    picture.resizable().scaledToFit().frame(ui::FrameOptions{.width = 96, .height = 16});
    ui::Node caption = ui::Text(name);
    caption.font(ui::Font::caption());
    cells.push_back(ui::VStack(std::move(picture), std::move(caption)));
  }
  return ui::HStack(ui::HStackOptions{.spacing = 16}, std::move(cells));
}

}  // namespace

ui::Node Gallery::body() const {
  // The button closures capture this copy rather than `this`, so they do not depend on the Gallery
  // that body() was called on still existing when a button is pressed. Counting works because a
  // copied state still reaches the same stored value.
  const auto self = *this;
  std::vector<ui::Node> sections;

  // With the initial query "wor" the first line has two matches, "Hello [wor]ld, a wonderful
  // [wor]ld", as "wonderful" starts with "won". The note editor gets a binding to the same height
  // that its frame reads, starting from 0, and the line below shows that height cut to a whole
  // number. The username and password fields share one focus binding, each under its own
  // GalleryField value; an empty optional matches neither field.
  sections.push_back(section(
      "Text",
      {ui::Node(HighlightText("Hello world, a wonderful world", query.get(), 1)),
       ui::Node(SearchField{.query = query.binding(), .placeholder = "Search"}).frame({.width = 240}),
       ui::Node(NoBackgroundTextEditor{.text = note.binding(),
                                       .calculatedHeight = noteHeight.binding(),
                                       .placeholder = "Write a note",
                                       .textStyle = appkit::NSFont::TextStyle::body})
           .identifier("note")
           .frame({.width = 240, .height = noteHeight.get()}),
       ui::Text("Note height: " + std::to_string(static_cast<int>(noteHeight.get()))),
       ui::TextField("Username", username.binding())
           .focused(focus.binding(), std::optional<GalleryField>(GalleryField::username))
           .frame({.width = 240}),
       ui::Node(SensitiveTextField<std::optional<GalleryField>>{.title = "Password",
                                                                .focusedField = focus.binding(),
                                                                .field = GalleryField::password,
                                                                .value = password.binding()})
           .frame({.width = 240})}));

  // Decoding can give nothing, in which case the thumbnail below falls back to the logo.
  auto favicon = Image(kSampleFavicon);
  // The initials appear at sizes 40 and 30 with the same colours, so the two differ only in size.
  sections.push_back(section(
      "Thumbnails",
      {ui::HStack(ui::HStackOptions{.spacing = 16},
                  SquircleThumbnail{SquircleThumbnailData::initials("MK"), KeltoColor::interactionNormMajor2(),
                                    KeltoColor::interactionNormMinor2(), 40},
                  SquircleThumbnail{SquircleThumbnailData::initials("MK"), KeltoColor::interactionNormMajor2(),
                                    KeltoColor::interactionNormMinor2(), 30},
                  SquircleThumbnail{SquircleThumbnailData::icon(favicon ? *favicon : KeltoIcon::keltoLogo()),
                                    KeltoColor::interactionNormMajor2(), KeltoColor::interactionNormMinor2(), 40},
                  SquircleThumbnail{SquircleThumbnailData::icon(KeltoIcon::shieldLock()),
                                    KeltoColor::aliasInteractionNormMajor2(), KeltoColor::aliasInteractionNormMinor2(),
                                    30})}));

  // Each press of Retry reads the counter and stores it plus one; the line below shows the count,
  // which starts at 0.
  sections.push_back(section(
      "Error",
      {ui::Node(RetryableErrorView("The vault could not be loaded", [self] { self.retries.set(self.retries.get() + 1); })),
       ui::Text("Retried " + std::to_string(retries.get()) + " times")}));

  // Three runs that differ in one attribute each: none set, a colour, and a language. Joined by
  // toText they read "Joined texts, broken between words", and the language applies to the last
  // run only.
  const std::vector<ui::TextRun> runs = {
      ui::TextRun{"Joined ", std::nullopt, std::nullopt, std::nullopt},
      ui::TextRun{"texts", KeltoColor::signalInfo(), std::nullopt, std::nullopt},
      AttributeContainer::lineBreakHyphenErasing().applied(
          ui::TextRun{", broken between words", std::nullopt, std::nullopt, std::nullopt})};
  // `loading` starts true, so Reload is first shown disabled under the spinner until the toggle is
  // switched off. Reload and the embedded button add to the same press counter. Switching the
  // "Chosen" toggle off empties the optional and the label turns to "none"; switching it on
  // changes nothing, since the binding has no value to put in, and only Choose fills it again. In
  // the lazy stack, row 0 has the plain list row style and row 1 does not, and the second callback
  // gives each a distinct string.
  sections.push_back(section(
      "Modifiers",
      {ui::HStack(showSpinner(ui::Button("Reload", [self] { self.presses.set(self.presses.get() + 1); }), loading.get(),
                              true),
                  ui::Toggle("Loading", loading.binding())),
       groupBoxed(ui::Text("In a group box"), ui::Edges::horizontal, std::nullopt),
       buttonEmbedded(ui::Label("An embedded button", "star"), [self] { self.presses.set(self.presses.get() + 1); }),
       ui::Text("Pressed " + std::to_string(presses.get()) + " times"),
       ui::HStack(ui::Toggle("Chosen: " + chosen.get().value_or("none"), bindingOptional(chosen.binding())),
                  ui::Button("Choose", [self] { self.chosen.set(std::string("a vault")); })),
       scrollViewEmbedded(ui::HStack(ui::Text("Scrolls"), ui::Text("sideways"), ui::Text("without indicators")),
                          ui::Axes::horizontal, false)
           .frame({.width = 240}),
       ui::LazyVStack(
           {.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, 2,
           [](std::size_t i) { return i == 0 ? plainListRow(ui::Text("A plain row")) : ui::Text("A row"); },
           [](std::size_t i) { return i == 0 ? std::string("plain") : std::string("row"); })
           .frame({.height = 32}),
       toText(runs)}));

  sections.push_back(section("Colours", {swatches()}));
  sections.push_back(section("Images", {images()}));

  // The padding is set on the column inside the scroll view, so it scrolls along with the
  // sections.
  return ui::ScrollView(ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading, .spacing = 16},
                                   std::move(sections))
                            .padding());
}

}  // namespace DesignSystem
