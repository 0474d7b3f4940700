/*
 * Draws the new-login form from its view model: a scrolling column of sections above a fixed row
 * of buttons. The body reads the model's current values to choose labels, errors and row counts,
 * while the controls write back through bindings, so the model stays the single holder of what was
 * typed. The password popover and the alias sheet also deliver their results into the model. A
 * changed password makes the model recompute its strength, which then colours the password row.
 */
#include "AutoFillEngine/Screens/create_login_view.h"

#include <chrono>
#include <string>

#include "AutoFillEngine/Screens/alias_generator.h"
#include "AutoFillEngine/Screens/generate_password_image.h"
#include "AutoFillEngine/Screens/password_generator.h"
#include "AutoFillEngine/engine_bundle.h"
#include "AutoFillEngine/wall_clock.h"
#include "DesignSystem/catalogue.h"
#include "DesignSystem/extensions.h"
#include "DesignSystem/sensitive_text_field.h"
#include "DesignSystem/text_editor.h"
#include "platform/foundation/uuid.h"

namespace AutoFillEngine {
namespace {

using DesignSystem::KeltoColor;
using Field = CreateLoginView::Field;
using Focus = std::optional<Field>;
using Model = CreateLoginViewModel;

// The two helpers look a key up in different bundles, so swapping one for the other at a call can
// lose its translation.
ui::TextValue engineText(std::string_view key) { return ui::localized(key, engineBundle()); }
ui::TextValue mainText(std::string_view key) { return ui::localized(key, foundation::Bundle::main()); }

const ui::VStackOptions kLeading{.alignment = ui::HorizontalAlignment::leading};

// A field's label: primary while the field is empty, secondary once it holds text.
ui::Node fieldLabel(std::string_view key, bool empty) {
  return ui::Text(engineText(key))
      .font(ui::Font::callout())
      .foregroundStyle(empty ? ui::HierarchicalStyle::primary : ui::HierarchicalStyle::secondary);
}

// The fixed width of 16 keeps the text columns of different rows aligned, whatever the symbol's
// shape. The password row's strength icon uses the same width.
ui::Node rowIcon(std::string symbol) {
  return ui::Image(std::move(symbol))
      .scaledToFill()
      .frame(ui::FrameOptions{.width = 16})
      .foregroundStyle(ui::HierarchicalStyle::secondary);
}

ui::Node errorLabel(std::string_view key) {
  return ui::Label(mainText(key), "exclamationmark.circle.fill")
      .font(ui::Font::callout())
      .foregroundStyle(KeltoColor::signalDanger());
}

// Sections 1 to 5 sit in group boxes with the standard inset above and beside them.
ui::Node boxed(ui::Node section) {
  // The bottom edge is left out because the next section's top inset makes the gap; including both
  // would double it. The last section, for adding fields, isn't boxed and brings its own padding.
  return DesignSystem::groupBoxed(std::move(section), ui::Edges::leading | ui::Edges::trailing | ui::Edges::top,
                                  std::nullopt);
}

struct StrengthLook {
  const char* symbol;
  std::optional<ui::Color> color;  // none: the secondary icon and the primary label
};

// The colour applies to both the icon and the label: a weak password shows the exclamation shield
// and its title in the warning colour. Without a strength the row shows a plain key.
StrengthLook lookOf(const std::optional<PasswordStrength>& strength) {
  if (!strength) return {"key", std::nullopt};
  switch (*strength) {
    case PasswordStrength::vulnerable: return {"xmark.shield.fill", KeltoColor::signalDanger()};
    case PasswordStrength::weak: return {"exclamationmark.shield.fill", KeltoColor::signalWarning()};
    case PasswordStrength::strong: return {"checkmark.shield.fill", KeltoColor::signalSuccess()};
  }
  // Reached only by a value outside the named cases. The switch has no default, so a compiler can
  // warn when a new strength is added without a look.
  return {"key", std::nullopt};
}

// Used by both the field's row and its entry in the "Add more" menu, so the two show the same
// symbol.
const char* iconOf(CustomFieldType type) {
  switch (type) {
    case CustomFieldType::text: return "text.alignleft";
    case CustomFieldType::totp: return "lock";
    case CustomFieldType::hidden: return "eye.slash";
    case CustomFieldType::date: return "calendar";
  }
  return "text.alignleft";
}

const char* menuTitleOf(CustomFieldType type) {
  switch (type) {
    case CustomFieldType::text: return "Text";
    case CustomFieldType::totp: return "2FA secret key (TOTP)";
    case CustomFieldType::hidden: return "Hidden";
    case CustomFieldType::date: return "Date";
  }
  return "Text";
}

// A binding to one part of custom field `index`; writing it always tells the form.
template <class T>
ui::Binding<T> customFieldBinding(const std::shared_ptr<Model>& model, std::size_t index, T CustomFieldUiModel::*part) {
  // The binding keeps the index, not a reference to the field, because adding a field can move the
  // vector's storage. Both directions use at(), so an index past the end throws instead of
  // touching other memory. The shared pointer keeps the model alive as long as the binding is.
  return ui::Binding<T>([model, index, part] { return model->customFields.get().at(index).*part; },
                        [model, index, part](T value) {
                          // Going through modify, rather than changing the field directly, is what
                          // lets the model's observers see the edit.
                          model->customFields.modify([&](auto& fields) { fields.at(index).*part = std::move(value); });
                        });
}

// Converts between the picker's date type and the field's, which counts whole seconds since the
// same epoch.
ui::Binding<ui::Date> customFieldDate(const std::shared_ptr<Model>& model, std::size_t index) {
  return ui::Binding<ui::Date>(
      [model, index] { return ui::Date(model->customFields.get().at(index).date.time_since_epoch()); },
      [model, index](ui::Date value) {
        model->customFields.modify([&](auto& fields) {
          // Floor rounds towards the past on both sides of the epoch: 10.7 seconds becomes 10, and
          // -0.5 becomes -1. A plain cast would turn the latter into 0.
          fields.at(index).date = std::chrono::floor<std::chrono::seconds>(value);
        });
      });
}

}  // namespace

// The error is held back only while the title itself has focus. With nothing focused `focus` is
// empty and differs from the title field, so an empty title shows the error straight away.
bool showsTitleError(const std::string& title, const Focus& focus) { return title.empty() && focus != Field::title(); }

bool showsWebsiteError(const std::vector<std::string>& urls, std::size_t index, const Focus& focus) {
  // A lone empty website is allowed: {""} shows no error. With {"", ""} and no focus both rows
  // show it, and with focus on row 1 only row 0 does. The index must be within the list, as at()
  // throws otherwise.
  return focus != Field::url(static_cast<std::int64_t>(index)) && urls.at(index).empty() &&
         (index != 0 || urls.size() >= 2);
}

ui::Node CreateLoginView::body() const {
  const auto& model = viewModel.get();
  const Focus focus = focusedField.get();
  const auto focusBinding = focusedField.binding();
  const std::string& title = model->title.get();
  const auto& urls = model->urls.get();
  const auto& customFields = model->customFields.get();
  const auto strength = model->passwordStrength.get();
  // Button handlers run after this call has returned, so they capture this copy of the view
  // instead of `this`.
  const auto self = *this;

  // 1. Title.
  ui::Node titleSection = boxed(
      ui::VStack(kLeading, fieldLabel("Title", title.empty()),
                 ui::TextField(mainText("Untitled"), ui::bind(model, &Model::title))
                     .font(ui::Font::title())
                     .textFieldStyle(ui::TextFieldStyle::plain)
                     .focused(focusBinding, Field::title()),
                 showsTitleError(title, focus) ? errorLabel("Title is required") : ui::Node())
          .padding(8));

  // 2. Identity and secrets.
  ui::Node emailRow =
      ui::HStack(rowIcon("person"),
                 ui::VStack(kLeading, fieldLabel("Email or username", model->email.get().empty()),
                            ui::TextField(mainText("Enter email or username"), ui::bind(model, &Model::email))
                                .textFieldStyle(ui::TextFieldStyle::plain)),
                 ui::Button([self] { self.showAliasGenerator.set(!self.showAliasGenerator.get()); },
                            DesignSystem::KeltoIcon::alias().resizable().scaledToFit().frame(ui::FrameOptions{.width = 16}))
                     .identifier("generateAlias")
                     .help(mainText("Generate alias")))
          .padding(8);

  const auto look = lookOf(strength);
  // The label is resolved to plain text here so the strength can be appended, separated by a
  // bullet. With no strength it stays just "Password".
  std::string passwordTitle = mainText("Password").text();
  if (strength) passwordTitle += " \u2022 " + AutoFillEngine::title(*strength);
  ui::Node strengthIcon = ui::Image(look.symbol).scaledToFill().frame(ui::FrameOptions{.width = 16});
  ui::Node passwordLabel = ui::Text(passwordTitle).font(ui::Font::callout());
  if (look.color) {
    strengthIcon.foregroundStyle(*look.color);
    passwordLabel.foregroundStyle(*look.color);
  } else {
    // With no strength the icon is muted but the label stays primary, unlike the other rows, whose
    // labels depend on whether the field is empty.
    strengthIcon.foregroundStyle(ui::HierarchicalStyle::secondary);
    passwordLabel.foregroundStyle(ui::HierarchicalStyle::primary);
  }
  ui::Node passwordColumn =
      ui::VStack(kLeading, std::move(passwordLabel),
                 DesignSystem::SensitiveTextField<Focus>{mainText("Enter password"), focusBinding, Field::password(),
                                                         ui::bind(model, &Model::password)});
  // The popover hangs on the column holding the password field, not on the button that toggles it.
  // The chosen password is written to the model like typed text, so the onChange at the end of the
  // body updates the strength for it too.
  passwordColumn.popover(showPasswordGenerator.binding(), [model] {
    return ui::Node(PasswordGenerator([model](std::string password) { model->password = std::move(password); }));
  });
  ui::Node passwordRow =
      ui::HStack(std::move(strengthIcon), std::move(passwordColumn),
                 ui::Button([self] { self.showPasswordGenerator.set(!self.showPasswordGenerator.get()); },
                            ui::Node(GeneratePasswordImage{}))
                     .identifier("generatePassword")
                     .help(mainText("Generate password")))
          .padding(8);

  ui::Node totpRow =
      ui::HStack(rowIcon("lock"),
                 ui::VStack(kLeading, fieldLabel("2FA secret key (TOTP)", model->totpUri.get().empty()),
                            DesignSystem::SensitiveTextField<Focus>{mainText("Add 2FA secret key"), focusBinding,
                                                                    Field::totp(), ui::bind(model, &Model::totpUri)}))
          .padding(8);
  ui::Node identitySection = boxed(ui::VStack(std::move(emailRow), ui::Divider(), std::move(passwordRow), ui::Divider(),
                                              std::move(totpRow)));

  // 3. Websites.
  auto urlsBinding = ui::bind(model, &Model::urls);
  // `urls` is captured by value, so the row builder owns a snapshot that matches the row count
  // given to ForEach, and its error check can't run past the end. Typing goes through the binding
  // to the live list instead.
  auto websiteRow = [model, urls, focus, focusBinding, urlsBinding](std::size_t i) {
    // The clear button empties the address but keeps the row, so the rows after it keep their
    // indices, focus fields and identifiers.
    return ui::HStack(
               ui::VStack(kLeading,
                          ui::TextField("https://", urlsBinding.element(i))
                              .identifier("website" + std::to_string(i))
                              .textFieldStyle(ui::TextFieldStyle::plain)
                              .focused(focusBinding, Field::url(static_cast<std::int64_t>(i))),
                          showsWebsiteError(urls, i, focus) ? errorLabel("URL cannot be empty") : ui::Node()),
               ui::Button([model, i] { model->urls.modify([i](auto& list) { list.at(i).clear(); }); },
                          ui::Image("xmark"))
                   .identifier("clearWebsite" + std::to_string(i))
                   .buttonStyle(ui::ButtonStyle::plain))
        .padding(ui::Edges::bottom, 4);
  };
  ui::Node websitesSection = boxed(
      ui::HStack(rowIcon("globe.europe.africa"),
                 ui::VStack(kLeading, fieldLabel("Websites", urls.empty()), ui::ForEach(urls.size(), websiteRow),
                            ui::Divider(),
                            ui::Button(
                                [model, focusBinding] {
                                  // The row is appended before focus moves, as the index is taken
                                  // from the new size: with two websites the third gets index 2.
                                  // In the other order the focus would land on the old last row.
                                  model->urls.modify([](auto& list) { list.emplace_back(); });
                                  // Focusing the new row also holds back its "URL cannot be empty"
                                  // error until the user leaves it.
                                  focusBinding.set(Field::url(static_cast<std::int64_t>(model->urls.get().size()) - 1));
                                },
                                ui::Label(mainText("Add"), "plus"))
                                .buttonStyle(ui::ButtonStyle::plain)
                                .foregroundStyle(ui::Color::accent())))
          .padding(8));

  // 4. Note.
  ui::Node noteSection = boxed(
      ui::HStack(rowIcon("document"),
                 ui::VStack(kLeading, fieldLabel("Note", model->note.get().empty()),
                            ui::Node(DesignSystem::NoBackgroundTextEditor{ui::bind(model, &Model::note),
                                                                          noteHeight.binding(),
                                                                          mainText("Add note").text(),
                                                                          appkit::NSFont::TextStyle::body})
                                .frame(ui::FrameOptions{.height = noteHeight.get()})))
          .padding(8));

  // 5. Custom fields.
  ui::Node customSection;
  // With no custom fields the section stays a default node, so no empty group box is drawn.
  if (!customFields.empty()) {
    // The builder carries the row count and the types by value, so it needs no reference to the
    // model's list to pick a row's control. `types` has one entry per field, in order, and ForEach
    // gets the same count, which keeps the unchecked types[i] in range.
    auto row = [model, focusBinding, count = customFields.size(), types = [&] {
                  std::vector<CustomFieldType> list;
                  for (const auto& f : customFields) list.push_back(f.type);
                  return list;
                }()](std::size_t i) {
      ui::Node value;
      const auto valueBinding = customFieldBinding(model, i, &CustomFieldUiModel::value);
      // The control follows the field's type. The two sensitive kinds also take part in focus,
      // under the field's index; the text and date rows pass no focus field.
      switch (types[i]) {
        case CustomFieldType::text:
          value = ui::TextField(mainText("Add text"), valueBinding).textFieldStyle(ui::TextFieldStyle::plain);
          break;
        case CustomFieldType::totp:
          value = DesignSystem::SensitiveTextField<Focus>{mainText("Add 2FA secret key"), focusBinding,
                                                          Field::customField(static_cast<std::int64_t>(i)),
                                                          valueBinding};
          break;
        case CustomFieldType::hidden:
          value = DesignSystem::SensitiveTextField<Focus>{mainText("Add hidden text"), focusBinding,
                                                          Field::customField(static_cast<std::int64_t>(i)),
                                                          valueBinding};
          break;
        // A date row edits the field's `date` and leaves its `value` alone, so valueBinding goes
        // unused here.
        case CustomFieldType::date: value = ui::DatePicker("", customFieldDate(model, i)); break;
      }
      // The identifier comes from the position, not the field's id: the first row is
      // "customField0".
      value.identifier("customField" + std::to_string(i));
      // The divider goes between rows, never after the last: with three fields it follows rows 0
      // and 1.
      return ui::VStack(
          kLeading,
          ui::HStack(rowIcon(iconOf(types[i])),
                     ui::VStack(kLeading,
                                ui::TextField(mainText("Field name"),
                                              customFieldBinding(model, i, &CustomFieldUiModel::title))
                                    .textFieldStyle(ui::TextFieldStyle::plain),
                                std::move(value)))
              .padding(8),
          i + 1 < count ? ui::Divider() : ui::Node());
    };
    customSection = boxed(ui::VStack(ui::VStackOptions{.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                                     ui::ForEach(customFields.size(), row)));
  }

  // 6. Adding custom fields.
  std::vector<ui::Node> menuItems;
  // The menu has one entry per type, in the order of kAllCustomFieldTypes. A type added there
  // appears here without further change, though it needs its own symbol, title and row control
  // above.
  for (auto type : kAllCustomFieldTypes) {
    menuItems.push_back(ui::Button(
        [model, type] {
          model->customFields.modify([type](auto& fields) {
            // A fresh UUID keeps fields of the same type distinct. The current time is stored
            // whatever the type, and gives a date picker its starting value; the other kinds don't
            // show it.
            fields.push_back(CustomFieldUiModel{foundation::UUID().uuidString(), type, "", "", now()});
          });
        },
        ui::Label(mainText(menuTitleOf(type)), iconOf(type))));
  }
  ui::Node addSection =
      ui::HStack(ui::Menu(ui::Label(mainText("Add more"), "plus").foregroundStyle(ui::Color::accent()),
                          std::move(menuItems))
                     .menuStyle(ui::MenuStyle::button)
                     .buttonStyle(ui::ButtonStyle::plain),
                 ui::Spacer())
          .padding();

  // Zero spacing, because the sections bring their own insets and stack spacing would add to them.
  const ui::VStackOptions kTight{.alignment = ui::HorizontalAlignment::center, .spacing = 0};
  // The divider and buttons sit outside the scroll view, so they stay visible however many fields
  // are added. Create is disabled while the title is empty. The onChange watches the password's
  // value instead of one control, so typing and the generator both lead to updatePasswordStrength.
  return ui::VStack(
             kTight,
             ui::ScrollView(ui::Axes::vertical, true,
                            ui::VStack(kTight, std::move(titleSection), std::move(identitySection),
                                       std::move(websitesSection), std::move(noteSection), std::move(customSection),
                                       std::move(addSection))),
             ui::Divider(),
             ui::HStack(ui::Spacer(), ui::Button(engineText("Cancel"), [self] { self.environment.dismiss(); }),
                        ui::Button(engineText("Create"), [self] { self.environment.dismiss(); })
                            .buttonStyle(ui::ButtonStyle::borderedProminent)
                            .disabled(title.empty()))
                 .padding())
      .animation(title)
      .animation(customFields.size())
      .onChange(model->password.get(), [model](const std::string&, const std::string&) { model->updatePasswordStrength(); })
      .sheet(showAliasGenerator.binding(), [model] {
        // The generator's view model is made with the sheet's content, so its starting prefix is
        // derived from the model's `url` as it is then, not from the edited `urls` list.
        return ui::Node(AliasGenerator(std::make_shared<AliasGeneratorViewModel>(aliasPrefix(model->url)),
                                       [model](AliasCreationInfo info) {
                                         const std::string email = info.prefix + info.suffix.suffix;
                                         model->aliasCreationInfo = std::move(info);
                                         // Replaces whatever was in the email field, so the form
                                         // shows the alias the user confirmed.
                                         model->email = email;
                                       }));
      });
}

}  // namespace AutoFillEngine
