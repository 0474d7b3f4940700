#pragma once

// The sheet on which the user picks one of a login's passkeys for a passkey assertion: a table
// of the login's passkeys for the relying party, and "Cancel". Choosing a row hands its passkey
// back at once. Main actor only.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "AutoFillEngine/models.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct PasskeySelectionView {
  // Lists `login`'s passkeys whose rpId is exactly `relyingPartyId`; calls `onSelect` with a copy
  // of the passkey whose row becomes selected (once per change of the selection) and `onCancel`
  // when "Cancel" is pressed.
  LoginUiModel login;
  std::string relyingPartyId;
  std::function<void(const PasskeyUiModel&)> onSelect;
  std::function<void()> onCancel;
  ui::State<std::optional<std::string>> selectedKeyId{};  // the selected row's keyId

  auto properties() { return std::tie(selectedKeyId); }
  ui::Node body() const;

  // The passkeys shown, derived at each evaluation: the login's for the relying party, in order.
  std::vector<PasskeyUiModel> passkeys() const;
};

}  // namespace AutoFillEngine
