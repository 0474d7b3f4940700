#pragma once

// CreateLoginView: the new-login form. Six sections (title; e-mail or user name, password and
// one-time-code secret; websites; note; custom fields; a menu that adds custom fields), the
// password's strength, the password generator in a popover and the alias generator in a sheet.
// "Cancel" and "Create" both only close it: nothing entered is stored or sent. Main actor only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "AutoFillEngine/Screens/create_login_view_model.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct CreateLoginView {
  // The form's focus targets. The secret values of custom fields are targets too, so that each
  // shows its value only while it has the focus.
  struct Field {
    enum class Case { url, title, password, totp, customField };
    Case kind = Case::title;
    std::int64_t index = 0;  // url and customField: the position in their list

    static Field url(std::int64_t index) { return {Case::url, index}; }
    static Field title() { return {Case::title, 0}; }
    static Field password() { return {Case::password, 0}; }
    static Field totp() { return {Case::totp, 0}; }
    static Field customField(std::int64_t index) { return {Case::customField, index}; }
    friend bool operator==(const Field&, const Field&) = default;
  };

  // The form over `viewModel` (made for this opening by the login list); it ends with dismiss.
  explicit CreateLoginView(std::shared_ptr<CreateLoginViewModel> viewModel) : viewModel(std::move(viewModel)) {}

  ui::Environment environment{};
  ui::State<std::shared_ptr<CreateLoginViewModel>> viewModel;
  ui::FocusState<std::optional<Field>> focusedField{};
  ui::State<bool> showAliasGenerator{false};
  ui::State<bool> showPasswordGenerator{false};
  ui::State<double> noteHeight{20.0};  // points, as the note editor last reported

  auto properties() {
    return std::tie(environment, viewModel, focusedField, showAliasGenerator, showPasswordGenerator, noteHeight);
  }
  ui::Node body() const;
};

// Whether "URL cannot be empty" shows under the website entry at `index`: it is empty, does not
// have the focus, and is not a lone first entry.
bool showsWebsiteError(const std::vector<std::string>& urls, std::size_t index,
                       const std::optional<CreateLoginView::Field>& focus);
// Whether "Title is required" shows: the title is empty and its field does not have the focus.
bool showsTitleError(const std::string& title, const std::optional<CreateLoginView::Field>& focus);

}  // namespace AutoFillEngine

template <>
struct std::hash<AutoFillEngine::CreateLoginView::Field> {
  std::size_t operator()(const AutoFillEngine::CreateLoginView::Field& field) const noexcept {
    return std::hash<std::int64_t>()(field.index * 8 + static_cast<std::int64_t>(field.kind));
  }
};
