#pragma once

// AliasGenerator: the sheet in which the user prepares an e-mail alias for the login being
// created: a preview of the address, the advanced options (the prefix with its validation, the
// suffix picker), the mailboxes the alias forwards to, "Cancel" and "Confirm". It keeps all its
// data in its AliasGeneratorViewModel. Main actor only.

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "AutoFillEngine/Screens/alias_generator_view_model.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct AliasGenerator {
  // `viewModel` is made for this sheet with the first prefix and kept for the sheet's life.
  // `onConfirm` gets the choice when "Confirm" is pressed with a suffix, at least one mailbox and
  // no prefix error; "Confirm" and "Cancel" then close the sheet (dismiss) in every case.
  AliasGenerator(std::shared_ptr<AliasGeneratorViewModel> viewModel, std::function<void(AliasCreationInfo)> onConfirm)
      : viewModel(std::move(viewModel)), onConfirm(std::move(onConfirm)) {}

  ui::Environment environment{};
  ui::State<std::shared_ptr<AliasGeneratorViewModel>> viewModel;
  ui::State<bool> showAdvancedOptions{false};  // turned on once, for good
  ui::State<bool> showMailboxSelector{false};
  std::function<void(AliasCreationInfo)> onConfirm;

  auto properties() { return std::tie(environment, viewModel, showAdvancedOptions, showMailboxSelector); }
  ui::Node body() const;
};

// The mailbox popover: a click on a selected mailbox removes it unless it is the only one; a
// click on another appends it.
struct MailboxSelector {
  ui::Binding<std::vector<AliasLinkedMailbox>> selected;
  std::vector<AliasLinkedMailbox> mailboxes;

  ui::Node body() const;
};

// The selection after a click on `mailbox` (the selector's rule).
std::vector<AliasLinkedMailbox> afterClick(std::vector<AliasLinkedMailbox> selected, const AliasLinkedMailbox& mailbox);

}  // namespace AutoFillEngine
