#pragma once

// The main screen of an interactive AutoFill request: the host's logins, those matching the
// requesting site or relying party first, with search, sorting by four columns, the settings
// sheet, and the dialogs and sheet through which a choice becomes the user's decision. The
// screen hands each decision to its creator and never completes or cancels the request itself;
// it does not reset itself after a decision. Main actor only.

#include <asio/awaitable.hpp>

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "AutoFillEngine/Screens/login_list_view_model.h"
#include "AutoFillEngine/modes.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct LoginListView {
  // What the screen shows as a sheet; its identity is the case's name alone.
  struct Sheet {
    struct SelectPasskey {
      LoginUiModel login;
      AS::ASPasskeyCredentialRequestParameters parameters;
    };
    struct CreateLogin {};
    struct ShowSettings {};
    std::variant<SelectPasskey, CreateLogin, ShowSettings> value;

    static Sheet selectPasskey(LoginUiModel login, AS::ASPasskeyCredentialRequestParameters parameters) {
      return {SelectPasskey{std::move(login), std::move(parameters)}};
    }
    static Sheet createLogin() { return {CreateLogin{}}; }
    static Sheet showSettings() { return {ShowSettings{}}; }
    // "selectPasskey", "createLogin" or "showSettings".
    std::string id() const;
  };

  // A screen for the request whose values the extension flow registered in ContextContainer; it
  // calls `onResult` on the main actor once for each decision (a success holds the
  // AutoFillAction) and with the failure AutoFillError::hostLocked when it finds the host locked,
  // or itemNotFound when the table selects a login its collection no longer holds.
  explicit LoginListView(std::function<void(LoginListResult)> onResult) : onResult(std::move(onResult)) {}

  ui::State<std::optional<Sheet>> sheet{};
  ui::State<std::optional<std::string>> selectedLoginId{};
  ui::State<std::optional<LoginUiModel>> selectedLogin{};              // the confirm-or-associate dialog's
  ui::State<std::optional<LoginUiModel>> selectedRegistrationLogin{};  // the create-passkey dialog's
  ui::State<std::vector<ui::KeyPathComparator<LoginRow>>> sortOrder{};
  ui::State<std::string> searchTerm{};
  ui::State<std::shared_ptr<LoginListViewModel>> viewModel{[] { return std::make_shared<LoginListViewModel>(); }};
  std::function<void(LoginListResult)> onResult;
  ui::AppStorage<bool> copy2FaCode{"copy2FaCode", true};
  ui::Environment environment{};

  auto properties() {
    return std::tie(sheet, selectedLoginId, selectedLogin, selectedRegistrationLogin, sortOrder, searchTerm, viewModel,
                    copy2FaCode, environment);
  }
  ui::Node body() const;

  // Loads the logins through the model, then filters them by the search text; a failure the
  // model passes on (a locked host) goes to onResult.
  asio::awaitable<void> loadLogins() const;
  // What choosing the login of `loginId` leads to: a dialog, the passkey sheet or a decision.
  void handleSelection(const std::optional<std::string>& loginId) const;
  // A passkey assertion on `login`: its one passkey for the relying party at once, the sheet
  // for two or more, and for none autofillOrAskToAssociate.
  void handlePasskeyAssertion(const LoginUiModel& login) const;
  // A matched login is autofilled at once; any other opens the dialog offering to associate.
  void autofillOrAskToAssociate(const LoginUiModel& login) const;

 private:
  void report(LoginListResult result) const {
    if (onResult) onResult(std::move(result));
  }
  ui::Node content() const;
  ui::Node table() const;
  ui::Node bottomBar() const;
  ui::Node sheetContent(const Sheet& sheet) const;
  std::vector<ui::AlertButton> confirmButtons() const;
  std::vector<ui::AlertButton> registrationButtons() const;
};

}  // namespace AutoFillEngine
